// The private folder as the server's start-up takes it: a folder it may not use ends the start.
#include "platform/files.h"

#include "common/private_folder.h"
#include "platform/startup_error.h"

std::string PreparePrivateFolder()
{
    std::string error;
    std::string folder = PreparePrivateFolder(&error);
    if (folder.empty()) {
        throw StartupError(error);
    }
    return folder;
}
