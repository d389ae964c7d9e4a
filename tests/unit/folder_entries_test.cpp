/*
 * Checks how folders are read from disk: the order of names, which entries are listed, and what a
 * single path turns out to be. The tests build real trees in temporary folders, with links and
 * FIFOs, then compare what the reading functions report. Links are followed throughout, so an
 * entry has the kind, size and time of its target. What is neither a file nor a folder is left out
 * of listings, while looking at its path directly still reports it as another kind.
 */
#include "platform/files.h"
#include "server_process.h"
#include "serving/folder_entries.h"
#include "test_time.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

namespace {

using velmora::test::SetModified;
using velmora::test::TempFolder;
namespace fs = std::filesystem;

TEST(NameOrderLess, FoldsAsciiLettersToUpperCaseThenBreaksTiesByBytes)
{
    // Each name sorts before the next; "_" (0x5F) lies between the upper and lower case
    // letters, so folding to upper case puts it after every letter.
    const std::vector<std::string> expected = {
        "1", "A", "a", "ab", "abc", "aBd", "B", "b", "Z", "[", "_x", "\xC3\xA9", "\xE4\xB8\xAD", "\xFF",
    };
    // Starting from the reverse order makes the sort do the work. "abc" comes before "aBd" because
    // the folded forms are compared first, and "A" before "a" only as a tie. The non-ASCII names
    // come last, which requires bytes to be compared as unsigned.
    std::vector<std::string> names(expected.rbegin(), expected.rend());
    std::sort(names.begin(), names.end(), NameOrderLess);
    EXPECT_EQ(names, expected);
    // std::sort needs a strict order, in which no name is less than itself.
    for (const std::string& name : expected) {
        EXPECT_FALSE(NameOrderLess(name, name)) << name;
    }
    // SortByName takes a function that yields each element's name; it must agree with the
    // comparator above.
    std::vector<std::string> sorted(expected.rbegin(), expected.rend());
    SortByName(sorted, [](const std::string& name) -> const std::string& { return name; });
    EXPECT_EQ(sorted, expected);
}

TEST(ReadFolderEntries, ListsFoldersAndFilesInNameOrderFollowingLinks)
{
    const TempFolder tree;
    // The linked folder lives in a second tree so that its target does not appear in the listing
    // itself.
    const TempFolder outside;
    outside.MakeFolder("target");
    SetModified(outside.path() / "target", 1700000000);

    tree.WriteFile("b", "12");
    tree.WriteFile("B", "1");
    tree.WriteFile("a", "123");
    tree.WriteFile("_x");
    tree.MakeFolder("sub");
    // Set after the write, because writing the file would change its modification time again.
    SetModified(tree.path() / "a", 1600000000);
    ASSERT_EQ(::mkfifo((tree.path() / "pipe").c_str(), 0600), 0);
    fs::create_symlink(tree.path() / "nowhere", tree.path() / "gone");
    fs::create_directory_symlink(outside.path() / "target", tree.path() / "linked");
    fs::create_symlink(tree.path() / "a", tree.path() / "link-to-a");

    const std::vector<FolderEntry> entries = ReadFolderEntries(tree.path());

    struct Expected {
        std::string name;
        EntryKind kind;
    };
    // Nine entries were made but seven are expected: the FIFO and the dangling link are dropped.
    // Folders and files are mixed in one order, and "_x" follows "sub" because "_" sorts after the
    // folded "S".
    const std::vector<Expected> expected = {
        {"a", EntryKind::File},       {"B", EntryKind::File},   {"b", EntryKind::File},
        {"link-to-a", EntryKind::File}, {"linked", EntryKind::Folder}, {"sub", EntryKind::Folder},
        {"_x", EntryKind::File},
    };
    // Must stop the test on a mismatch, since the loop below indexes entries by the expected
    // count.
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].name) << i;
        EXPECT_EQ(entries[i].kind, expected[i].kind) << expected[i].name;
    }
    EXPECT_EQ(entries[0].size, 3u);
    EXPECT_EQ(entries[0].modified, 1600000000);
    EXPECT_EQ(entries[1].size, 1u);
    EXPECT_EQ(entries[2].size, 2u);
    // A link shows what it leads to.
    EXPECT_EQ(entries[3].size, 3u);
    EXPECT_EQ(entries[3].modified, 1600000000);
    // The same inode shows that the data comes from the target, not from the link.
    EXPECT_EQ(entries[3].inode, entries[0].inode);
    EXPECT_EQ(entries[4].modified, 1700000000);
}

