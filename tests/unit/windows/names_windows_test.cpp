// The Windows name rules, checked on every system: they are pure functions.
#include "platform/names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WindowsNames, RequestPathsBecomeBackslashPaths)
{
    EXPECT_EQ(PathSeparator(), '\\');
    EXPECT_EQ(SystemPathOf(""), "");
    EXPECT_EQ(SystemPathOf("/Photos/May.jpg"), "\\Photos\\May.jpg");
    EXPECT_EQ(SystemPathOf("/a\\b/c"), "\\a\\b\\c");
    EXPECT_EQ(SystemPathOf("/\xE4\xB8\xAD/\xF0\x9F\x98\x80.txt"), "\\\xE4\xB8\xAD\\\xF0\x9F\x98\x80.txt");
}

TEST(WindowsNames, PathsOfPlainNamesReachTheDisk)
{
    const std::vector<std::string> plain = {
        "",
        "/",
        "/Photos/",
        "/Photos/May.jpg",
        "/a\\b.txt",
        "/.hidden",
        "/..x/x..y",
        "/console.txt",
        "/nuls",
        "/com10",
        "/lpt",
        "/com1x.txt",
        "/xnul",
        "/nul x",  // a blank inside the device's part makes another name
        "/COM\xC2\xB9x",
        "/\xE4\xB8\xAD\xE6\x96\x87/\xF0\x9F\x98\x80.txt",
        "/a+b #1 %.txt",
        "/tab\x7F",
    };
    for (const std::string& path : plain) {
        EXPECT_FALSE(IsForeignPath(path)) << path;
    }
}

TEST(WindowsNames, PathsTheSystemReadsDifferentlyNameNothing)
{
    const std::vector<std::string> foreign = {
        // data streams and drives
        "/a:b", "/file.txt::$DATA", "/C:", "/C:/Windows/win.ini", "/a/b:stream",
        // devices in any segment, any case, with extensions and trailing blanks
        "/CON", "/con", "/nul.txt", "/NUL.tar.gz", "/Con .txt", "/aux  ", "/prn.", "/x/com1",
        "/x/COM9.log/y", "/com0", "/lpt1", "/LpT9.txt", "/conin$", "/CONOUT$.x", "/com\xC2\xB9",
        "/LPT\xC2\xB3.txt", "/a\\nul\\b",
        // names the system trims
        "/a.", "/a ", "/dir./x", "/dir /x", "/.", "/./x", "/x/.", "/...",
        // device, volume and share forms however spelt
        "/\\\\?\\C:\\x", "/\\\\.\\PhysicalDrive0", "/\\\\server\\share", "/\\server\\share", "/a\\\\b", "/a/\\b",
        "/a\\/b",
        // wildcards and characters no name holds
        "/a*", "/a?b", "/a\"b", "/<x>", "/a|b", "/tab\tname", "/new\nline",
    };
    for (const std::string& path : foreign) {
        EXPECT_TRUE(IsForeignPath(path)) << path;
    }
}

TEST(WindowsNames, UploadNamesTheSystemRefuses)
{
    const std::vector<std::string> refused = {
        "a<b", "a>b", "a:b", "a\"b", "a|b", "a?b", "a*b", "bell\a", "CON", "nul.txt", "Com1.tar.gz",
        "Con .txt", "lpt\xC2\xB2", "CONOUT$", "name.", "name ", "..."};
    for (const std::string& name : refused) {
        EXPECT_TRUE(IsRefusedName(name)) << name;
    }
    const std::vector<std::string> taken = {
        "report.pdf", ".bashrc", " leading blank", "a..b", "console", "com", "com10.txt", "nul(1).txt",
        "\xE4\xB8\xAD\xE6\x96\x87.txt", "\xF0\x9F\x98\x80", "#%&+;=@[]{}~'!$,"};
    for (const std::string& name : taken) {
        EXPECT_FALSE(IsRefusedName(name)) << name;
    }
}

}  // namespace
