/*
 * Copies text into out with a to z raised; other bytes, UTF-8 sequences included, stay.
 */
#include "ascii_case.h"

void UpperCaseAscii(std::string_view text, std::string& out)
{
    out.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        out[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
}
