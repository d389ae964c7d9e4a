// What the server is started with, and the address shown for it.
#include "launcher/core/server_address.h"
#include "launcher/core/server_launch.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using Arguments = std::vector<std::string>;

TEST(ServerLaunch, ArgumentsAndPassword)
{
    const std::string folder = "/srv/a \"quoted\" 共享/";
    const struct {
        const char* name;
        std::string user;
        std::string password;
        Arguments arguments;
        std::optional<std::string> launchPassword;
    } cases[] = {
        {"without login", "", "", {"path=" + folder, "port=8080"}, std::nullopt},
        {"with login", "李 anna", "p@ss w'rd \"x\"", {"path=" + folder, "port=8080", "user=李 anna"}, "p@ss w'rd \"x\""},
        // A name without a password never starts a login: Activate refuses it before.
        {"user alone", "anna", "", {"path=" + folder, "port=8080"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const ServerLaunch launch = MakeServerLaunch("/opt/velmoraconsole", folder, "8080", c.user, c.password);
        EXPECT_EQ(launch.program, "/opt/velmoraconsole") << c.name;
        EXPECT_EQ(launch.arguments, c.arguments) << c.name;
        EXPECT_EQ(launch.password, c.launchPassword) << c.name;
    }
}

TEST(ServerAddress, PortLeftOutOnlyFor80)
{
    const struct {
        std::string port;
        std::string url;
    } cases[] = {
        {"80", "http://192.168.1.20"},
        {"8080", "http://192.168.1.20:8080"},
        {"080", "http://192.168.1.20:080"},  // compared as text, as the box shows it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServerUrl("192.168.1.20", c.port), c.url) << c.port;
    }
}

TEST(ServerAddress, LocalAddress)
{
    const std::string url = LocalServerUrl("8080");
    ASSERT_TRUE(url.starts_with("http://")) << url;
    ASSERT_TRUE(url.ends_with(":8080")) << url;
    const std::string address = url.substr(7, url.size() - 7 - 5);
    int parts[4] = {};
    char end = 0;
    EXPECT_EQ(std::sscanf(address.c_str(), "%d.%d.%d.%d%c", &parts[0], &parts[1], &parts[2], &parts[3], &end), 4)
        << address;
}

}  // namespace
