#pragma once

#include <string>
#include <string_view>

// The one letter-case rule of names, headers and settings: ASCII letters a to z and A to Z
// change case, every other byte stays as it is, whatever the locale.
constexpr char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// text in upper case, written into out, which keeps its memory from one name to the next.
void UpperCaseAscii(std::string_view text, std::string& out);

std::string UpperCaseAscii(std::string_view text);
std::string LowerCaseAscii(std::string_view text);

// Whether a and b are equal with the ASCII letters of both in one case (header and field names).
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
