/*
 * Cuts the text in one pass: the outer loop skips separators and starts an argument, the inner
 * loop collects it up to a separator outside quotes or the end.
 */
#include "common/command_line_split.h"

namespace {

bool IsSeparator(char c)
{
    // Where char is signed, bytes of non-ASCII UTF-8 letters are negative and would count as
    // separators without the cast.
    return static_cast<unsigned char>(c) <= 32;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view commandLine)
{
    std::vector<std::string> arguments;
    std::size_t i = 0;
    for (;;) {
        while (i < commandLine.size() && IsSeparator(commandLine[i])) {
            ++i;
        }
        if (i == commandLine.size()) {
            return arguments;
        }
        std::string argument;
        bool quoting = false;
        for (; i < commandLine.size() && (quoting || !IsSeparator(commandLine[i])); ++i) {
            if (commandLine[i] != '"') {
                argument += commandLine[i];
            } else if (i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
                argument += '"';
                // Steps over the pair's second quote: a""b becomes a"b.
                ++i;
            } else {
                quoting = !quoting;
            }
        }
        arguments.push_back(std::move(argument));
    }
}
