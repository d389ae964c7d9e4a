#pragma once

#include <optional>
#include <string>
#include <string_view>

// A user name and password sent with a request itself ("Authorization: Basic"), as
// command-line clients send them.
struct BasicCredentials {
    std::string user;
    std::string password;
};

// Reads the value of an Authorization header: the scheme "Basic" (any letter case), blanks,
// then "user:password" in base64 (padding optional); the first ":" splits, so a password may
// hold ":" and a user name may not. Nothing for another scheme or anything malformed: bad
// base64, bits left over, no ":".
std::optional<BasicCredentials> ParseBasicAuthorization(std::string_view headerValue);
