#pragma once

#include <dirent.h>

#include <memory>

// Owns one open folder listing and closes it when it goes out of scope.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;
