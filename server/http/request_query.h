#pragma once

#include <string_view>

// Whether the query of a request target (after the first "?") holds a parameter named name,
// with or without a value: "?zip", "?a=1&zip", "?zip=1". Names are compared as sent.
bool HasQueryParameter(std::string_view rawTarget, std::string_view name);
