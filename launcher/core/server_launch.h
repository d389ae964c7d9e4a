#pragma once

#include <optional>
#include <string>
#include <vector>

// How the server program is started: each value is its own argument, so a folder with blanks
// arrives whole, and the password travels in the environment variable VELMORA_PASSWORD, where
// other local users cannot read it as they can read a command line. With a password the
// front-end sets the variable in the server's environment only; without one it removes any
// VELMORA_PASSWORD the server would inherit. Texts are UTF-8.
struct ServerLaunch {
    std::string program;
    std::vector<std::string> arguments;
    std::optional<std::string> password;
};

// The variable that carries the password to the server.
inline constexpr char kPasswordVariable[] = "VELMORA_PASSWORD";

// path= and port=, then user= only when a password is given; the password only then, too.
ServerLaunch MakeServerLaunch(const std::string& program, const std::string& path, const std::string& port,
                              const std::string& user, const std::string& password);
