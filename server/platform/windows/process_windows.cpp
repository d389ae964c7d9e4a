// The command line, stop requests and limits on Windows.
#include "common/command_line_split.h"
#include "common/platform/windows/wide_text.h"
#include "platform/process.h"

#include <windows.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Windows ends the process as soon as the handler of a close, logoff or shutdown returns, and
// ends it anyway after about 5 s: the handler holds it for the shutdown steps within that.
constexpr DWORD kShutdownWaitMs = 4500;

// File answers reach the HTTP library as C runtime descriptors, and msvcrt has 2048 of them
// (the UCRT 8192); handles and sockets themselves have no limit worth counting.
#ifdef _UCRT
constexpr std::size_t kCrtDescriptors = 8192;
#else
constexpr std::size_t kCrtDescriptors = 2048;
#endif

// Set by RequestStop. Named, so that another process (the launcher) can ask for the stop that
// Esc makes instead of ending the process.
HANDLE stopEvent = nullptr;
// Set once main has returned, its shutdown steps done.
HANDLE shutdownDone = nullptr;

std::wstring StopEventName()
{
    return L"Local\\VelmoraStop-" + std::to_wstring(::GetCurrentProcessId());
}

HANDLE CreateStopEvent()
{
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, StopEventName().c_str());
    if (event != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        // Still held open by someone since an ended process of the same id: a setting left
        // in it was not meant for this one.
        ::ResetEvent(event);
    }
    if (event == nullptr) {
        // Esc and Ctrl+C still stop the server; only the request from outside is lost.
        event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    return event;
}

void MarkShutdownDone()
{
    ::SetEvent(shutdownDone);
}

BOOL WINAPI OnConsoleControl(DWORD type)
{
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        RequestStop();
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        RequestStop();
        ::WaitForSingleObject(shutdownDone, kShutdownWaitMs);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

std::vector<std::string> CommandLineArguments(int, char**)
{
    // The runtime's argv is in the ANSI code page: names outside it would arrive as "?".
    std::vector<std::string> arguments = SplitCommandLine(Utf8FromWideLossy(::GetCommandLineW()));
    if (!arguments.empty()) {
        arguments.erase(arguments.begin());  // the program name
    }
    return arguments;
}

void InstallStopSignals()
{
    stopEvent = CreateStopEvent();
    shutdownDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (stopEvent == nullptr || shutdownDone == nullptr) {
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "CreateEvent");
    }
    // Registered first, so it runs after every later exit step: main's shutdown is over by then.
    std::atexit(MarkShutdownDone);
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void RequestStop()
{
    ::SetEvent(stopEvent);
}

void WaitForStopRequest()
{
    ::WaitForSingleObject(stopEvent, INFINITE);
}

std::size_t RaiseDescriptorLimit()
{
    return kCrtDescriptors;
}

// Windows has no privileged ports: the web's own port, which addresses show without ":port".
int DefaultServerPort()
{
    return 80;
}
