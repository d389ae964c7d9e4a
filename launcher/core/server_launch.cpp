/*
 * Assembles the server's start arguments and keeps the password out of them.
 */
#include "launcher/core/server_launch.h"

ServerLaunch MakeServerLaunch(const std::string& program, const std::string& path, const std::string& port,
                              const std::string& user, const std::string& password)
{
    ServerLaunch launch{program, {"path=" + path, "port=" + port}, std::nullopt};
    // An empty password also drops the user name, even one that was given.
    if (!password.empty()) {
        launch.arguments.push_back("user=" + user);
        launch.password = password;
    }
    return launch;
}
