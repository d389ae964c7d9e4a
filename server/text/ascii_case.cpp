/*
 * Changes or compares letter case byte by byte for ASCII only, without the locale, so the bytes of
 * UTF-8 characters beyond ASCII stay as they are.
 */
#include "text/ascii_case.h"

void UpperCaseAscii(std::string_view text, std::string& out)
{
    // Every byte is overwritten below, so nothing of the previous name remains.
    out.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        out[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) {
            return false;
        }
    }
    return true;
}
