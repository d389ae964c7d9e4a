/*
 * Decodes base64 by collecting six bits per digit and giving out a byte whenever eight are there.
 * Padding is stripped and the length checked first, so the loop sees digits only or fails.
 */
#include "text/base64.h"

#include <cstdint>

namespace {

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
}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text)
{
    std::size_t padding = 0;
    // At most two are removed; a third "=" stays and fails as a digit.
    while (padding < 2 && !text.empty() && text.back() == '=') {
        text.remove_suffix(1);
        ++padding;
    }
    // A single digit left over holds six bits, too few for a byte.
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
    // "QQ==" decodes to "A", but "QR==" leaves the bits 0001 over and is refused.
    if ((bits & ((1u << bitCount) - 1)) != 0) {
        return std::nullopt;
    }
    return bytes;
}
