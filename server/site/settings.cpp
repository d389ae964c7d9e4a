/*
 * Turns the program's arguments into a ServerSettings value and brings the served folder into its
 * final form. ParseCommandLine takes the arguments in order, hands the numbers to the two parsers
 * before it and lets their StartupError pass, so a caller gets complete settings or none. The
 * environment's password and the empty-folder test wait until the loop is over, when the last
 * occurrence of each argument has won.
 */
#include "site/settings.h"

#include "platform/names.h"

#include <charconv>
#include <limits>
#include <string_view>

namespace {

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Decimal digits with an optional sign, within the signed 32-bit range, low 16 bits not 0.
std::int32_t ParsePort(const std::string& value)
{
    std::string_view digits = value;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // from_chars takes a minus sign itself, so the first character after the optional sign must be
    // a digit: "+-5" would otherwise pass as -5.
    const bool allDigits = !digits.empty() && digits.front() >= '0' && digits.front() <= '9'
        && error == std::errc() && end == digits.data() + digits.size();
    if (negative) {
        number = -number;
    }
    if (!allDigits || number < std::numeric_limits<std::int32_t>::min()
        || number > std::numeric_limits<std::int32_t>::max()) {
        throw StartupError("Invalid port: \"" + value + "\" is not a valid integer");
    }
    const auto port = static_cast<std::int32_t>(number);
    // Only the low 16 bits are listened on: 65537 gives port 1 and -1 gives 65535, but 65536 would
    // leave 0.
    if ((port & 0xFFFF) == 0) {
        throw StartupError("Invalid port: \"" + value + "\" gives port 0");
    }
    return port;
}

// Decimal digits only, from 1 to the largest 32-bit number.
std::uint32_t ParseConnectionCount(const std::string& value)
{
    std::uint32_t number = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, number);
    const bool allDigits = !value.empty() && value.front() >= '0' && value.front() <= '9';
    // from_chars reports no error for "12x", it just stops at the "x"; comparing stop with end
    // refuses such a tail.
    if (!allDigits || error != std::errc() || stop != end || number == 0) {
        throw StartupError("Invalid connections-per-address: \"" + value + "\" is not a number from 1 to "
                           + std::to_string(std::numeric_limits<std::uint32_t>::max()));
    }
    return number;
}

}  // namespace

ServerSettings ParseCommandLine(const std::vector<std::string>& args, const char* passwordFromEnvironment)
{
    ServerSettings settings;
    bool passwordGiven = false;
    for (const std::string& arg : args) {
        if (StartsWith(arg, "path=")) {
            settings.serveFolder = arg.substr(5);
        } else if (StartsWith(arg, "password=")) {
            settings.loginPassword = arg.substr(9);
            // The flag records that the argument came, whatever its value: a bare "password="
            // still keeps the environment's password out, and the empty password leaves the login
            // off.
            passwordGiven = true;
        } else if (StartsWith(arg, "port=")) {
            settings.serverPort = ParsePort(arg.substr(5));
        } else if (StartsWith(arg, "user=")) {
            settings.loginUser = arg.substr(5);
        } else if (StartsWith(arg, "connections-per-address=")) {
            settings.connectionsPerAddress = ParseConnectionCount(arg.substr(24));
        }
    }
    if (!passwordGiven && passwordFromEnvironment != nullptr) {
        settings.loginPassword = passwordFromEnvironment;
    }
    if (settings.serveFolder.empty()) {
        // An empty folder would put the whole disk behind "/".
        throw StartupError("Invalid path: \"path=\" names no folder");
    }
    return settings;
}

std::string FinalServeFolder(const std::string& folder, const std::string& currentFolder)
{
    std::string result = folder == "." ? currentFolder : folder;
    // The size test keeps a lone separator whole; with "/" as separator, "/srv/" becomes "/srv".
    if (result.size() > 1 && result.back() == PathSeparator()) {
        result.pop_back();
    }
    return result;
}
