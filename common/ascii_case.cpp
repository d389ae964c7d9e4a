/*
 * Applies the per-character case functions to whole strings; lengths never change, since each byte
 * maps to one byte.
 */
#include "common/ascii_case.h"

#include <algorithm>

void UpperCaseAscii(std::string_view text, std::string& out)
{
    // Sized first, because transform writes through out.begin() and does not grow the string.
    out.resize(text.size());
    std::ranges::transform(text, out.begin(), UpperAscii);
}

std::string UpperCaseAscii(std::string_view text)
{
    std::string out;
    UpperCaseAscii(text, out);
    return out;
}

std::string LowerCaseAscii(std::string_view text)
{
    std::string out(text.size(), '\0');
    std::ranges::transform(text, out.begin(), LowerAscii);
    return out;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}
