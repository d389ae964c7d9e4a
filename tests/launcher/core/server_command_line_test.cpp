/*
 * Checks the one line of text that carries a server's program and arguments, from both ends. One
 * test splits the line again with SplitCommandLine and expects the same arguments back, the next
 * compares the exact spelling, and the last makes sure that the password stays out.
 */
#include "launcher/core/server_command_line.h"

#include "common/command_line_split.h"

#include <gtest/gtest.h>

namespace {

using Arguments = std::vector<std::string>;

// What the server makes of the line: the program first, then every argument whole.
TEST(ServerCommandLine, ArrivesWholeThroughTheServersSplitting)
{
    const std::vector<Arguments> cases = {
        {"path=D:\\", "port=80"},
        {"path=C:\\My \"odd\" folder", "port=8080"},
        {"path=\\\\server\\share\\", "user=Anna Li"},
        {"path=D:\\共享 文件\\", "user=安娜 李", "port=8080"},
        {"path=E:\\😀 photos", "user=😀"},
        {"path=\"", "user=\"\"", "other=a\"\"\"b"},            // quotes alone and in runs
        {"path=a\tb\nc", "user= leading and trailing "},       // every separator byte, kept inside quotes
        {"path=", "port="},                                    // empty values
        {"user=a=b", "=x", "no equals sign", "\"=\""},         // other shapes of argument
        {"\"quoted\" start", "\"\"=\"\"x", "path=\"\"D:\\"},        // leading quotes
        {"path=C:\\ends with backslash\\", "port=\\"},
    };
    const std::string program = "C:\\Program Files\\Velmora \"x\"\\velmoraconsole.exe";
    for (const Arguments& arguments : cases) {
        const std::string line = ServerCommandLine({program, arguments, std::nullopt});
        Arguments expected = arguments;
        // The split line begins with the program, so it goes in front of the arguments.
        expected.insert(expected.begin(), program);
        EXPECT_EQ(SplitCommandLine(line), expected) << line;
    }
}

TEST(ServerCommandLine, QuotesValuesAndLeavesOutWhatCannotBeSpelled)
{
    struct Case {
        Arguments arguments;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{"path=D:\\", "user=anna b"}, "\"C:\\v.exe\" path=\"D:\\\" user=\"anna b\""},
        {{"path=", "", "port=80"}, "\"C:\\v.exe\" path= port=\"80\""},
        {{"a b=c"}, "\"C:\\v.exe\" \"a b=c\""},
        {{"path=\"a b"}, "\"C:\\v.exe\" path=\"\"\"a b\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ServerCommandLine({"C:\\v.exe", c.arguments, "secret"}), c.line);
    }
}

TEST(ServerCommandLine, NeverCarriesThePassword)
{
    // The second search makes sure that not even an argument named password appears.
    const std::string line = ServerCommandLine({"C:\\v.exe", {"path=D:\\", "user=anna"}, "s3cr3t \"pw\""});
    EXPECT_EQ(line.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(line.find("password"), std::string::npos);
}

}  // namespace
