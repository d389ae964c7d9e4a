#pragma once

#include <string>
#include <string_view>

// Hidden names for files being uploaded, in the folder they will be named in: a fresh random
// name each time, and the one test for that form. Folder pages, the search and zips leave
// such names out, and start-up removes nothing else.
std::string RandomTempName();
bool IsTempName(std::string_view name);