TEST(ReadFolderEntries, GivesNothingForWhatCannotBeOpenedAsAFolder)
{
    const TempFolder tree;
    const fs::path file = tree.WriteFile("file.txt", "text");
    ASSERT_EQ(::mkfifo((tree.path() / "pipe").c_str(), 0600), 0);
    EXPECT_TRUE(ReadFolderEntries(tree.path() / "missing").empty());
    EXPECT_TRUE(ReadFolderEntries(file).empty());
    // No writer ever opens this FIFO, so an ordinary blocking open for reading would hang here
    // instead of failing.
    EXPECT_TRUE(ReadFolderEntries(tree.path() / "pipe").empty());
    tree.MakeFolder("empty");
    // An empty folder gives the same result as a missing one, so callers cannot tell them apart by
    // the list alone.
    EXPECT_TRUE(ReadFolderEntries(tree.path() / "empty").empty());
}

// Pages, the search and zips never show an upload's temporary, nor the recycled files' folder.
TEST(ReadFolderEntries, LeavesOutUploadTemporariesAndTheRecycledFilesFolder)
{
    const TempFolder tree;
    tree.WriteFile(".velmora-upload-0123456789abcdef.part", "half");
    tree.WriteFile(".velmora-upload-0123456789ABCDEF.part");  // not the form: shown
    tree.MakeFolder(".velmora-upload-fedcba9876543210.part");  // the form, even as a folder
    tree.MakeFolder("$RECYCLE.BIN");
    // Only the upper-case spelling is hidden. The test needs a file system that distinguishes
    // case, or both spellings would be one folder.
    tree.WriteFile("$Recycle.Bin/kept.txt");
    // Placed in a subfolder because the name is already taken by a folder at the top.
    tree.WriteFile("x/$RECYCLE.BIN");  // a file of that name is shown
    std::vector<std::string> names;
    for (const FolderEntry& entry : ReadFolderEntries(tree.path())) {
        names.push_back(entry.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"$Recycle.Bin", ".velmora-upload-0123456789ABCDEF.part", "x"}));
    EXPECT_EQ(ReadFolderEntries(tree.path() / "x").size(), 1u);
}

// The kind a request's target path has: links followed, a FIFO neither a file nor a folder.
TEST(LookAtPath, FollowsLinksAndTellsFilesFromFoldersFromTheRest)
{
    const TempFolder tree;
    tree.WriteFile("file.txt", "12345");
    tree.MakeFolder("folder");
    ASSERT_EQ(::mkfifo((tree.path() / "pipe").c_str(), 0600), 0);
    fs::create_symlink(tree.path() / "file.txt", tree.path() / "link");
    fs::create_symlink(tree.path() / "gone", tree.path() / "dangling");

    const auto file = LookAt(tree.path() / "file.txt");
    // The result is empty when nothing is found, so it is checked before its fields are read.
    ASSERT_TRUE(file);
    EXPECT_EQ(file->kind, NodeKind::File);
    EXPECT_EQ(file->size, 5U);
    const auto link = LookAt(tree.path() / "link");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->inode, file->inode);
    EXPECT_EQ(LookAt(tree.path() / "folder")->kind, NodeKind::Folder);
    EXPECT_EQ(LookAt(tree.path() / "pipe")->kind, NodeKind::Other);
    // A link whose target is gone gives no result, just like a path that does not exist.
    EXPECT_FALSE(LookAt(tree.path() / "dangling"));
    EXPECT_FALSE(LookAt(tree.path() / "missing"));
}

}  // namespace
