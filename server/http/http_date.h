#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// Dates in HTTP headers (Date, Last-Modified, If-Modified-Since, If-Range).

// "Sun, 06 Nov 1994 08:49:37 GMT", the form every answer uses.
std::string FormatHttpDate(std::time_t time);

// Reads the three forms clients send: the one above, "Sunday, 06-Nov-94 08:49:37 GMT" (a
// two-digit year above 69 is of the 1900s) and "Sun Nov  6 08:49:37 1994". The weekday is
// not checked. Nothing for anything else, an impossible date or time included.
std::optional<std::time_t> ParseHttpDate(std::string_view text);
