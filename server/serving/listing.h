#pragma once

#include "http/http_types.h"
#include "site/server_context.h"

#include <string>

// The folder page of targetPath (a folder), with the log line "got list from folder".
Answer ListFolder(const ServerContext& context, const Request& request, const std::string& requestPath,
                  const std::string& targetPath);
