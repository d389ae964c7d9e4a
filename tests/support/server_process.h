#pragma once

#include "temp_folder.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

namespace fs = std::filesystem;

// Whether the tests run against the Windows program under wine: the environment variable
// VELMORA_TEST_WINDOWS_SERVER names its velmoraconsole.exe.
bool WindowsServerMode();
// A Linux path in the form wine gives programs: drive Z: is "/", separators are "\".
std::string WindowsPath(const fs::path& path);
// A path as the server under test is given it and prints it: Windows form in Windows mode.
std::string ServerPath(const fs::path& path);

// What a Windows program cannot be tested for under wine (other users, signals, /proc, a
// pseudo-terminal, Linux file systems), and what only Windows refuses.
#define SKIP_ON_WINDOWS_SERVER(why) \
    if (::velmora::test::WindowsServerMode()) GTEST_SKIP() << "not on the Windows program: " << (why)
#define SKIP_UNLESS_WINDOWS_SERVER() \
    if (!::velmora::test::WindowsServerMode()) GTEST_SKIP() << "Windows program only (VELMORA_TEST_WINDOWS_SERVER)"

struct ServerOptions {
    // Arguments after the program name. "port=" is added with a free port unless one is given.
    std::vector<std::string> args;
    // Environment of the server: LANG=C.UTF-8, a private XDG_RUNTIME_DIR and XDG_STATE_HOME
    // below it unless given here; an empty value removes the variable.
    std::map<std::string, std::string> env;
    // Standard input and output on a pseudo-terminal instead of pipes.
    bool terminal = false;
    // Run as this user (through setpriv), e.g. "nobody".
    std::optional<std::string> user;
    // Whether that user may write the binary's folder (where the log goes when it can).
    bool userOwnsBinaryFolder = true;
    // A program that starts the server, given the binary and its arguments after its own,
    // such as a shell running it as a job.
    std::vector<std::string> launcher;
    // Working folder of the server; the binary's folder when empty.
    fs::path workingFolder;
    // Wait until the port accepts connections.
    bool waitUntilListening = true;
    // Windows mode: the arguments as one command line that reaches the server unchanged (quotes
    // and all), through cmd and a batch file; wine would re-quote separate arguments.
    std::optional<std::string> windowsCommandLine;
};

// Options that publish folder, with further arguments.
ServerOptions Publishing(const fs::path& folder, std::vector<std::string> moreArgs = {});

// The real velmoraconsole binary, started on 127.0.0.1 from its own folder (so that its log
// files are its own), with pipes (or a terminal) for standard input and output. In Windows mode
// the copied .exe runs under wine, its process being the child, with its own temporary folder.
class ServerProcess {
public:
    explicit ServerProcess(ServerOptions options = {});
    ~ServerProcess();  // kills the process if it still runs
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    std::uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }
    // The folder the binary runs from: the log files are here.
    const fs::path& binaryFolder() const { return binaryFolder_.path(); }
    fs::path logFile() const { return binaryFolder() / "log.txt"; }
    // The private runtime folder given as XDG_RUNTIME_DIR (in Windows mode: as the temporary folder).
    const fs::path& runtimeFolder() const { return runtimeFolder_.path(); }
    // Where the server keeps its session records and unfinished uploads.
    fs::path workFolder() const;

    // Sends bytes to the server's standard input (or terminal).
    void Type(const std::string& bytes);
    // Closes the server's standard input: it reads the end of its input.
    void CloseInput();
    // Everything the server printed so far (standard output and error together).
    std::string Output();
    // Waits until the output contains text; false on time-out.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // Waits until log.txt contains text; false on time-out.
    bool WaitForLog(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(15));

    // Ends the server from outside as the system would (SIGTERM; on Windows the named stop event)
    // and waits for the end; returns the exit code.
    int Stop();
    // Sends a signal and waits for the end; returns the exit code (128 + signal if killed).
    int Signal(int signal, std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // Waits for the process to end by itself; nullopt on time-out.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(15));
    bool Running();

    // Windows mode: sets the server's named stop event, as the launcher does to end it; returns
    // the exit code of the helper (0: set, 2: no such process, 3: the process has no event).
    int SetStopEvent();

    // Number of open file descriptors of the process (from /proc).
    int OpenDescriptorCount() const;
    // Number of threads of the process (from /proc).
    int ThreadCount() const;
    // A value in kB from /proc/<pid>/status, such as "VmHWM" (the peak resident memory).
    std::uint64_t StatusKb(const std::string& field) const;

private:
    void Start(ServerOptions options);
    void Drain(std::chrono::milliseconds wait);

    TempFolder binaryFolder_;
    TempFolder runtimeFolder_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string captured_;
    std::optional<int> exitCode_;
    bool throughCommandInterpreter_ = false;
};

// Runs a Windows helper program under wine and waits for it; returns its exit code.
int RunUnderWine(const std::vector<std::string>& command);
// The stop-event helper: tests/support/windows/set_stop_event.cpp, cross-built.
fs::path SetStopEventProgram();

// A port on 127.0.0.1 that nothing listens on right now.
std::uint16_t FreePort();

}  // namespace velmora::test
