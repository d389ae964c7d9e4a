#pragma once

// Temporary folders and files for tests, with std::filesystem alone: the same on every system.

#include <filesystem>
#include <set>
#include <string>

namespace velmora::test {

namespace fs = std::filesystem;

// A fresh temporary folder, removed with everything in it at the end of the test.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return path_; }
    // Creates a file (and its parent folders) with the given content; returns its path.
    fs::path WriteFile(const fs::path& relative, const std::string& content = "") const;
    fs::path MakeFolder(const fs::path& relative) const;

private:
    fs::path path_;
};

// Every entry below folder, hidden ones included, as "/"-separated paths relative to it; links
// are listed, not followed. An entry that vanishes during the walk (a temporary the server
// removes meanwhile) is left out, never an error.
std::set<std::string> TreeOf(const fs::path& folder);

// Reads a whole file; empty when it cannot be read.
std::string ReadFileText(const fs::path& path);

}  // namespace velmora::test
