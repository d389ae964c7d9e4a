#pragma once

// What every fuzz target shares: the way a broken property stops the run, and checks written
// independently of the code under test, so that a fault in one is not hidden by the other.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::fuzz {

// Stops the run with a message when a property does not hold; libFuzzer then keeps the input
// that broke it as a reproducer.
inline void Require(bool holds, const char* property)
{
    if (!holds) {
        std::fprintf(stderr, "\nPROPERTY FAILED: %s\n", property);
        std::fflush(stderr);
        __builtin_trap();
    }
}

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
inline bool IsStrictUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (text.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            const unsigned char min = k == 1 ? low : 0x80;
            const unsigned char max = k == 1 ? high : 0xBF;
            if (next < min || next > max) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// The pieces of text between any of the separators, empty pieces included.
inline std::vector<std::string_view> SplitAt(std::string_view text, std::string_view separators)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return pieces;
}

// The folders a "/" path passes through as the file system walks it: empty and "." segments
// stay where they are, ".." goes one up (and stays at the root).
inline std::vector<std::string> ResolvedSegments(std::string_view path)
{
    std::vector<std::string> resolved;
    for (const std::string_view segment : SplitAt(path, "/")) {
        if (segment.empty() || segment == ".") {
            continue;
        }
        if (segment == "..") {
            if (!resolved.empty()) {
                resolved.pop_back();
            }
            continue;
        }
        resolved.emplace_back(segment);
    }
    return resolved;
}

// Whether the file system, walking path, ends inside folder (or at it); segment by segment,
// so that "/srv/share2" is not inside "/srv/share".
inline bool StaysInside(std::string_view folder, std::string_view path)
{
    const std::vector<std::string> outer = ResolvedSegments(folder);
    const std::vector<std::string> inner = ResolvedSegments(path);
    if (inner.size() < outer.size()) {
        return false;
    }
    for (std::size_t i = 0; i < outer.size(); ++i) {
        if (outer[i] != inner[i]) {
            return false;
        }
    }
    return true;
}

// A new folder of this run's own below $TMPDIR (else /tmp), removed when the run ends.
class ScratchFolder {
public:
    ScratchFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/velmora-fuzz-XXXXXX";
        Require(::mkdtemp(pattern.data()) != nullptr, "a scratch folder can be made");
        path_ = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace velmora::fuzz
