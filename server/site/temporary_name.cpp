/*
 * Makes and recognises the names of upload temporaries: prefix, 16 random lowercase hexadecimal
 * digits, suffix. Both functions build on the same three constants, so a name that one makes
 * passes the other's test.
 */
#include "site/temporary_name.h"

#include "platform/random.h"
#include "text/hex_digits.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr char kTempPrefix[] = ".velmora-upload-";
constexpr char kTempSuffix[] = ".part";
constexpr std::size_t kTempDigits = 16;

}  // namespace

std::string RandomTempName()
{
    std::uint64_t value = 0;
    FillSecureRandom(&value, sizeof(value));
    std::string name = kTempPrefix;
    // Each digit takes four bits, lowest first, so 16 digits use up the 64-bit value exactly.
    for (std::size_t i = 0; i < kTempDigits; ++i, value >>= 4) {
        name += kLowerHexDigits[value & 0xF];
    }
    return name + kTempSuffix;
}

bool IsTempName(std::string_view name)
{
    const std::string_view prefix = kTempPrefix;
    const std::string_view suffix = kTempSuffix;
    if (name.size() != prefix.size() + kTempDigits + suffix.size() || !name.starts_with(prefix)
        || !name.ends_with(suffix)) {
        return false;
    }
    const std::string_view digits = name.substr(prefix.size(), kTempDigits);
    return digits.find_first_not_of(kLowerHexDigits) == std::string_view::npos;
}
