/*
 * Closes folders, files and sockets with the same call, since each is a descriptor on Linux.
 */
#include "common/platform/unique_handle.h"

#include <unistd.h>

void FolderKind::Close(std::intptr_t native) noexcept
{
    ::close(static_cast<int>(native));
}

void FileKind::Close(std::intptr_t native) noexcept
{
    ::close(static_cast<int>(native));
}

void SocketKind::Close(std::intptr_t native) noexcept
{
    ::close(static_cast<int>(native));
}
