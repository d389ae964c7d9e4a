#include "common/command_line_split.h"
#include "site/settings.h"

#include <gtest/gtest.h>

namespace {

using Arguments = std::vector<std::string>;

TEST(CommandLineSplit, FollowsTheQuotingRule)
{
    struct Case {
        std::string line;
        Arguments arguments;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {" \t\r\n ", {}},
        {"prog", {"prog"}},
        {"  prog   a\tb\x01" "c  ", {"prog", "a", "b", "c"}},             // 1 to 32 separate, runs count once
        {"prog path=\"D:\\\"", {"prog", "path=D:\\"}},                      // a backslash is ordinary
        {"prog path=\"D:\\My Share\" port=8080", {"prog", "path=D:\\My Share", "port=8080"}},
        {"prog path=D:\\My Share", {"prog", "path=D:\\My", "Share"}},
        {"prog \"path=a b\"c\" d\"", {"prog", "path=a bc d"}},              // quotes switch anywhere
        {"prog password=a\"\"b", {"prog", "password=a\"b"}},                // two give one, outside quotes
        {"prog \"say \"\"hi\"\" now\"", {"prog", "say \"hi\" now"}},        // ... and inside, quoting stays on
        {"prog \"\"", {"prog", "\""}},
        {"prog \"\"\"a b\"", {"prog", "\"a b"}},                            // "" first, then a quote opens
        {"prog \"a b", {"prog", "a b"}},                                    // an open quote ends with the line
        {"prog \"", {"prog", ""}},
        {"prog a\\\"b c\\\"", {"prog", "a\\b c\\"}},                        // \" is no escape
        {"prog \\\\server\\share", {"prog", "\\\\server\\share"}},
        {"\"C:\\Program Files\\velmoraconsole.exe\" user=\"anna b\"", {"C:\\Program Files\\velmoraconsole.exe", "user=anna b"}},
        {"prog path=\"D:\\共享 文件\" user=安娜", {"prog", "path=D:\\共享 文件", "user=安娜"}},
        {std::string("prog a\0b", 8), {"prog", "a", "b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitCommandLine(c.line), c.arguments) << c.line;
    }
}

// The edge cases of start-up, through the splitting and the reading of the keys together.
TEST(CommandLineSplit, GivesTheSettingsOfTheLaunchersLine)
{
    const auto settingsOf = [](const std::string& line) {
        Arguments arguments = SplitCommandLine(line);
        arguments.erase(arguments.begin());
        return ParseCommandLine(arguments);
    };
    const ServerSettings root = settingsOf("velmoraconsole.exe path=\"D:\\\" port=8080");
    EXPECT_EQ(root.serveFolder, "D:\\");
    EXPECT_EQ(root.serverPort, 8080);

    const ServerSettings cut = settingsOf("velmoraconsole.exe user=\"anna b\" password=a b");
    EXPECT_EQ(cut.loginUser, "anna b");
    EXPECT_EQ(cut.loginPassword, "a");

    const ServerSettings quoted = settingsOf("velmoraconsole.exe \"password=a b\" Port=1");
    EXPECT_EQ(quoted.loginPassword, "a b");
    EXPECT_EQ(quoted.serverPort, ServerSettings{}.serverPort);
}

}  // namespace
