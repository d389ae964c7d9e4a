/*
 * Folders and files are closed with CloseHandle, but a socket needs Winsock's closesocket, so the
 * kinds must not be mixed.
 */
#include "common/platform/unique_handle.h"

#include <winsock2.h>
#include <windows.h>

void FolderKind::Close(std::intptr_t native) noexcept
{
    ::CloseHandle(reinterpret_cast<HANDLE>(native));
}

void FileKind::Close(std::intptr_t native) noexcept
{
    ::CloseHandle(reinterpret_cast<HANDLE>(native));
}

void SocketKind::Close(std::intptr_t native) noexcept
{
    ::closesocket(static_cast<SOCKET>(native));
}
