// config.ini: read with its defaults, written back with every other line kept, replaced whole.
#include "launcher/core/config_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using velmora::test::ReadFileText;
using velmora::test::TempFolder;

namespace {

// Puts raw bytes into a temporary folder, calls the reader or the writer on them and compares
// values and bytes with a table. ConfigFolder gives each row its own folder, so the loops can go
// on after a failed row without leftovers from it. Written files are also read back, which checks
// that the quoting of one side suits the other. The last two tests ask where the file belongs, and
// their result depends on the rights of the user who runs them.
const std::optional<std::string> noFile;

// u8string() gives UTF-8 on every platform, where string() may use another encoding. In C++20 it
// consists of char8_t, which does not convert to std::string, so the characters are copied over.
std::string Utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The way back: char8_t tells the path that the text is UTF-8, while a plain std::string would be
// read in the platform's own encoding.
std::filesystem::path PathOf(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A folder with config.ini in it as given (nothing for no file).
struct ConfigFolder {
    explicit ConfigFolder(const std::optional<std::string>& content)
    {
        // An empty string still creates a file, of zero bytes; only a missing value creates none.
        if (content) {
            folder.WriteFile("config.ini", *content);
        }
    }
    std::string File() const { return Utf8(folder.path() / "config.ini"); }
    std::string Content() const { return ReadFileText(folder.path() / "config.ini"); }

    TempFolder folder;
};

TEST(ConfigFile, Reading)
{
    // Asked from the launcher's own code, so the table holds whatever the default port is.
    const std::string defaultPort = DefaultPortText();
    struct Case {
        const char* name;
        std::optional<std::string> content;
        std::string path;
        std::string port;
    };
    // Blanks outside the quotes go, including the ideographic and the no-break space of the
    // "Unicode blanks" row, and those inside stay. Port="" is an empty port and not the default,
    // which is for a missing key only.
    const Case cases[] = {
        {"no file", noFile, "", defaultPort},
        {"empty file", "", "", defaultPort},
        {"no section", "[other]\r\nPath=/x\r\nPort=1\r\n", "", defaultPort},
        {"no Port", "[general]\r\nPath=/srv/share\r\n", "/srv/share", defaultPort},
        {"both", "[general]\r\nPath=/srv/share\r\nPort=80\r\n", "/srv/share", "80"},
        {"LF, byte-order mark, blanks, any case", "\xEF\xBB\xBF; note\n[ General ]\n  path = /srv/a b \nPORT=9000\n",
         "/srv/a b", "9000"},
        {"key of another section", "[other]\r\nPort=1\r\n[general]\r\nPath=/p\r\n", "/p", defaultPort},
        {"first of repeated keys", "[general]\r\nPort=1\r\nPort=2\r\n[general]\r\nPort=3\r\n", "", "1"},
        {"comment is no key", "[general]\r\n;Port=1\r\n#Path=/x\r\n", "", defaultPort},
        {"quotes keep blanks", "[general]\r\nPath = \" /srv/a \" \r\nPort=\"\"\r\n", " /srv/a ", ""},
        {"Unicode blanks around", "[general]\r\nPath=\xE3\x80\x80/srv/a\xC2\xA0\r\n", "/srv/a", defaultPort},
        {"Chinese folder", "[general]\r\nPath=/home/李/共享 文件\r\nPort=8080\r\n", "/home/李/共享 文件", "8080"},
    };
    for (const Case& c : cases) {
        const ConfigFolder config(c.content);
        const LauncherSettings settings = ReadLauncherSettings(config.File());
        EXPECT_EQ(settings.path, c.path) << c.name;
        EXPECT_EQ(settings.port, c.port) << c.name;
    }
}

// Whatever the boxes hold (but line breaks), it is read back as written, and every other line
// of the file stays as it was.
TEST(ConfigFile, WritingKeepsTheRestAndReadsBack)
{
    struct Case {
        const char* name;
        std::optional<std::string> before;
        std::string path;
        std::string port;
        // The whole file expected after writing, with CR LF at each line end whatever `before`
        // had.
        std::string after;
    };
    // A value is quoted when reading would otherwise change it: blanks at its ends would be
    // trimmed, and a pair of quotes of its own would be taken off. So " 80" gets quotes and "8" in
    // quotes gets a second pair, while a single quote stays bare. Rows with \xa6, \xe9 or \xff
    // hold bytes that are not UTF-8 and must come through unchanged, which decoding and encoding
    // again would not allow.
    const Case cases[] = {
        {"new file", noFile, "/srv/共享", "8081", "[general]\r\nPath=/srv/共享\r\nPort=8081\r\n"},
        {"values replaced in place, the rest kept",
         "; made by hand\r\n[first]\r\nKey=1\r\n\r\n[General]\r\nport=1\r\nOther=x\r\nPATH = /old\r\n\r\n"
         "[last]\r\nPath=/not/this\r\n",
         "/srv/共享", "8081",
         "; made by hand\r\n[first]\r\nKey=1\r\n\r\n[General]\r\nPort=8081\r\nOther=x\r\nPath=/srv/共享\r\n\r\n"
         "[last]\r\nPath=/not/this\r\n"},
        {"missing keys added after the section's last line", "[general]\r\nOther=x\r\n\r\n[next]\r\nA=1\r\n",
         "/srv/共享", "8081", "[general]\r\nOther=x\r\nPath=/srv/共享\r\nPort=8081\r\n\r\n[next]\r\nA=1\r\n"},
        {"missing section added at the end", "[other]\r\nA=1\r\n", "/srv/共享", "8081",
         "[other]\r\nA=1\r\n\r\n[general]\r\nPath=/srv/共享\r\nPort=8081\r\n"},
        {"LF and byte-order mark become CR LF without mark", "\xEF\xBB\xBF[general]\nPath=/old\nKeep=\xE4\xB8\xAD\n[x]\ny=2",
         "/srv/共享", "8081", "[general]\r\nPath=/srv/共享\r\nKeep=\xE4\xB8\xAD\r\nPort=8081\r\n[x]\r\ny=2\r\n"},
        {"a tab for a folder", "y", "\t", "", "y\r\n\r\n[general]\r\nPath=\"\t\"\r\nPort=\r\n"},
        {"blanks at the ends", "[general]\r\nPath=/old\r\n", " /srv/a b ", " 80",
         "[general]\r\nPath=\" /srv/a b \"\r\nPort=\" 80\"\r\n"},
        {"ideographic blank at the end", noFile, "/srv/共享\u3000", "8080",
         "[general]\r\nPath=\"/srv/共享\u3000\"\r\nPort=8080\r\n"},
        {"no-break space at the start", noFile, "\u00A0/srv", "8080", "[general]\r\nPath=\"\u00A0/srv\"\r\nPort=8080\r\n"},
        {"a folder in quotes", noFile, "\"/srv/x\"", "8080", "[general]\r\nPath=\"\"/srv/x\"\"\r\nPort=8080\r\n"},
        {"one quote", noFile, "\"", "\"8\"", "[general]\r\nPath=\"\r\nPort=\"\"8\"\"\r\n"},
        {"lines that are not UTF-8 kept", "\xa6x", "", "", "\xa6x\r\n\r\n[general]\r\nPath=\r\nPort=\r\n"},
        {"not UTF-8 in the section kept", "[general]\nNote=caf\xe9\nPath=/old\n", "/new", "1",
         "[general]\r\nNote=caf\xe9\r\nPath=/new\r\nPort=1\r\n"},
        {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF\n\n\n\xff\n\n\n\n\n", "\x13", "",
         "\r\n\r\n\r\n\xff\r\n\r\n\r\n\r\n\r\n[general]\r\nPath=\x13\r\nPort=\r\n"},
        {"a mark inside is no mark", "[x]\r\n\xEF\xBB\xBF[general]\r\nPath=/old\r\n", "/new", "1",
         "[x]\r\n\xEF\xBB\xBF[general]\r\nPath=/old\r\n\r\n[general]\r\nPath=/new\r\nPort=1\r\n"},
        {"two byte-order marks before the section", "\xEF\xBB\xBF\xEF\xBB\xBF[general]\r\nPath=/old\r\n", "/new",
         "8080", "[general]\r\nPath=/new\r\nPort=8080\r\n"},
    };
    for (const Case& c : cases) {
        const ConfigFolder config(c.before);
        std::string error;
        // Ends the whole test on failure, because without a written file the checks below would
        // say nothing.
        ASSERT_TRUE(WriteLauncherSettings(config.File(), {c.path, c.port}, &error)) << c.name << ": " << error;
        // Compared before reading back, so that the layout is checked independently of the reader.
        EXPECT_EQ(config.Content(), c.after) << c.name;
        const LauncherSettings back = ReadLauncherSettings(config.File());
        EXPECT_EQ(back.path, c.path) << c.name;
        EXPECT_EQ(back.port, c.port) << c.name;
        // Replaced whole: nothing is left beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(config.folder.path()), {}), 1) << c.name;
    }
}

TEST(ConfigFile, WritingCreatesTheFolders)
{
    const TempFolder folder;
    // Neither "config" nor "velmora" exists yet, so two levels have to be created.
    const std::string file = Utf8(folder.path() / "config" / "velmora" / "config.ini");
    std::string error;
    ASSERT_TRUE(WriteLauncherSettings(file, {"/srv", "80"}, &error)) << error;
    EXPECT_EQ(ReadFileText(PathOf(file)), "[general]\r\nPath=/srv\r\nPort=80\r\n");
}

TEST(ConfigFile, FailuresLeaveTheFileAlone)
{
    struct Case {
        const char* name;
        std::string path;
        // Whether to aim below config.ini, as if that file were a folder.
        bool folderIsAFile;
    };
    // The line breaks are refused because they would split the value: "/srv/a\nPort=1" would put a
    // Port line of its own into the file.
    const Case cases[] = {
        {"folder is a file", "/srv", true},
        {"line break in the folder", "/srv/a\nPort=1", false},
        {"carriage return in the folder", "/srv/a\r", false},
    };
    const std::string before = "[general]\r\nPath=/old\r\nPort=1\r\n";
    for (const Case& c : cases) {
        const ConfigFolder config(before);
        // For the first row the path is config.ini/config.ini. Its parent is a regular file, so
        // the write fails even for a user with all rights.
        const std::string file = c.folderIsAFile ? Utf8(config.folder.path() / "config.ini" / "config.ini") : config.File();
        std::string error;
        EXPECT_FALSE(WriteLauncherSettings(file, {c.path, "80"}, &error)) << c.name;
        // The message has to name the path that was asked for, which in the first row is not the
        // existing file.
        EXPECT_NE(error.find(file), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(config.Content(), before) << c.name;
        // Failure must not leave a half-written file beside the old one either.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(config.folder.path()), {}), 1) << c.name;
    }
}

// Beside the launcher when that folder is writable, as the build folder of the tests is.
TEST(ConfigFile, PathBesideTheProgram)
{
    const std::filesystem::path path = PathOf(ConfigFilePath());
    EXPECT_EQ(path.filename(), "config.ini");
    // Finding the test program in the same folder shows that the path was built from the program's
    // place and not from the working directory.
    EXPECT_TRUE(std::filesystem::is_regular_file(path.parent_path() / VELMORA_TEST_PROGRAM_NAME)) << ConfigFilePath();
}

// Run by CTest as a user who cannot write beside the program, with the file to expect in
// VELMORA_TEST_EXPECTED_CONFIG; skipped when run otherwise.
TEST(ConfigFile, PathInTheUsersFolderWhenTheProgramsIsNotWritable)
{
    const char* expected = std::getenv("VELMORA_TEST_EXPECTED_CONFIG");
    // Skipping also leaves the test here, so the comparison below never gets a null pointer.
    if (expected == nullptr) {
        GTEST_SKIP() << "run as another user by CTest";
    }
    EXPECT_EQ(ConfigFilePath(), expected);
}

}  // namespace
