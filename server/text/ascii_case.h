#pragma once

#include <string>
#include <string_view>

// The one letter-case rule of names: ASCII letters a to z in upper case, every other byte as
// it is. Written into out, which keeps its memory from one name to the next.
void UpperCaseAscii(std::string_view text, std::string& out);

// Whether a and b are equal with the ASCII letters of both in one case (header and field names).
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
