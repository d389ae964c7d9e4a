// The private folder on Windows: "velmora" in the user's temporary folder, which Windows keeps
// per user; refused when either is a reparse point (a link or a junction), which could lead
// somewhere others can read or plant files.
#include "common/private_folder.h"

#include "common/platform/unique_handle.h"
#include "common/platform/windows/system_message.h"
#include "common/platform/windows/wide_text.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Opens the folder itself, never what a reparse point leads to, and tells whether it is a
// plain folder; the attributes come from the open handle, so nothing can swap it in between.
bool IsPlainFolder(const std::wstring& path, DWORD* error)
{
    const FolderHandle folder(reinterpret_cast<std::intptr_t>(
        ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)));
    if (!folder) {
        *error = ::GetLastError();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(reinterpret_cast<HANDLE>(folder.get()), &info) != 0;
    *error = known ? ERROR_SUCCESS : ::GetLastError();
    return known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
        && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

std::string Refusal(const char* what, const std::wstring& path, DWORD error)
{
    if (error != ERROR_SUCCESS) {
        return std::string("cannot use the ") + what + " " + Utf8FromWideLossy(path) + ": " + SystemMessage(error);
    }
    return std::string("refusing the ") + what + " " + Utf8FromWideLossy(path) + ": it is not a plain folder";
}

}  // namespace

std::string PreparePrivateFolder(std::string* error)
{
    std::wstring temp(MAX_PATH + 1, L'\0');
    DWORD length = ::GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    if (length == 0 || length >= temp.size()) {
        *error = "cannot find the temporary folder: " + SystemMessage(::GetLastError());
        return "";
    }
    // Without its final "\", which would look through a link; a drive's root keeps it ("C:" is
    // the current folder of that drive).
    if (length > 1 && temp[length - 2] != L':') {
        --length;
    }
    temp.resize(length);
    DWORD code = ERROR_SUCCESS;
    if (!IsPlainFolder(temp, &code)) {
        *error = Refusal("temporary folder", temp, code);
        return "";
    }
    const std::wstring folder = (temp.back() == L'\\' ? temp : temp + L'\\') + L"velmora";
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        *error = "cannot create the private folder " + Utf8FromWideLossy(folder) + ": "
            + SystemMessage(::GetLastError());
        return "";
    }
    if (!IsPlainFolder(folder, &code)) {
        *error = Refusal("private folder", folder, code);
        return "";
    }
    return Utf8FromWideLossy(folder) + "\\";
}
