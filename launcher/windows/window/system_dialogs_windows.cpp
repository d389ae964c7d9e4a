/*
 * Shows message boxes and the folder picker and hands addresses to the shell, turning UTF-8 into
 * the wide strings Windows takes. The calls share no state, and each passes owner on as the parent
 * window. PickFolder also converts back to UTF-8, and any failed step on its way to a path ends in
 * an empty optional.
 */
#include "launcher/windows/window/system_dialogs_windows.h"

#include "launcher/windows/window/window_owners_windows.h"

#include "common/platform/windows/wide_text.h"

#include <shellapi.h>
#include <shobjidl.h>

namespace {

UINT BoxIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information:
        return MB_ICONINFORMATION;
    case MessageIcon::Warning:
        return MB_ICONWARNING;
    case MessageIcon::Error:
        return MB_ICONERROR;
    case MessageIcon::None:
        break;
    }
    return 0;
}

// Frees a string that COM allocated for the caller. Copying is off because two copies would free
// the same memory; an unset text is fine, as CoTaskMemFree ignores null.
struct TaskMemory {
    wchar_t* text = nullptr;
    TaskMemory() = default;
    TaskMemory(const TaskMemory&) = delete;
    TaskMemory& operator=(const TaskMemory&) = delete;
    ~TaskMemory() { CoTaskMemFree(text); }
};

}  // namespace

void ShowMessage(HWND owner, MessageIcon icon, const std::string& caption, const std::string& text)
{
    MessageBoxW(owner, WideFromUtf8Lossy(text).c_str(), WideFromUtf8Lossy(caption).c_str(), MB_OK | BoxIcon(icon));
}

bool AskOkCancel(HWND owner, const std::string& caption, const std::string& text)
{
    // Closing the box, or failing to open it, gives something other than IDOK and so counts as
    // Cancel.
    return MessageBoxW(owner, WideFromUtf8Lossy(text).c_str(), WideFromUtf8Lossy(caption).c_str(),
                       MB_OKCANCEL | MB_ICONWARNING)
        == IDOK;
}

std::optional<std::string> PickFolder(HWND owner, const std::string& title)
{
    ComRef<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                dialog.ReceiveVoid()))) {
        return std::nullopt;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // Added to the options just read, because SetOptions replaces the whole set.
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(WideFromUtf8Lossy(title).c_str());
    ComRef<IShellItem> chosen;
    TaskMemory path;
    // Show reports cancelling as a failure, so the later calls run only after a choice was made.
    if (FAILED(dialog->Show(owner)) || FAILED(dialog->GetResult(chosen.Receive()))
        || FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path.text)) || path.text == nullptr) {
        return std::nullopt;
    }
    return Utf8FromWideLossy(path.text);
}

void OpenAddress(HWND owner, const std::string& address)
{
    ShellExecuteW(owner, L"open", WideFromUtf8Lossy(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
