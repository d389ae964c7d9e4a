#pragma once

#include "http/http_types.h"
#include "site/server_context.h"

#include <string>

// The answer for an existing file at targetPath: the whole file or the one range the request
// asks for, sent from the open descriptor, or 304 when the client holds this version already;
// every one names the version (ETag, Last-Modified) and writes the log line "got file".
// Throws when the file cannot be opened.
Answer SendFile(const ServerContext& context, const Request& request, const std::string& targetPath);
