#pragma once

#include <string>
#include <string_view>

// Hidden names for files being uploaded, in the folder they will be named in: a fresh random
// name each time, and a test for that form, so that start-up removes nothing else.
std::string RandomTempName();
bool IsTempName(std::string_view name);
