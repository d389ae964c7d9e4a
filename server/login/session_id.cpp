#include "login/session_id.h"

#include "platform/random.h"

#include <array>
#include <cstddef>

namespace {

constexpr std::size_t kIdLength = 36;

bool IsHyphenPosition(std::size_t index)
{
    return index == 8 || index == 13 || index == 18 || index == 23;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

bool IsSessionId(std::string_view text)
{
    if (text.size() != kIdLength) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsHyphenPosition(i) ? text[i] != '-' : !IsHexDigit(text[i])) {
            return false;
        }
    }
    return true;
}

std::string CanonicalSessionId(std::string_view text)
{
    std::string id(text);
    for (char& c : id) {
        if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return id;
}

std::string NewSessionId()
{
    std::array<unsigned char, 16> bytes{};
    FillSecureRandom(bytes.data(), bytes.size());
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4: random
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the standard variant
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string id;
    id.reserve(kIdLength);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            id += '-';
        }
        id += kDigits[bytes[i] >> 4];
        id += kDigits[bytes[i] & 0x0F];
    }
    return id;
}
