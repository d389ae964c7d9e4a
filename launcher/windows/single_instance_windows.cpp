#include "launcher/windows/single_instance_windows.h"

namespace {

// The mutex and the window message share the name. The mutex's name has no "Global\" prefix,
// so it lives in the session's namespace: each user desktop has a launcher of its own.
constexpr wchar_t kInstanceName[] = L"Zadadozovaduv";

}  // namespace

SingleInstance::SingleInstance()
{
    mutex_.reset(::CreateMutexW(nullptr, FALSE, kInstanceName));
    // Read at once: the next call may change the last error.
    first_ = mutex_ && ::GetLastError() != ERROR_ALREADY_EXISTS;
    message_ = ::RegisterWindowMessageW(kInstanceName);
}

void SingleInstance::AskFirstToComeForward() const
{
    if (message_ == 0) {
        return;
    }
    // Windows lets only the foreground process hand the foreground on; the later launcher was
    // just started by the user, so it holds it.
    ::AllowSetForegroundWindow(ASFW_ANY);
    ::PostMessageW(HWND_BROADCAST, message_, 0, 0);
}

void BringWindowToFront(HWND window)
{
    if (::IsIconic(window)) {
        ::ShowWindow(window, SW_RESTORE);
    } else {
        ::ShowWindow(window, SW_SHOW);
    }
    ::SetForegroundWindow(window);
}
