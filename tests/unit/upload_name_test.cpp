/*
 * Checks how a name sent by an uploading client is split into folders and a file name, which names
 * are refused, and how a number is worked into a name. ParseUploadName yields an optional result,
 * so a refusal is an empty value and the tests look for one before reading the parts. NumberedName
 * is a separate step that needs just a name and a number. Some expectations depend on the
 * platform, because Windows refuses names that are ordinary elsewhere.
 */
#include "upload/upload_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ParseUploadName, SeparatorsMakeFolders)
{
    struct Case {
        std::string client;
        std::vector<std::string> folders;
        std::string fileName;
    };
    // Both slashes separate, even mixed: "a\b/c.txt" gives the folders a and b. Percent signs are
    // not decoded, so "%00.txt" stays as it is.
    const std::vector<Case> cases = {
        {"report.pdf", {}, "report.pdf"},
        {"sub/notes.txt", {"sub"}, "notes.txt"},
        {"a\\b/c.txt", {"a", "b"}, "c.txt"},
        {"a//./b/c.txt", {"a", "b"}, "c.txt"},  // empty and "." segments lead nowhere
        {"...txt", {}, "...txt"},
#ifndef _WIN32  // a name ending in "." is refused there: see NamesWindowsRefuses
        {"a..b/c..", {"a..b"}, "c.."},
#endif
        {"\xE4\xB8\xAD\xE6\x96\x87/%00.txt", {"\xE4\xB8\xAD\xE6\x96\x87"}, "%00.txt"},
    };
    for (const Case& c : cases) {
        const auto name = ParseUploadName(c.client);
        // A refusal must end the test here, since the next lines dereference the result.
        ASSERT_TRUE(name) << c.client;
        EXPECT_EQ(name->folders, c.folders) << c.client;
        EXPECT_EQ(name->fileName, c.fileName) << c.client;
    }
}

TEST(ParseUploadName, RefusesNamesThatCouldLeaveTheFolderOrBreakALine)
{
    // A ".." segment is refused even where the path would stay inside, and so is a name that ends
    // without a file, such as "sub/.". The explicit length 7 keeps the null byte inside the
    // string, where a plain literal would end at it.
    const std::vector<std::string> refused = {
        "",
        "/etc/passwd",
        "\\x.txt",
        "../x.txt",
        "a/../../x.txt",
        "..\\x.txt",
        "a\\..",
        "C:x.txt",
        "c:\\x.txt",
        "sub/",
        "sub/.",
        std::string("a\0b.txt", 7),
        "line\nbreak.txt",
        "tab\t.txt",
        "del\x7F.txt",
        "bad\xFF.txt",
        std::string(256, 'a'),
        "ok/" + std::string(256, 'b') + "/x.txt",
    };
    for (const std::string& client : refused) {
        EXPECT_FALSE(ParseUploadName(client)) << client;
    }
    // 255 bytes is the longest segment taken; the list above refuses 256, for a file and for a
    // folder.
    EXPECT_TRUE(ParseUploadName(std::string(255, 'a')));
}

// Devices, wildcards and trailing dots or blanks are refused where Windows reads them as more
// than a name, and plain names elsewhere.
TEST(ParseUploadName, NamesWindowsRefuses)
{
#ifdef _WIN32
    const bool plainNames = false;
#else
    const bool plainNames = true;
#endif
    for (const std::string client : {"nul", "CON/x.txt", "com1.tar.gz", "name.", "name ", "a..b/c..",
                                     "a<b>|?*\".txt"}) {
        EXPECT_EQ(ParseUploadName(client).has_value(), plainNames) << client;
    }
}

TEST(NumberedName, StemToTheFirstDotExtensionFromTheLast)
{
    // In "photo.final.jpg" the stem ends at the first dot and the extension starts at the last, so
    // ".final" is dropped. The one dot of ".bashrc" leaves an empty stem, which puts the number in
    // front. Number 0 returns the name unchanged.
    const std::vector<std::tuple<std::string, unsigned, std::string>> cases = {
        {"report.pdf", 0, "report.pdf"},
        {"report.pdf", 1, "report(1).pdf"},
        {"report.pdf", 2, "report(2).pdf"},
        {"README", 1, "README(1)"},
        {"photo.final.jpg", 1, "photo(1).jpg"},
        {"a.tar.gz", 1, "a(1).gz"},
        {".bashrc", 1, "(1).bashrc"},
        {"holiday.jpg", 12, "holiday(12).jpg"},
    };
    for (const auto& [name, n, numbered] : cases) {
        EXPECT_EQ(NumberedName(name, n), numbered) << name << " " << n;
    }
}

}  // namespace
