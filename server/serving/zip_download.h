#pragma once

#include "http/http_types.h"
#include "site/server_context.h"

#include <string>

// Whether a request for a folder asks for it as one zip: "?zip" in its query.
bool AsksForZip(const Request& request);

// The folder at targetPath as one zip archive (GET or HEAD): walked once now, as the folder
// pages and the search show it, then streamed, stored and unchanged, with its exact length
// announced. Entries that cannot be opened now, and names a zip cannot hold, are left out and
// logged. A file that is gone, has another length or cannot be read when its turn comes ends
// the connection before the archive is whole. Log lines at the start and at the end.
Answer SendFolderZip(const ServerContext& context, const Request& request, const std::string& requestPath,
                     const std::string& targetPath);
