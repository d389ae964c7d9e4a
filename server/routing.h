#pragma once

#include "http_types.h"
#include "server_context.h"

// Answers every request but the login page's: decodes and confines the path, then gives the
// folder picture, a folder page, a file, or the not-found answer.
Answer ServeRequest(const ServerContext& context, const Request& request);
