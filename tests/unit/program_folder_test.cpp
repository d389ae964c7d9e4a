#include "common/platform/linux/program_folder_linux.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Only a writable folder outside /usr keeps the program's own files; /usr is the package
// manager's, even for root, who may write there.
TEST(ProgramFolder, KeepsFilesOnlyWhenWritableAndOutsideUsr)
{
    struct Case {
        std::string folder;
        bool writable;
        bool keeps;
    };
    const Case cases[] = {
        {"/home/anna/velmora/build/server", true, true},
        {"/home/anna/velmora/build/server", false, false},
        {"/opt/velmora", true, true},
        {"/usr/bin", true, false},
        {"/usr/bin", false, false},
        {"/usr/local/bin", true, false},
        {"/usr", true, false},
        {"/usrlocal/bin", true, true},
        {"/srv/usr/bin", true, true},
        {"/", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeepsFilesInProgramFolder(c.folder, c.writable), c.keeps)
            << c.folder << (c.writable ? " (writable)" : " (not writable)");
    }
}

// The tests run from a writable build folder outside /usr: the folder named is the one that
// holds this program.
TEST(ProgramFolder, TheTestProgramKeepsFilesBesideItself)
{
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string folder = ProgramFolderForOwnFiles();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '/');
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(folder) / self.filename(), self)) << folder;
}

}  // namespace
