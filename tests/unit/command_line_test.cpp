/*
 * Checks how start-up arguments become ServerSettings and which values are refused. Most tests
 * pass a list of key=value strings to ParseCommandLine and compare the fields, or expect a
 * StartupError that quotes the bad value. The port is kept as a full 32-bit number and reduced to
 * 16 bits only by ListenPort, so the two are tested apart. FinalServeFolder is a separate step
 * that turns the folder given into the one shown.
 */
#include "site/settings.h"

#include <gtest/gtest.h>

namespace {

// The default port: 80 where any program may listen on it, 8080 on Linux, where ports below
// 1024 need privileges.
#ifdef _WIN32
constexpr std::int32_t kDefaultPort = 80;
#else
// Also what remains when no port is given or its key is written in another case.
constexpr std::int32_t kDefaultPort = 8080;
#endif

// Arguments that match no key, such as "junk" or "PORT=1", are passed over without an error. A
// port is read as decimal even with a leading zero, so "080" gives 80, and one sign is accepted.
TEST(CommandLine, ReadsTheFourKeys)
{
    struct Case {
        std::vector<std::string> args;
        std::string folder;
        std::int32_t port;
        std::string user;
        std::string password;
    };
    const std::vector<Case> cases = {
        {{}, ".", kDefaultPort, "", ""},
        {{"path=/srv/share", "port=9000"}, "/srv/share", 9000, "", ""},
        {{"path=A", "path=B"}, "B", kDefaultPort, "", ""},                       // the last one wins
        {{"Path=/x", "PORT=1", "port=080"}, ".", 80, "", ""},            // prefixes are case-sensitive
        {{"user=anna", "password=a b", "junk", "port=+81"}, ".", 81, "anna", "a b"},
        {{"user=", "password=pw"}, ".", kDefaultPort, "", "pw"},                 // empty user is allowed
        {{"path=\"quoted\""}, "\"quoted\"", kDefaultPort, "", ""},               // quotes are not removed
        {{"port=70000"}, ".", 70000, "", ""},
        {{"port=-1"}, ".", -1, "", ""},
    };
    for (const Case& c : cases) {
        const ServerSettings settings = ParseCommandLine(c.args);
        EXPECT_EQ(settings.serveFolder, c.folder);
        EXPECT_EQ(settings.serverPort, c.port);
        EXPECT_EQ(settings.loginUser, c.user);
        EXPECT_EQ(settings.loginPassword, c.password);
    }
}

TEST(CommandLine, ListensOnTheLow16Bits)
{
    // 70000 - 65536 = 4464, and -1 has all of its low 16 bits set, which gives 65535.
    EXPECT_EQ(ParseCommandLine({"port=70000"}).ListenPort(), 4464);
    EXPECT_EQ(ParseCommandLine({"port=-1"}).ListenPort(), 65535);
    EXPECT_EQ(ParseCommandLine({"port=80"}).ListenPort(), 80);
}

TEST(CommandLine, RefusesBadValuesNamingThem)
{
    // The last three are valid 32-bit numbers, but their low 16 bits are 0, which is no port to
    // listen on. The numbers before them exceed the 32-bit range.
    for (const std::string value : {"", " 80", "0x50", "80a", "abc", "+", "-", "+-5", "--5", "1e3", "2147483648",
                                    "-2147483649", "99999999999999999999", "0", "65536", "-65536"}) {
        try {
            ParseCommandLine({"port=" + value});
            ADD_FAILURE() << "accepted port=" << value;
        } catch (const StartupError& error) {
            // The value must appear in quotes, so even an empty one is visible in the message, as
            // "".
            EXPECT_NE(std::string(error.what()).find("\"" + value + "\""), std::string::npos) << error.what();
        }
    }
    // Both ends pass because their low 16 bits are not 0: 65535 for the first, 1 for the second.
    EXPECT_NO_THROW(ParseCommandLine({"port=2147483647"}));
    EXPECT_NO_THROW(ParseCommandLine({"port=-2147483647"}));
}

TEST(CommandLine, ConnectionsPerAddress)
{
    EXPECT_EQ(ParseCommandLine({}).connectionsPerAddress, 128u);
    EXPECT_EQ(ParseCommandLine({"connections-per-address=4096"}).connectionsPerAddress, 4096u);
    EXPECT_EQ(ParseCommandLine({"connections-per-address=9", "connections-per-address=01"}).connectionsPerAddress, 1u);
    EXPECT_EQ(ParseCommandLine({"connections-per-address=4294967295"}).connectionsPerAddress, 4294967295u);
    // Stricter than the port: no sign is accepted, not even "+". 4294967296 is one more than 32
    // bits hold and must not wrap to 0.
    for (const std::string value : {"", "0", "-1", "+5", " 5", "5 ", "5x", "0x10", "1e3", "4294967296"}) {
        try {
            ParseCommandLine({"connections-per-address=" + value});
            ADD_FAILURE() << "accepted connections-per-address=" << value;
        } catch (const StartupError& error) {
            EXPECT_NE(std::string(error.what()).find("\"" + value + "\""), std::string::npos) << error.what();
        }
    }
}

TEST(CommandLine, RefusesAnEmptyFolder)
{
    EXPECT_THROW(ParseCommandLine({"path="}), StartupError);
    // An empty path is an error of its own; it does not fall back to the valid one before it.
    EXPECT_THROW(ParseCommandLine({"path=/x", "path="}), StartupError);
}

// The second parameter carries the password from the environment, and one on the command line wins
// over it. Login needs both a user and a password, so either alone leaves it off.
TEST(CommandLine, PasswordFromTheEnvironmentUnlessGiven)
{
    EXPECT_EQ(ParseCommandLine({"user=a"}, "secret").loginPassword, "secret");
    EXPECT_EQ(ParseCommandLine({"user=a", "password=given"}, "secret").loginPassword, "given");
    EXPECT_TRUE(ParseCommandLine({"user=a"}, "secret").LoginEnabled());
    EXPECT_FALSE(ParseCommandLine({"user=anna"}).LoginEnabled());
    EXPECT_FALSE(ParseCommandLine({"password=x"}).LoginEnabled());
}

// Only "." alone becomes the current folder. Otherwise one trailing separator is removed, unless
// it is the whole path. "./" therefore ends as "." and not as the current folder.
TEST(CommandLine, FinalFolder)
{
    struct Case {
        std::string folder;
        std::string current;
        std::string final;
    };
#ifdef _WIN32
    const std::vector<Case> cases = {
        {".", "C:\\Users\\anna", "C:\\Users\\anna"},
        {"D:\\Music\\", "C:\\cwd", "D:\\Music"},
        {"D:\\Music\\\\", "C:\\cwd", "D:\\Music\\"},  // only one is removed
        {"\\", "C:\\cwd", "\\"},
        {"D:/Music/", "C:\\cwd", "D:/Music/"},  // "/" is not the separator shown
        {"share", "C:\\cwd", "share"},
    };
#else
    const std::vector<Case> cases = {
        {".", "/home/anna", "/home/anna"},
        {"/srv/share/", "/cwd", "/srv/share"},
        {"/srv/share//", "/cwd", "/srv/share/"},  // only one is removed
        {"/", "/cwd", "/"},
        {"./", "/cwd", "."},
        {"share", "/cwd", "share"},
    };
#endif
    for (const Case& c : cases) {
        EXPECT_EQ(FinalServeFolder(c.folder, c.current), c.final) << c.folder;
    }
}

}  // namespace
