#include "login/basic_credentials.h"

#include "common/ascii_case.h"
#include "http/http_types.h"

#include <cstdint>

namespace {

constexpr std::string_view kScheme = "Basic";

// The value of a base64 digit, -1 for anything else.
int Base64Digit(char c)
{
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    return c == '/' ? 63 : -1;
}

// Standard base64 with or without its "=" padding. Nothing when a character is not a digit,
// the padding is wrong or the last digit carries bits beyond the last byte.
std::optional<std::string> DecodeBase64(std::string_view text)
{
    std::size_t padding = 0;
    while (padding < 2 && !text.empty() && text.back() == '=') {
        text.remove_suffix(1);
        ++padding;
    }
    if (text.size() % 4 == 1 || (padding > 0 && (text.size() + padding) % 4 != 0)) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(text.size() * 3 / 4);
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (const char c : text) {
        const int digit = Base64Digit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(digit);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes += static_cast<char>((bits >> bitCount) & 0xFF);
        }
    }
    if ((bits & ((1u << bitCount) - 1)) != 0) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::optional<BasicCredentials> ParseBasicAuthorization(std::string_view headerValue)
{
    const std::string_view value = TrimBlanks(headerValue);
    if (value.size() <= kScheme.size() || !EqualsIgnoringAsciiCase(value.substr(0, kScheme.size()), kScheme)
        || (value[kScheme.size()] != ' ' && value[kScheme.size()] != '\t')) {
        return std::nullopt;
    }
    const std::optional<std::string> decoded = DecodeBase64(TrimBlanks(value.substr(kScheme.size())));
    if (!decoded) {
        return std::nullopt;
    }
    const std::size_t colon = decoded->find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    return BasicCredentials{decoded->substr(0, colon), decoded->substr(colon + 1)};
}
