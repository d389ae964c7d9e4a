#pragma once

// What the Windows launcher tests share: UTF-8 names of paths, and where the programs they
// start were built.

#include <algorithm>
#include <filesystem>
#include <string>

namespace velmora::test {

inline std::string Utf8Of(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

inline std::filesystem::path PathOfUtf8(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// A program path the build wrote down: under wine a Linux path, which its Z: drive shows.
inline std::filesystem::path BuiltProgram(std::string path)
{
    if (!path.empty() && path.front() == '/') {
        std::replace(path.begin(), path.end(), '/', '\\');
        path = "Z:" + path;
    }
    return PathOfUtf8(path);
}

}  // namespace velmora::test
