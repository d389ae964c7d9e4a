/*
 * Builds form bodies and POST heads as separate strings, so that a test can state another length
 * than it sends, or send the body in pieces.
 */
#include "multipart.h"

namespace velmora::test {

namespace {

// No content may hold this text behind CR LF and "--", or a reader would end the part there.
constexpr char kBoundary[] = "----velmoraTestBoundary7MA4YWxkTrZu0gW";

}  // namespace

FormBody MultipartForm(const std::vector<FormPart>& parts)
{
    FormBody form;
    form.contentType = std::string("multipart/form-data; boundary=") + kBoundary;
    for (const FormPart& part : parts) {
        form.body += std::string("--") + kBoundary + "\r\n";
        form.body += "Content-Disposition: form-data; name=\"" + part.field + "\"";
        // An empty fileName is still sent, as filename="".
        if (part.hasFileName) {
            form.body += "; filename=\"" + part.fileName + "\"\r\nContent-Type: application/octet-stream";
        }
        // The CR LF after the content belongs to the next delimiter, not to the content.
        form.body += "\r\n\r\n" + part.content + "\r\n";
    }
    form.body += std::string("--") + kBoundary + "--\r\n";
    return form;
}

std::string PostHead(std::uint16_t port, const std::string& target, const std::string& contentType,
                     std::uint64_t contentLength)
{
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
        + "\r\nConnection: close\r\nContent-Type: " + contentType + "\r\nContent-Length: "
        + std::to_string(contentLength) + "\r\n\r\n";
}

}  // namespace velmora::test
