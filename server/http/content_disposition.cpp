/*
 * Builds the header value byte by byte, so a letter of two UTF-8 bytes, such as "é", becomes two
 * underscores in the plain copy.
 */
#include "http/content_disposition.h"

#include "text/escape.h"

std::string AttachmentDisposition(std::string_view fileName)
{
    std::string ascii;
    ascii.reserve(fileName.size());
    for (const char c : fileName) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' && c != '%';
        ascii += plain ? c : '_';
    }
    return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + PercentEncode(fileName);
}
