#pragma once

#include <optional>
#include <string>
#include <string_view>

// Standard base64 with or without its "=" padding. Nothing when a character is not a digit,
// the padding is wrong or the last digit carries bits beyond the last byte.
std::optional<std::string> DecodeBase64(std::string_view text);
