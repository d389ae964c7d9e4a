/*
 * Writes and deletes the registry keys behind the launcher's folder context menu for the current
 * user. Both public functions walk the same table of keys and go on after a failure, so one key
 * that fails does not keep the other from being handled. Failures gather as lines in *error, and
 * the result is simply whether that text stayed empty, so error must point to a string.
 */
#include "launcher/windows/context_menu_windows.h"

#include "launcher/windows/system_windows.h"

#include "common/platform/windows/system_message.h"
#include "common/platform/windows/wide_text.h"

#include <optional>

namespace {

struct MenuKey {
    const wchar_t* path;  // below HKEY_CURRENT_USER
    // The placeholder goes in bare; WriteEntry puts the quotes around it.
    const wchar_t* folderArgument;
};

// The shell hands the clicked folder as %1 and the folder clicked inside as %V.
constexpr MenuKey kMenuKeys[] = {
    {L"Software\\Classes\\Directory\\shell\\velmora", L"%1"},
    {L"Software\\Classes\\Directory\\Background\\shell\\velmora", L"%V"},
};

std::string Shown(const wchar_t* path)
{
    return "HKEY_CURRENT_USER\\" + Utf8FromWideLossy(path);
}

void AddFailure(std::string* error, const std::string& what, LSTATUS status)
{
    // The line break goes between failures only: one failure gives one line without a trailing
    // break.
    if (!error->empty()) {
        error->append("\n");
    }
    error->append(what + ": " + SystemMessage(static_cast<DWORD>(status)));
}

LSTATUS SetText(HKEY key, const wchar_t* name, const std::wstring& value)
{
    // The size counts bytes and includes the ending NUL: "ab" gives (2 + 1) * 2 = 6.
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
}

LSTATUS CreateKey(HKEY parent, const wchar_t* path, OwnedKey* key)
{
    HKEY created = nullptr;
    // An existing key is opened instead, so writing the entries again updates them.
    const LSTATUS status = ::RegCreateKeyExW(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                                             &created, nullptr);
    key->reset(status == ERROR_SUCCESS ? created : nullptr);
    return status;
}

// The first failing step of writing one entry, ERROR_SUCCESS when all went through.
LSTATUS WriteEntry(const MenuKey& entry, const std::wstring& verb, const std::wstring& quotedLauncher)
{
    OwnedKey key;
    LSTATUS status = CreateKey(HKEY_CURRENT_USER, entry.path, &key);
    if (status == ERROR_SUCCESS) {
        status = SetText(key.get(), L"MUIVerb", verb);
    }
    if (status == ERROR_SUCCESS) {
        status = SetText(key.get(), L"Icon", quotedLauncher);
    }
    OwnedKey command;
    if (status == ERROR_SUCCESS) {
        // The KEY_SET_VALUE handle is enough here: Windows checks the creation of a subkey against
        // the parent key's security, not against the rights of its handle.
        status = CreateKey(key.get(), L"command", &command);
    }
    if (status == ERROR_SUCCESS) {
        // The quotes keep a path with blanks one argument: "C:\My Apps\velmora.exe" "%1".
        const std::wstring line = quotedLauncher + L" \"" + entry.folderArgument + L"\"";
        status = SetText(command.get(), nullptr, line);
    }
    return status;
}

}  // namespace

bool WriteFolderMenuEntries(const std::string& verb, const std::string& launcherPath, std::string* error)
{
    error->clear();
    const std::optional<std::wstring> wideVerb = WideFromUtf8(verb);
    const std::optional<std::wstring> launcher = WideFromUtf8(launcherPath);
    if (!wideVerb || !launcher) {
        *error = "the menu text or the launcher's path is not valid UTF-8";
        return false;
    }
    const std::wstring quotedLauncher = L"\"" + *launcher + L"\"";
    for (const MenuKey& entry : kMenuKeys) {
        const LSTATUS status = WriteEntry(entry, *wideVerb, quotedLauncher);
        if (status != ERROR_SUCCESS) {
            AddFailure(error, Shown(entry.path), status);
        }
    }
    return error->empty();
}

bool RemoveFolderMenuEntries(std::string* error)
{
    error->clear();
    for (const MenuKey& entry : kMenuKeys) {
        // With a subkey named, the key itself goes too, not only what is below it.
        const LSTATUS status = ::RegDeleteTreeW(HKEY_CURRENT_USER, entry.path);
        // An entry that was never written counts as removed.
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
            AddFailure(error, Shown(entry.path), status);
        }
    }
    return error->empty();
}
