// Command lines: splitting invents nothing, a line without double quotes separates at the
// blanks and control characters only, and what a launcher writes in double quotes arrives whole.
#include "fuzz_check.h"
#include "common/command_line_split.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using velmora::fuzz::Require;

bool IsSeparator(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

// Whether the arguments, one after the other, can be read out of line in order.
bool IsSubsequence(const std::vector<std::string>& arguments, std::string_view line)
{
    std::size_t at = 0;
    for (const std::string& argument : arguments) {
        for (const char c : argument) {
            while (at < line.size() && line[at] != c) {
                ++at;
            }
            if (at == line.size()) {
                return false;
            }
            ++at;
        }
    }
    return true;
}

std::vector<std::string> SplitAtSeparators(std::string_view line)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char c : line) {
        if (!IsSeparator(c)) {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(std::move(part));
            part.clear();
        }
    }
    if (!part.empty()) {
        parts.push_back(std::move(part));
    }
    return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> arguments = SplitCommandLine(line);
    Require(IsSubsequence(arguments, line), "the arguments come from the line, in order");

    if (line.find('"') == std::string_view::npos) {
        Require(arguments == SplitAtSeparators(line), "without quotes, blanks and controls alone separate");
    }

    // Each argument without a double quote, written in double quotes, arrives whole.
    std::string written;
    std::vector<std::string> expected;
    for (const std::string& argument : arguments) {
        if (!argument.empty() && argument.find('"') == std::string::npos) {
            written += " \"" + argument + "\"";
            expected.push_back(argument);
        }
    }
    Require(SplitCommandLine(written) == expected, "quoted arguments arrive whole");
    return 0;
}
