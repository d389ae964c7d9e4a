#pragma once

#include <string_view>

// Whether a and b are equal, in a time that does not tell how much of them is: a guesser
// cannot learn a secret one byte at a time.
bool EqualInConstantTime(std::string_view a, std::string_view b);

// Whether both the user name and the password are right, byte for byte. Both are always
// compared, so the time does not tell which one was wrong.
bool CredentialsMatch(std::string_view user, std::string_view password, std::string_view expectedUser,
                      std::string_view expectedPassword);
