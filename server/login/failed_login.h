#pragma once

#include "http/http_types.h"
#include "site/server_context.h"

#include <cstdint>
#include <string>
#include <string_view>

// A failed login from clientAddress, by the form or by credentials sent with a request: the
// console and log lines (with the user name, never the password) and, when it was a guess
// (a password was sent), a count towards shutting the address out.
void RecordFailedLogin(const ServerContext& context, const std::string& clientAddress, std::string_view user,
                       bool guessed);

// The answer to a login attempt from an address that is shut out for secondsToWait.
Answer TooManyLoginsAnswer(std::int64_t secondsToWait);
