/*
 * Checks on a real temporary folder how uploaded files and folders come into being. A new file is
 * created through an open folder handle, filled, and then either given its final name or
 * discarded; the parameterised tests take both ways of creating it through the same steps. The
 * remaining tests cover opening folders that may have to be made, the list of levels made on the
 * way, and taking those levels back.
 */
#include "platform/files.h"
#include "server_process.h"
#include "upload/new_file.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using namespace velmora::test;

// Counts one level only, but hidden names too, so a temporary file left behind shows up in the
// number.
std::size_t EntryCount(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Both kinds of new file: unnamed where the file system allows, and the one with a temporary
// name that file systems without unnamed files get.
struct NewFileKind {
    const char* name;
    NewFile (*create)(const FolderHandle& folder);
};

// GoogleTest finds this function by its name and uses it to print the parameter in its messages.
void PrintTo(const NewFileKind& kind, std::ostream* out)
{
    *out << kind.name;
}

class NewFileTest : public ::testing::TestWithParam<NewFileKind> {
protected:
    NewFile Create() const { return GetParam().create(folder); }

    // Declared before folder, whose initialiser opens this path.
    TempFolder temp;
    FolderHandle folder = OpenFolder(temp.path());
};

TEST_P(NewFileTest, IsInvisibleUntilNamedAndThenWhole)
{
    NewFile file = Create();
    WriteAll(file.file, "whole content");
    EXPECT_FALSE(fs::exists(temp.path() / "a.txt"));
    ASSERT_TRUE(NameNewFile(folder, file, "a.txt"));
    EXPECT_EQ(ReadFileText(temp.path() / "a.txt"), "whole content");
    EXPECT_EQ(EntryCount(temp.path()), 1u);  // no temporary name left beside it
}

TEST_P(NewFileTest, NeverReplacesAnExistingEntry)
{
    temp.WriteFile("file.txt", "old");
    temp.MakeFolder("folder.txt");
    // The link's target doesn't exist, so fs::exists calls the name free although an entry holds
    // it. Naming has to fail, and must not create "nowhere" through the link.
    fs::create_symlink(temp.path() / "nowhere", temp.path() / "dangling.txt");
    for (const std::string name : {"file.txt", "folder.txt", "dangling.txt"}) {
        NewFile file = Create();
        WriteAll(file.file, "new");
        EXPECT_FALSE(NameNewFile(folder, file, name)) << name;
        // A failed naming leaves the new file with the caller. Without the discard a file with a
        // temporary name would remain and raise the count above three.
        DiscardNewFile(folder, file);
    }
    EXPECT_EQ(ReadFileText(temp.path() / "file.txt"), "old");
    EXPECT_FALSE(fs::exists(temp.path() / "nowhere"));
    EXPECT_EQ(EntryCount(temp.path()), 3u);
}

TEST_P(NewFileTest, DiscardedFileLeavesNothing)
{
    {
        NewFile file = Create();
        WriteAll(file.file, "half");
        DiscardNewFile(folder, file);
    }
    EXPECT_EQ(EntryCount(temp.path()), 0u);
}

INSTANTIATE_TEST_SUITE_P(UnnamedAndFallback, NewFileTest,
                         ::testing::Values(NewFileKind{"UnnamedWhereAllowed", &CreateNewFile},
                                           NewFileKind{"Named", &CreateNamedNewFile}),
                         [](const ::testing::TestParamInfo<NewFileKind>& info) { return info.param.name; });

TEST(OpenSubfolderCreating, CreatesMissingFoldersButNeverFollowsALink)
{
    TempFolder temp;
    TempFolder outside;
    const FolderHandle folder = OpenFolder(temp.path());
    EXPECT_TRUE(OpenSubfolderCreating(folder, "new"));
    EXPECT_TRUE(fs::is_directory(temp.path() / "new"));
    fs::create_directory_symlink(outside.path(), temp.path() / "link");
    // The link leads to a real folder, so the refusal is due to the link itself.
    EXPECT_THROW(OpenSubfolderCreating(folder, "link"), std::system_error);
    temp.WriteFile("file");
    EXPECT_THROW(OpenSubfolderCreating(folder, "file"), std::system_error);
}

TEST(OpenFolderCreating, RecordsTheLevelsItMadeWhichRemoveEmptyFolderTakesBackWhileEmpty)
{
    TempFolder temp;
    TempFolder outside;
    temp.MakeFolder("there");
    std::vector<CreatedFolder> created;
    // "there" exists already, so only a and b are made and recorded, outermost first.
    EXPECT_TRUE(OpenFolderCreating((temp.path() / "there/a/b").string(), &created));
    EXPECT_TRUE(OpenSubfolderCreating(OpenFolder(temp.path() / "there/a"), "c", &created));
    EXPECT_TRUE(OpenSubfolderCreating(OpenFolder(temp.path() / "there"), "a", &created));  // exists: not made
    std::vector<std::string> names;
    for (const CreatedFolder& folder : created) {
        names.push_back(folder.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));

    temp.WriteFile("there/a/c/kept.txt");
    // Goes backwards so that inner folders come before those holding them. Here c holds kept.txt
    // and stays, b is empty and goes, and a stays because c is still in it.
    for (auto folder = created.rbegin(); folder != created.rend(); ++folder) {
        RemoveEmptyFolder(folder->parent, folder->name);
    }
    EXPECT_FALSE(fs::exists(temp.path() / "there/a/b"));
    EXPECT_TRUE(fs::exists(temp.path() / "there/a/c/kept.txt"));

    // A link or a file of the name is left alone, and so is an empty folder behind a link.
    const FolderHandle there = OpenFolder(temp.path() / "there");
    fs::create_directory_symlink(outside.path(), temp.path() / "there/link");
    temp.WriteFile("there/file");
    RemoveEmptyFolder(there, "link");
    RemoveEmptyFolder(there, "file");
    EXPECT_TRUE(fs::is_symlink(temp.path() / "there/link"));
    EXPECT_TRUE(fs::exists(temp.path() / "there/file"));
    EXPECT_TRUE(fs::exists(outside.path()));
}

}  // namespace
