#pragma once

#include "http_types.h"
#include "server_context.h"

// Every request: "/Authorization" goes to the login, everything else to ServeRequest.
Reply RouteRequest(const ServerContext& context, const Request& request);

// Answers every request but the login page's: with a login configured, sends a browser that
// has not logged in to the login page; then decodes and confines the path, and gives the
// folder picture, a search page, an upload's receiver, a folder page, a file, or the
// not-found answer.
Reply ServeRequest(const ServerContext& context, const Request& request);
