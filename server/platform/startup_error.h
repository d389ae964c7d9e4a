#pragma once

#include <stdexcept>

// The server cannot start as asked: a bad command line, or a work folder it may not use. The
// message names the bad value or folder.
class StartupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
