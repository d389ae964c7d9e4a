// The choice between a program's own folder and the user's folders, on Linux.
#include "common/platform/linux/program_folder_linux.h"

#include <filesystem>
#include <system_error>

#include <unistd.h>

bool KeepsFilesInProgramFolder(const std::string& programFolder, bool writable)
{
    // The slash in the prefix keeps a sibling such as "/usrlocal" from counting as below /usr.
    const bool underUsr = programFolder == "/usr" || programFolder.starts_with("/usr/");
    return writable && !underUsr;
}

std::string ProgramFolderForOwnFiles()
{
    std::error_code error;
    // The kernel's link to the running executable, so the answer depends neither on the current
    // folder nor on how the program was called.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return "";
    }
    const std::string folder = executable.parent_path().string();
    return KeepsFilesInProgramFolder(folder, ::access(folder.c_str(), W_OK) == 0) ? folder : "";
}
