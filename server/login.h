#pragma once

#include "http_types.h"
#include "server_context.h"

// The login at "/Authorization": the login page, the check of the user name and password a
// browser posts, and the session cookie for a browser that got them right.
Reply ServeLogin(const ServerContext& context, const Request& request);
