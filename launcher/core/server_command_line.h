#pragma once

// The one text that starts the server on a system that hands a program its command line whole.
// Pure, so that it is tested on every system against the server's own splitting.

#include "launcher/core/server_launch.h"

#include <string>

// The command line (UTF-8) for `launch`: the program path in double quotes, then each argument,
// separated by one blank. A "name=value" argument is written name="value", any other one in
// double quotes as a whole; a double quote inside is doubled (leading ones stand before the
// opening quote). The server's rule (blanks separate, a double quote switches quoting, two give
// one, a backslash is ordinary) gives back every argument whole, D:\ and a value with blanks or
// quotes alike. An empty argument cannot be spelled by that rule and is left out; the server
// ignores one anyway.
std::string ServerCommandLine(const ServerLaunch& launch);
