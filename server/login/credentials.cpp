#include "login/credentials.h"

#include <cstddef>

bool EqualInConstantTime(std::string_view a, std::string_view b)
{
    // Every byte of b is compared, against a's byte at the same place or a's first byte when a
    // is shorter: the time depends on b's length only. volatile keeps the loop whole.
    volatile unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const unsigned char mine = a.empty() ? 0 : static_cast<unsigned char>(a[i < a.size() ? i : 0]);
        difference = difference | (mine ^ static_cast<unsigned char>(b[i]));
    }
    return difference == 0;
}

bool CredentialsMatch(std::string_view user, std::string_view password, std::string_view expectedUser,
                      std::string_view expectedPassword)
{
    const bool passwordMatches = EqualInConstantTime(password, expectedPassword);
    const bool userMatches = EqualInConstantTime(user, expectedUser);
    return passwordMatches & userMatches;
}
