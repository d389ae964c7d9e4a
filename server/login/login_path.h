#pragma once

#include <string_view>

// The login page's address: the one address the gate lets through, and where it sends browsers.
inline constexpr std::string_view kLoginPath = "/Authorization";
