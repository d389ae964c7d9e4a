/*
 * Reads decimal text digit by digit and gives up at the first byte that is no digit.
 */
#include "text/decimal.h"

std::optional<std::uint64_t> ParseDecimal(std::string_view text, std::uint64_t max)
{
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // With max 255 and value 25, a 5 passes (250 / 10 = 25) and a 6 fails (249 / 10 = 24).
        if (value > (max - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}
