#pragma once

// Splitting one command line into arguments, for systems that hand a program its command line
// as one text. Pure, so that every system's tests can check it.

#include <string>
#include <string_view>
#include <vector>

// The arguments of commandLine (UTF-8), the program name first. Characters 0 to 32 separate
// arguments, runs of them counting as one; a double quote switches quoting on or off and is
// dropped, and while quoting is on those characters belong to the argument; two double quotes
// in a row give one double quote and leave quoting as it was; a backslash is an ordinary
// character, so path="D:\" gives path=D:\.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);
