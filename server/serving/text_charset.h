#pragma once

#include <cstddef>
#include <string_view>

// How much of the start of a text file is looked at to name its charset.
constexpr std::size_t kCharsetSniffBytes = 4096;

// The charset of a text file, judged by its first bytes: "utf-8" after a UTF-8 byte order mark
// or when they are valid UTF-8 holding non-ASCII letters, "utf-16" after a UTF-16 byte order
// mark; empty for anything else (plain ASCII, or a legacy encoding the browser should guess by
// its locale). wholeFile tells that start is the whole file: a multi-byte sequence cut at its
// end is then broken, not merely cut by the window.
std::string_view SniffedCharset(std::string_view start, bool wholeFile);
