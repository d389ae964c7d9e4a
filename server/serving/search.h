#pragma once

#include "http/http_types.h"
#include "site/server_context.h"

#include <string>
#include <string_view>

// Whether a decoded request path asks for a search: it begins with "/SEARCH".
bool IsSearchPath(std::string_view requestPath);

// The folder a search path covers: the published folder, "/" and what follows "/SEARCH".
struct SearchScope {
    std::string folder;    // on disk, ending in "/"
    std::string relative;  // below the published folder: "" or "/a/b"
    // false when the rest names nothing: it has a ".." segment, or it reads as another
    // site's address ("/SEARCHhttps:host"), where the page would send its uploads
    bool confined = true;
};
SearchScope SearchScopeOf(const std::string& serveFolder, std::string_view requestPath);

// The search page: every file below the scope's folder whose name holds all words of the
// query, found depth first in name order, sent as the walk finds them; one log line.
Answer Search(const ServerContext& context, const Request& request, const SearchScope& scope);
