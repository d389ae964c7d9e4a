#include "platform/console.h"
#include "platform/key_bytes.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <iterator>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>

namespace {

// --- Console output ----------------------------------------------------------------------

std::mutex consoleMutex;

// Writes the whole text; a console that is gone (EPIPE, SIGPIPE being ignored) just loses it.
void WriteAll(int fd, const std::string& text)
{
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

void WriteToConsole(int fd, const std::string& text)
{
    std::lock_guard lock(consoleMutex);
    WriteAll(fd, text);
}

// --- Terminal mode -----------------------------------------------------------------------

// The saved terminal settings live at file scope because the crash handlers must reach them;
// one KeyboardInput exists at a time.
termios savedTerminal{};
std::atomic<bool> terminalChanged{false};

constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS};
struct sigaction previousCrashActions[std::size(kCrashSignals)];
bool crashHandlersInstalled = false;  // with the Ctrl+Z handler

// A process of a background job must not touch its terminal: changing the mode would stop
// it with SIGTTOU and reading with SIGTTIN. A terminal that is not ours to control is fine.
// Async-signal-safe.
bool InBackgroundOfTerminal() noexcept
{
    const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
    return foreground != -1 && foreground != ::getpgrp();
}

// Async-signal-safe: only terminal calls and a lock-free atomic. In the background the terminal
// belongs to whoever is in front now (a shell restores its own mode), so it is left alone.
void RestoreTerminal() noexcept
{
    if (terminalChanged.exchange(false) && !InBackgroundOfTerminal()) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    }
}

const struct sigaction& PreviousCrashAction(int signal)
{
    std::size_t i = 0;
    while (kCrashSignals[i] != signal) {
        ++i;
    }
    return previousCrashActions[i];
}

// Gives the terminal back, then lets the signal do what it would have done. A fault recurs by
// itself when the handler returns; a signal sent by a process or by abort() is raised again.
void RestoreTerminalThenCrash(int signal, siginfo_t* info, void*)
{
    RestoreTerminal();
    ::sigaction(signal, &PreviousCrashAction(signal), nullptr);
    if (info->si_code <= 0) {
        ::raise(signal);
    }
}

struct sigaction previousSuspendAction;

// Ctrl+Z: the shell gets its terminal back in the mode it gave it, then the process stops as
// it would have. The key reader sets the key mode again once the job is back in front.
void RestoreTerminalThenSuspend(int)
{
    const int savedErrno = errno;
    RestoreTerminal();
    struct sigaction ours{};
    struct sigaction stop{};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    ::sigaction(SIGTSTP, &stop, &ours);
    sigset_t suspend;
    sigemptyset(&suspend);
    sigaddset(&suspend, SIGTSTP);
    ::pthread_sigmask(SIG_UNBLOCK, &suspend, nullptr);
    ::raise(SIGTSTP);  // the process stops here until it is continued
    ::sigaction(SIGTSTP, &ours, nullptr);
    errno = savedErrno;
}

void InstallTerminalHandlers()
{
    if (crashHandlersInstalled) {
        return;
    }
    struct sigaction action{};
    action.sa_sigaction = RestoreTerminalThenCrash;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
        ::sigaction(kCrashSignals[i], &action, &previousCrashActions[i]);
    }
    struct sigaction suspend{};
    suspend.sa_handler = RestoreTerminalThenSuspend;
    suspend.sa_flags = SA_RESTART;
    sigemptyset(&suspend.sa_mask);
    ::sigaction(SIGTSTP, &suspend, &previousSuspendAction);
    crashHandlersInstalled = true;
}

void RemoveTerminalHandlers()
{
    if (!crashHandlersInstalled) {
        return;
    }
    for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
        ::sigaction(kCrashSignals[i], &previousCrashActions[i], nullptr);
    }
    ::sigaction(SIGTSTP, &previousSuspendAction, nullptr);
    crashHandlersInstalled = false;
}

void RestoreTerminalAtExit()
{
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(RestoreTerminal); });
}

// Keys without Enter and without echo; ISIG stays so that Ctrl+C still stops the server.
void SwitchToKeyMode()
{
    termios current{};
    if (::tcgetattr(STDIN_FILENO, &current) != 0) {
        return;
    }
    termios keys = current;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    savedTerminal = current;
    RestoreTerminalAtExit();
    InstallTerminalHandlers();
    // Marked before the change, so that a Ctrl+Z arriving in between still restores the mode.
    terminalChanged = true;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &keys) != 0) {
        terminalChanged = false;
    }
}

// A job started with "&" and brought back with fg, or continued after Ctrl+Z, is in front
// again with the terminal in the shell's line mode.
void KeepKeyModeInFront()
{
    if (!terminalChanged) {
        SwitchToKeyMode();
    }
}

// --- Key input -----------------------------------------------------------------------------

constexpr std::chrono::milliseconds kPollInterval{100};
InputByte ReadByteWithin(std::chrono::milliseconds timeout)
{
    pollfd descriptor{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&descriptor, 1, static_cast<int>(timeout.count()));
    if (ready == 0 || (ready < 0 && errno == EINTR)) {
        return {};
    }
    if (ready < 0 || (descriptor.revents & POLLNVAL) != 0) {
        return {Input::End};
    }
    unsigned char byte = 0;
    const ssize_t count = ::read(STDIN_FILENO, &byte, 1);
    if (count == 1) {
        return {Input::Byte, byte};
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
        return {};
    }
    return {Input::End};  // end of file, a closed descriptor, a terminal that hung up
}

bool StdinIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

}  // namespace

void ConsoleLine(const std::string& line)
{
    WriteToConsole(STDOUT_FILENO, line + "\n");
}

void ConsoleError(const std::string& line)
{
    WriteToConsole(STDERR_FILENO, line + "\n");
}

void PlaceConsoleWindow()
{
    if (::isatty(STDOUT_FILENO) == 1) {
        // xterm window operations: move to 10,10, then size to 300 high and 500 wide (pixels).
        WriteToConsole(STDOUT_FILENO, "\x1b[3;10;10t\x1b[4;300;500t");
    }
}

KeyboardInput::KeyboardInput()
{
    if (StdinIsTerminal() && !InBackgroundOfTerminal()) {
        SwitchToKeyMode();
    }
}

KeyboardInput::~KeyboardInput()
{
    RestoreTerminal();
    RemoveTerminalHandlers();
}

Key KeyboardInput::Read(const StopFlag& stop)
{
    const bool terminal = StdinIsTerminal();
    for (;;) {
        if (stop.IsSet()) {
            return Key::Stopped;
        }
        if (terminal && InBackgroundOfTerminal()) {
            stop.WaitFor(kPollInterval);
            continue;
        }
        if (terminal) {
            KeepKeyModeInFront();
        }
        const InputByte input = ReadByteWithin(kPollInterval);
        if (input.kind == Input::End) {
            return Key::EndOfInput;
        }
        if (input.kind == Input::Byte) {
            return KeyForByte(input.byte, ReadByteWithin);
        }
    }
}
