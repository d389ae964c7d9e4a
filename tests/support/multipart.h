#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::test {

// One part of a multipart form body. A part without a file name is a plain field.
struct FormPart {
    std::string fileName;
    std::string content;
    std::string field = "file";
    bool hasFileName = true;
};

struct FormBody {
    std::string contentType;  // with its boundary
    std::string body;
};

// A multipart/form-data body as browsers send it.
FormBody MultipartForm(const std::vector<FormPart>& parts);

// The head of a POST of body to target, with "Connection: close".
std::string PostHead(std::uint16_t port, const std::string& target, const std::string& contentType,
                     std::uint64_t contentLength);

}  // namespace velmora::test
