#pragma once

#include "unique_fd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One request as the handlers see it: plain values, already taken from the library.
struct Request {
    std::string method;
    std::string version;       // "HTTP/1.1"
    std::string rawPath;       // the target before "?", exactly as sent
    std::string rawQuery;      // the part after "?", exactly as sent; empty when none
    std::string clientAddress; // dotted IPv4 or IPv6 text
    std::vector<std::pair<std::string, std::string>> headers;

    // The first header of that name (compared without case), if any.
    std::optional<std::string_view> Header(std::string_view name) const;
};

// A file body: sent by the library straight from the descriptor.
struct FileBody {
    UniqueFd fd;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// One answer: a status, headers, and either a text body or a file body.
struct Answer {
    int status = 200;
    std::string contentType = "text/html";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<FileBody> file;
};
