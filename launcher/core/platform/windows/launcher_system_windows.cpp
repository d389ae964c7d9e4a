#include "launcher/core/platform/launcher_system.h"

#include "common/platform/unique_handle.h"
#include "common/platform/windows/wide_text.h"

#include <windows.h>
#include <shlobj.h>

#include <memory>

namespace {

// The launcher's folder, ending in "\"; empty when it cannot be told.
std::wstring ExecutableFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t separator = path.rfind(L'\\');
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

// Whether a file can be created in folder, tried with one that is gone again when closed: the
// read-only attribute of a folder says nothing about its permissions.
bool IsWritableFolder(const std::wstring& folder)
{
    const std::wstring probe = folder + L"velmora-probe-" + std::to_wstring(::GetCurrentProcessId()) + L".tmp";
    const FileHandle file(reinterpret_cast<std::intptr_t>(
        ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr)));
    return file || ::GetLastError() == ERROR_FILE_EXISTS;
}

// The user's roaming application data folder (%APPDATA%), without a trailing "\".
std::wstring RoamingAppDataFolder()
{
    wchar_t* path = nullptr;
    const HRESULT found = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path);
    // The caller frees the path, also when the call fails.
    const std::unique_ptr<wchar_t, decltype(&::CoTaskMemFree)> pathMemory(path, &::CoTaskMemFree);
    std::wstring folder;
    if (SUCCEEDED(found)) {
        folder = path;
    }
    if (folder.empty()) {
        wchar_t value[MAX_PATH];
        const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", value, MAX_PATH);
        if (length > 0 && length < MAX_PATH) {
            folder.assign(value, length);
        }
    }
    while (!folder.empty() && folder.back() == L'\\') {
        folder.pop_back();
    }
    return folder;
}

}  // namespace

// Windows has no privileged ports.
std::string DefaultPortText()
{
    return "80";
}

std::string ConfigFilePath()
{
    const std::wstring launcherFolder = ExecutableFolder();
    if (!launcherFolder.empty() && IsWritableFolder(launcherFolder)) {
        return Utf8FromWideLossy(launcherFolder + L"config.ini");
    }
    return Utf8FromWideLossy(RoamingAppDataFolder() + L"\\Velmora\\config.ini");
}
