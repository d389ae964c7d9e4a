#pragma once

#include "http/http_types.h"
#include "login/session_store.h"

#include <string>
#include <string_view>
#include <vector>

// The session cookie "FPWebSession": how a request presents it and how an answer sets it.

// The values of every cookie called name in the request's Cookie headers, in order.
std::vector<std::string_view> CookieValues(const Request& request, std::string_view name);

// Whether the request presents the cookie of a live session, whose Last this refreshes.
// Of several such cookies (a browser may keep one per path) any live one counts.
bool PresentsLiveSession(SessionStore& sessions, const Request& request);

// The value of the Set-Cookie header that hands the session to the browser: sent for every
// path, never readable by page scripts, and not sent along by another site's form.
std::string SessionCookieHeader(const std::string& id);
