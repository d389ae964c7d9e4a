/*
 * Offers two independent helpers, one writing the header value that names a download and one
 * searching the raw query of a request target.
 */
#include "http/download_headers.h"

#include "text/escape.h"

std::string AttachmentDisposition(std::string_view fileName)
{
    std::string ascii;
    ascii.reserve(fileName.size());
    for (const char c : fileName) {
        const auto byte = static_cast<unsigned char>(c);
        // A quote or backslash would upset the quoted string, and a line break would end the
        // header line.
        const bool plain = byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' && c != '%';
        ascii += plain ? c : '_';
    }
    return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + PercentEncode(fileName);
}

// Compares names exactly as sent, without percent-decoding. No value is needed: "/f?a&b=1" has
// both "a" and "b".
bool HasQueryParameter(std::string_view rawTarget, std::string_view name)
{
    const std::size_t question = rawTarget.find('?');
    if (question == std::string_view::npos) {
        return false;
    }
    std::string_view query = rawTarget.substr(question + 1);
    while (true) {
        const std::size_t amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        if (part.substr(0, part.find('=')) == name) {
            return true;
        }
        if (amp == std::string_view::npos) {
            return false;
        }
        query.remove_prefix(amp + 1);
    }
}
