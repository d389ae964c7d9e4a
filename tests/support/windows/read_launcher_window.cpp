// Prints what the launcher's window shows, for the tests that drive it from outside: the address
// box on the first line and the status bar's status panel on the second, as UTF-8.
// Exit code 1 when no launcher window is there.

#include "launcher_window_windows.h"
#include "window_layout.h"
#include "platform/windows/wide_text.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>

namespace {

HWND ControlOf(HWND window, Control control)
{
    return GetDlgItem(window, kFirstLauncherControlId + static_cast<int>(control));
}

std::wstring BoxText(HWND box)
{
    wchar_t text[1024] = {};
    SendMessageW(box, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text));
    return text;
}

// The status bar's text lives in the launcher's process: it is copied into a buffer there and
// read back.
std::wstring PanelText(HWND bar, int panel)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(bar, &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (process == nullptr) {
        return {};
    }
    wchar_t text[1024] = {};
    void* remote = VirtualAllocEx(process, nullptr, sizeof(text), MEM_COMMIT, PAGE_READWRITE);
    if (remote != nullptr) {
        const auto length = LOWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, panel, 0));
        if (length < std::size(text)) {
            SendMessageW(bar, SB_GETTEXTW, panel, reinterpret_cast<LPARAM>(remote));
            ReadProcessMemory(process, remote, text, sizeof(text) - sizeof(wchar_t), nullptr);
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return text;
}

}  // namespace

int wmain()
{
    HWND window = FindWindowW(kLauncherWindowClass, nullptr);
    if (window == nullptr) {
        return 1;
    }
    const std::string address = Utf8FromWideLossy(BoxText(ControlOf(window, Control::Address)));
    const std::string status = Utf8FromWideLossy(PanelText(ControlOf(window, Control::StatusBar), 1));
    std::printf("%s\n%s\n", address.c_str(), status.c_str());
    return 0;
}
