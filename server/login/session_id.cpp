/*
 * Makes random session ids in the UUID text form, checks that a text has that form, and brings its
 * letters to upper case.
 */
#include "login/session_id.h"

#include "common/ascii_case.h"
#include "platform/random.h"
#include "text/hex_digits.h"

#include <array>
#include <cstddef>

namespace {

constexpr std::size_t kIdLength = 36;

bool IsHyphenPosition(std::size_t index)
{
    return index == 8 || index == 13 || index == 18 || index == 23;
}

}  // namespace

// Checks the shape only: either letter case passes, and the version and variant digits may be any
// hex digit.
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
    return UpperCaseAscii(text);
}

std::string NewSessionId()
{
    std::array<unsigned char, 16> bytes{};
    FillSecureRandom(bytes.data(), bytes.size());
    // Keeps the low four bits and sets the high four to 0100: 0xA7 becomes 0x47.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4: random
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the standard variant
    std::string id;
    id.reserve(kIdLength);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Two digits per byte put these hyphens at text positions 8, 13, 18 and 23, the ones
        // IsHyphenPosition expects.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            id += '-';
        }
        id += kUpperHexDigits[bytes[i] >> 4];
        id += kUpperHexDigits[bytes[i] & 0x0F];
    }
    return id;
}
