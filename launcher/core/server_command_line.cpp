#include "launcher/core/server_command_line.h"

#include <string_view>

namespace {

// Leading double quotes are written as pairs before the opening quote: right after it, a pair
// would read as one quote and leave quoting off. Text of nothing but double quotes needs no
// quoting, and empty text stays empty ("" would read as one double quote).
std::string Quoted(std::string_view text)
{
    std::string quoted;
    std::size_t i = 0;
    for (; i < text.size() && text[i] == '"'; ++i) {
        quoted += "\"\"";
    }
    if (i == text.size()) {
        return quoted;
    }
    quoted += '"';
    for (; i < text.size(); ++i) {
        quoted += text[i];
        if (text[i] == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

// A name the splitter reads as it is: no separator (bytes 0 to 32) and no double quote.
bool IsPlainName(std::string_view name)
{
    for (const char c : name) {
        if (static_cast<unsigned char>(c) <= 32 || c == '"') {
            return false;
        }
    }
    return !name.empty();
}

std::string QuotedArgument(std::string_view argument)
{
    const std::size_t equals = argument.find('=');
    if (equals != std::string_view::npos && IsPlainName(argument.substr(0, equals))) {
        return std::string(argument.substr(0, equals + 1)) + Quoted(argument.substr(equals + 1));
    }
    return Quoted(argument);
}

}  // namespace

std::string ServerCommandLine(const ServerLaunch& launch)
{
    std::string line = Quoted(launch.program);
    for (const std::string& argument : launch.arguments) {
        if (!argument.empty()) {
            line += ' ';
            line += QuotedArgument(argument);
        }
    }
    return line;
}
