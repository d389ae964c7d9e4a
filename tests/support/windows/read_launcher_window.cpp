// Prints what the launcher's window shows, for the tests that drive it from outside: the address
// box on the first line and the status bar's status panel on the second, as UTF-8.
// With --message-box, the text of the message box titled "Velmora" instead.
// Exit code 1 when no such window is there.

#include "launcher/windows/window/launcher_window_windows.h"
#include "launcher/windows/window/window_layout.h"
#include "common/platform/windows/wide_text.h"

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

// A message box shows its text in a static control beside the one that holds its icon.
BOOL CALLBACK PrintStaticText(HWND child, LPARAM)
{
    wchar_t type[16] = {};
    GetClassNameW(child, type, static_cast<int>(std::size(type)));
    const std::wstring text = BoxText(child);
    if (_wcsicmp(type, L"Static") == 0 && !text.empty()) {
        std::printf("%s\n", Utf8FromWideLossy(text).c_str());
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc > 1 && std::wstring(argv[1]) == L"--message-box") {
        HWND box = FindWindowW(L"#32770", L"Velmora");
        if (box == nullptr) {
            return 1;
        }
        EnumChildWindows(box, PrintStaticText, 0);
        return 0;
    }
    HWND window = FindWindowW(kLauncherWindowClass, nullptr);
    if (window == nullptr) {
        return 1;
    }
    const std::string address = Utf8FromWideLossy(BoxText(ControlOf(window, Control::Address)));
    const std::string status = Utf8FromWideLossy(PanelText(ControlOf(window, Control::StatusBar), 1));
    std::printf("%s\n%s\n", address.c_str(), status.c_str());
    return 0;
}
