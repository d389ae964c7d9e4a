#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Decimal digits only, at most max; nothing for an empty text, a sign, a blank or any other
// byte, and for a value beyond max.
std::optional<std::uint64_t> ParseDecimal(std::string_view text, std::uint64_t max);
