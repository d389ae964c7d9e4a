#pragma once

#include "http/http_types.h"
#include "site/server_context.h"

#include <cstdint>
#include <string>
#include <string_view>

// The login at "/Authorization": the login page, the check of the user name and password a
// browser posts, and the session cookie for a browser that got them right. A login posted by
// another site's page is refused (access_gate.h).
Reply ServeLogin(const ServerContext& context, const Request& request);
