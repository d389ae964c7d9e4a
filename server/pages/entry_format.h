#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// The Type, Size and Date modified cells of folder and search rows.

// The Type text of a file: a known extension (matched without letter case) gives its fixed
// text, any other extension is shown without its dot in the name's own letter case, and a
// name without extension gives "". Only the last segment of a path counts, so a dot in a
// folder name is not taken for an extension. The text lives in name or in a fixed table.
std::string_view TypeNameOf(std::string_view name);

// The byte count in megabytes, at least 0.1 and rounded to one decimal with ties to even,
// so an empty file never shows 0 and 2.25 shows 2.2.
double SizeInMegabytes(std::uint64_t bytes);

// The number as the Size cell shows it: up to 15 significant digits, "." as the decimal
// separator whatever the locale, no trailing zeros ("1", "1.5", "1024").
std::string FormatSize(double megabytes);

// Local time as "yyyy-mm-dd hh:nn:ss" at a resolution of two seconds (an odd second counts
// as the even one below); a time that then is exactly midnight shows the date alone.
std::string FormatEntryTime(std::time_t time);
void AppendEntryTime(std::string& out, std::time_t time);
