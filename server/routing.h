#pragma once

#include "http_types.h"
#include "server_context.h"

// Answers every request but the login page's: decodes and confines the path, then gives the
// folder picture, a search page, an upload's receiver, a folder page, a file, or the
// not-found answer.
Reply ServeRequest(const ServerContext& context, const Request& request);
