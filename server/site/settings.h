#pragma once

#include "platform/process.h"
#include "platform/startup_error.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// The server's settings, read from the command line once and read-only afterwards.

struct ServerSettings {
    std::string serveFolder = ".";
    std::int32_t serverPort = DefaultServerPort();
    std::string loginUser;
    std::string loginPassword;
    // Connections one client address may hold open at once. A browser opens up to six to a
    // server, and a guest network may put a dozen devices behind one address: 128 is room
    // for all of them, yet far below the thousands the server holds in all, so that no one
    // address can take them all.
    std::uint32_t connectionsPerAddress = 128;

    bool LoginEnabled() const { return !loginUser.empty() && !loginPassword.empty(); }
    // The port really listened on: the low 16 bits of serverPort.
    std::uint16_t ListenPort() const { return static_cast<std::uint16_t>(serverPort & 0xFFFF); }
};

// Reads "path=", "port=", "user=", "password=" and "connections-per-address=" (case-sensitive
// prefixes, the last occurrence wins, other arguments ignored). args excludes the program name.
// A password given in the environment (passwordFromEnvironment, may be null) is used when no
// "password=" is given. Throws StartupError for a bad port or connection count, or an empty
// folder.
ServerSettings ParseCommandLine(const std::vector<std::string>& args,
                                const char* passwordFromEnvironment = nullptr);

// "." becomes the full current folder and one trailing separator ("/"; "\" on Windows) is
// removed, the separator alone excepted.
std::string FinalServeFolder(const std::string& folder, const std::string& currentFolder);
