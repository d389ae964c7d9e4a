#pragma once

#include "http/http_types.h"
#include "site/server_context.h"

#include <optional>

// The login gate, which every request but the login page's passes when a login is set:
// a live session cookie lets it through, and so does the right user name and password sent
// with the request itself ("Authorization: Basic", as command-line clients send them; no
// cookie and no session record follow). Without either, a browser (its User-Agent begins with
// "Mozilla/") is sent to the login page, or gets 403 "please log in again" for a resumable
// upload of the page's script (Tus-Resumable), and any other client gets 401 with a Basic
// challenge, so that no client takes a page for the file it asked for and no browser shows a
// Basic prompt.
// Wrong credentials are a failed login like the form's, throttled the same way.
// Nothing when the request may go on; else its answer.
std::optional<Answer> StopAtGate(const ServerContext& context, const Request& request);

// A POST, PATCH or DELETE (an upload, a login, a resumable upload's data or end) whose Origin
// names another site than the Host it was sent to: sent by another site's page through the
// user's own browser. It gets 403 and a log line; nothing when the request may go on (one
// without Origin included).
std::optional<Answer> RefuseOtherSiteForm(const ServerContext& context, const Request& request);
