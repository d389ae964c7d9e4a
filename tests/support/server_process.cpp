/*
 * Runs the server under test as a child process and lets a test type to it, read its output,
 * signal it and look at it through /proc. Start puts the program into the binary folder, settles
 * port, arguments, environment and streams, forks, and on request waits until the port answers.
 * Running collects the exit code once and keeps it, and the waiting and stopping methods rest on
 * that. Output gathers in captured_, which only grows. In Windows mode the program runs under wine
 * and Stop uses an event in place of SIGTERM.
 */
#include "server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace velmora::test {

namespace {

using Clock = std::chrono::steady_clock;

// Reads errno, so call it straight after the call that failed.
[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// An interrupted write is tried again; any other error ends the writing without a report, so a
// caller cannot tell how much was taken.
void WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

// Probes with a real connection, which the server sees as a client that leaves without sending a
// byte.
bool PortAcceptsConnections(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

// A copy to edit for a child, so that the test program's own environment stays as it is. The split
// is at the first '=': "A=b=c" gives the name A and the value "b=c".
std::map<std::string, std::string> CurrentEnvironment()
{
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            env[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    return env;
}

// An argument starting with "port=", or a blank and "port=" within a whole command line.
bool HasPortArgument(const std::vector<std::string>& args, bool wholeLine)
{
    for (const auto& arg : args) {
        if (arg.rfind("port=", 0) == 0 || (wholeLine && arg.find(" port=") != std::string::npos)) {
            return true;
        }
    }
    return false;
}

// The first "wine" on PATH; execve does not search.
std::string WineProgram()
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const fs::path candidate = fs::path(folder) / "wine";
        // An empty entry of PATH would mean the current folder, and is passed over.
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return "/usr/bin/wine";
}

fs::path ServerBinary()
{
    if (WindowsServerMode()) {
        // WindowsServerMode has just seen this variable set, so the pointer is not null.
        return std::getenv("VELMORA_TEST_WINDOWS_SERVER");
    }
    return VELMORA_SERVER_BINARY;
}

// The pointers lead into the strings of parts, which must stay alive and unchanged until execve
// has run.
std::vector<char*> NullTerminated(std::vector<std::string>& parts)
{
    std::vector<char*> pointers;
    for (auto& part : parts) {
        pointers.push_back(part.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

std::vector<std::string> EnvironmentText(const std::map<std::string, std::string>& env)
{
    std::vector<std::string> text;
    for (const auto& [name, value] : env) {
        text.push_back(name + "=" + value);
    }
    return text;
}

// Changes the owner of the path alone, not of what a folder holds. An unknown user throws just as
// a refused chown does.
void GiveTo(const fs::path& path, const std::string& user)
{
    const passwd* entry = ::getpwnam(user.c_str());
    if (entry == nullptr || ::chown(path.c_str(), entry->pw_uid, entry->pw_gid) != 0) {
        Fail("chown " + path.string() + " to " + user);
    }
}

}  // namespace

// An empty variable counts as unset.
bool WindowsServerMode()
{
    const char* program = std::getenv("VELMORA_TEST_WINDOWS_SERVER");
    return program != nullptr && *program != '\0';
}

// wine shows the root of the Unix file system as drive Z: by default, so /tmp/a becomes Z:\tmp\a.
std::string WindowsPath(const fs::path& path)
{
    std::string text = "Z:" + fs::absolute(path).string();
    for (char& c : text) {
        if (c == '/') {
            c = '\\';
        }
    }
    return text;
}

std::string ServerPath(const fs::path& path)
{
    return WindowsServerMode() ? WindowsPath(path) : path.string();
}

fs::path SetStopEventProgram()
{
    return VELMORA_SET_STOP_EVENT_PROGRAM;
}

// Waits for the command to end, without a time limit, and gives its exit code.
int RunUnderWine(const std::vector<std::string>& command)
{
    std::vector<std::string> parts = {WineProgram()};
    parts.insert(parts.end(), command.begin(), command.end());
    std::map<std::string, std::string> env = CurrentEnvironment();
    env["WINEDEBUG"] = "-all";
    std::vector<std::string> envText = EnvironmentText(env);
    // Built before the fork: in the child of a program with several threads only async-signal-safe
    // calls are allowed until execve, and allocating memory is not one.
    std::vector<char*> argv = NullTerminated(parts);
    std::vector<char*> envp = NullTerminated(envText);
    const pid_t pid = ::fork();
    if (pid < 0) {
        Fail("fork");
    }
    if (pid == 0) {
        // Input and output go to /dev/null, but stderr stays the test's own, so that error
        // messages can be seen.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // As in a shell, death by a signal gives 128 plus its number: SIGKILL (9) gives 137. A program
    // that cannot be executed gives 127.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A port below the system's range of ephemeral ports (32768 and up on Linux), so that the
// client side of another test's connection cannot take it between this check and the
// server's bind: a server under wine takes a second to get there.
std::uint16_t FreePort()
{
    // The process id in the seed lets test programs started in the same second try different
    // ports.
    static std::mt19937 random(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(std::time(nullptr)));
    std::uniform_int_distribution<int> ports(20000, 32000);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(ports(random)));
        // The bind only shows that the port is free now; the socket is closed at once, so nothing
        // reserves it.
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        ::close(fd);
        if (free) {
            return ntohs(address.sin_port);
        }
    }
    Fail("free port");
}

ServerOptions Publishing(const fs::path& folder, std::vector<std::string> moreArgs)
{
    ServerOptions options;
    options.args = {"path=" + ServerPath(folder)};
    options.args.insert(options.args.end(), moreArgs.begin(), moreArgs.end());
    return options;
}

ServerProcess::ServerProcess(ServerOptions options)
{
    Start(std::move(options));
}

void ServerProcess::Start(ServerOptions options)
{
    const bool windows = WindowsServerMode();
    // Refused before any file is made or any process started.
    if (windows && (options.user || options.terminal || !options.launcher.empty())) {
        throw std::runtime_error("another user, a terminal or a launcher cannot be given to the Windows program; "
                                 "skip the test with SKIP_ON_WINDOWS_SERVER");
    }
    const fs::path binary = binaryFolder() / (windows ? "velmoraconsole.exe" : "velmoraconsole");
    // wine names every process of one file by the path the first of them was started from, so
    // a hard link would make the stop event helper miss a server while another one runs.
    if (windows || ::link(ServerBinary().c_str(), binary.c_str()) != 0) {
        // A hard link fails across file systems, for one; a full copy then takes its place.
        fs::copy_file(ServerBinary(), binary);
    }
    fs::permissions(runtimeFolder(), fs::perms(0700));
    if (options.user) {
        // The binary folder changes hands only on request, so a test can also have a server that
        // does not own the folder of its program.
        if (options.userOwnsBinaryFolder) {
            GiveTo(binaryFolder(), *options.user);
        }
        GiveTo(runtimeFolder(), *options.user);
    }

    std::vector<std::string> args = options.args;
    // The whole command line is a single element here and replaces args, which are then not used.
    if (options.windowsCommandLine) {
        args = {*options.windowsCommandLine};
    }
    // port_ has to be known in either case, since the wait for the server connects to it.
    if (!HasPortArgument(args, options.windowsCommandLine.has_value())) {
        port_ = FreePort();
        args.push_back("port=" + std::to_string(port_));
    } else {
        for (const auto& arg : args) {
            // In "path=a port=8080" the blank is at 6, so at is 7 and the digits start at 12. When
            // no " port=" is found, npos + 1 wraps round to 0 and the start of the line is
            // compared.
            const auto at = options.windowsCommandLine ? arg.rfind(" port=") + 1 : 0;
            if (arg.compare(at, 5, "port=") == 0) {
                // The last port argument wins. Only 16 bits are kept, so port=70000 gives 70000 -
                // 65536 = 4464.
                port_ = static_cast<std::uint16_t>(std::atoi(arg.c_str() + at + 5) & 0xFFFF);
            }
        }
    }

    std::map<std::string, std::string> env = CurrentEnvironment();
    // Both would override the LANG set below, and the server's language would then depend on who
    // runs the tests.
    env.erase("LC_ALL");
    env.erase("LC_MESSAGES");
    env.erase("VELMORA_PASSWORD");
    env["LANG"] = "C.UTF-8";
    env["XDG_RUNTIME_DIR"] = runtimeFolder().string();
    // Records of unfinished uploads stay with the test's own server, not in the user's folder.
    env["XDG_STATE_HOME"] = (runtimeFolder() / "state").string();
    if (windows) {
        // Silences wine's own messages, which would otherwise mix with the captured output.
        env["WINEDEBUG"] = "-all";
        // A prefix prepared by scripts/wine-test-prefix.sh reads TEMP and TMP from this, so that
        // servers running side by side never empty each other's session records.
        env["VELMORA_TEST_TEMP"] = WindowsPath(runtimeFolder());
    }
    // The test's settings come last and so win over all those above. An empty value removes the
    // variable, so none can be passed on empty.
    for (const auto& [name, value] : options.env) {
        if (value.empty()) {
            env.erase(name);
        } else {
            env[name] = value;
        }
    }

    std::vector<std::string> command;
    if (options.user) {
        command = {"/usr/bin/setpriv", "--reuid=" + *options.user, "--regid=" + *options.user,
                   "--clear-groups", "--"};
        // The group of nobody is called nogroup on Debian and its kin, so the --regid argument,
        // element 2, is replaced.
        if (::getpwnam(options.user->c_str()) != nullptr && *options.user == "nobody") {
            command[2] = "--regid=nogroup";
        }
    }
    // The launcher stands behind setpriv and before the program, so it runs as the other user too
    // and gets the server's command line as its arguments.
    command.insert(command.end(), options.launcher.begin(), options.launcher.end());
    if (windows && options.windowsCommandLine) {
        // The line reaches the program through cmd's own parsing, as the test wrote it. '@' keeps
        // cmd from printing it, and the bare name run.bat relies on the child starting in the
        // binary folder, the default below.
        std::string line = "@velmoraconsole.exe";
        for (const auto& arg : args) {
            line += " " + arg;
        }
        std::ofstream(binaryFolder() / "run.bat", std::ios::binary) << line << "\r\n";
        command = {WineProgram(), "cmd", "/c", "run.bat"};
        // pid_ will be cmd and not the server, which the destructor has to know.
        throughCommandInterpreter_ = true;
    } else {
        if (windows) {
            command.push_back(WineProgram());
        }
        command.push_back(binary.string());
        command.insert(command.end(), args.begin(), args.end());
    }

    std::vector<std::string> envText = EnvironmentText(env);
    std::vector<char*> argv = NullTerminated(command);
    std::vector<char*> envp = NullTerminated(envText);

    int childIn = -1;
    int childOut = -1;
    std::string terminalName;
    if (options.terminal) {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
            Fail("posix_openpt");
        }
        // ptsname may reuse its buffer, so the name is copied; the child opens the terminal by it.
        terminalName = ::ptsname(master);
        input_ = master;
        // A second descriptor for the same terminal, so that input_ and output_ can be closed each
        // on its own.
        output_ = ::dup(master);
    } else {
        int in[2];
        int out[2];
        // O_CLOEXEC keeps the test's ends out of the child. A server that inherited the writing
        // end of its own input would never see that input end. dup2 clears the flag on the copies
        // at 0, 1 and 2.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            Fail("pipe");
        }
        childIn = in[0];
        input_ = in[1];
        output_ = out[0];
        childOut = out[1];
    }

    const std::string folder = options.workingFolder.empty() ? binaryFolder().string() : options.workingFolder.string();
    pid_ = ::fork();
    if (pid_ < 0) {
        Fail("fork");
    }
    if (pid_ == 0) {
        // After setsid the process has no controlling terminal, and the first one it opens without
        // O_NOCTTY becomes that, so a typed Ctrl-C can reach the server as a signal.
        if (options.terminal) {
            ::setsid();
            const int slave = ::open(terminalName.c_str(), O_RDWR);
            childIn = slave;
            childOut = slave;
        }
        ::dup2(childIn, 0);
        ::dup2(childOut, 1);
        ::dup2(childOut, 2);
        // Exit code 126 means that the working folder could not be entered, 127 that the program
        // could not be executed.
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // While the test held the child's writing end, reading the output would not come to an end
    // after the server's exit. With a terminal both are still -1 here, as only the child opened
    // it.
    if (childIn >= 0) {
        ::close(childIn);
    }
    if (childOut >= 0 && childOut != childIn) {
        ::close(childOut);
    }
    ::fcntl(output_, F_SETFL, ::fcntl(output_, F_GETFL) | O_NONBLOCK);

    if (options.waitUntilListening) {
        // wine starts its own services first when no other program of the prefix runs.
        const auto deadline = Clock::now() + std::chrono::seconds(windows ? 90 : 30);
        while (!PortAcceptsConnections(port_)) {
            // Looked at on every round, so a server that fails at its start is reported at once,
            // with its output, and not after the full wait.
            if (!Running()) {
                throw std::runtime_error("the server ended before listening; it printed:\n" + Output());
            }
            if (Clock::now() > deadline) {
                throw std::runtime_error("the server does not listen on its port; it printed:\n" + Output());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

ServerProcess::~ServerProcess()
{
    if (throughCommandInterpreter_ && Running()) {
        // Killing cmd would leave the server it started running.
        SetStopEvent();
        WaitForExit();
    }
    // SIGKILL cannot be caught, so the waitpid after it comes back, and it leaves no zombie
    // behind.
    if (Running()) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (input_ >= 0) {
        ::close(input_);
    }
    if (output_ >= 0) {
        ::close(output_);
    }
}

void ServerProcess::Type(const std::string& bytes)
{
    WriteAll(input_, bytes);
}

void ServerProcess::CloseInput()
{
    // On a pipe the server now sees the end of its input. A terminal stays open through output_,
    // so there the server notices nothing.
    if (input_ >= 0) {
        ::close(input_);
        // Keeps a second call, or the destructor, from closing a number that may belong to another
        // file by then.
        input_ = -1;
    }
}

// Waits at most wait for the first bytes, then takes all that is there without waiting again.
void ServerProcess::Drain(std::chrono::milliseconds wait)
{
    pollfd readable{output_, POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(wait.count())) <= 0) {
        return;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(output_, buffer, sizeof(buffer));
        // With nothing left, the read fails with EAGAIN and does not block, because Start set
        // O_NONBLOCK on output_. The end of the output and errors stop here as well.
        if (n <= 0) {
            return;
        }
        captured_.append(buffer, static_cast<std::size_t>(n));
    }
}

// Gives everything printed since the start, not only what is new since the last call.
std::string ServerProcess::Output()
{
    Drain(std::chrono::milliseconds(0));
    return captured_;
}

// Looks through all the captured output, so text printed before the call counts too, and waiting
// for a second occurrence returns at once.
bool ServerProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (captured_.find(text) == std::string::npos) {
        if (Clock::now() > deadline) {
            return false;
        }
        Drain(std::chrono::milliseconds(20));
    }
    return true;
}

bool ServerProcess::WaitForLog(const std::string& text, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // The log file is read whole on each round, so lines from before the call count here too.
    while (ReadFileText(logFile()).find(text) == std::string::npos) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// waitpid gives the status of an ended child only once, so it is kept in exitCode_ and later calls
// answer from there. After that pid_ may belong to another process and must not be signalled.
bool ServerProcess::Running()
{
    if (exitCode_) {
        return false;
    }
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return done == 0;
}

std::optional<int> ServerProcess::WaitForExit(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (Running()) {
        if (Clock::now() > deadline) {
            return std::nullopt;
        }
        // Reading while waiting matters: a server blocked on a full pipe would never get to its
        // exit.
        Drain(std::chrono::milliseconds(20));
    }
    // Fetches what was printed between the last read and the exit.
    Drain(std::chrono::milliseconds(0));
    return exitCode_;
}

// For a server that has already ended, no signal is sent and its stored code is returned. -1
// stands for a server still running after the time-out; no real exit code is negative.
int ServerProcess::Signal(int signal, std::chrono::milliseconds timeout)
{
    if (Running()) {
        ::kill(pid_, signal);
    }
    const std::optional<int> code = WaitForExit(timeout);
    if (!code) {
        ADD_FAILURE() << "the server did not end after signal " << signal;
        return -1;
    }
    return *code;
}

// Ends the server in the regular way and gives its exit code, or -1 with a failed test when it
// does not end in time.
int ServerProcess::Stop()
{
    if (!WindowsServerMode()) {
        return Signal(SIGTERM);
    }
    EXPECT_EQ(SetStopEvent(), 0);
    const std::optional<int> code = WaitForExit();
    if (!code) {
        ADD_FAILURE() << "the server did not end after its stop event";
        return -1;
    }
    return *code;
}

int ServerProcess::SetStopEvent()
{
    if (!fs::exists(SetStopEventProgram())) {
        ADD_FAILURE() << SetStopEventProgram() << " is missing: configure with -DVELMORA_WINDOWS_SERVER=<exe>";
        return -1;
    }
    // The helper is given the path of the server's program file, so this must be the very path
    // Start ran it from.
    return RunUnderWine({WindowsPath(SetStopEventProgram()), WindowsPath(binaryFolder() / "velmoraconsole.exe")});
}

fs::path ServerProcess::workFolder() const
{
    return runtimeFolder() / "velmora";
}

// Counts the entries of the process's fd folder in /proc. A folder that cannot be read gives 0 or
// a part of the count, not a failure. With a launcher that stays as the parent, pid_ is the
// launcher and the count is its own.
int ServerProcess::OpenDescriptorCount() const
{
    int count = 0;
    std::error_code error;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", error);
         !error && it != fs::directory_iterator(); it.increment(error)) {
        ++count;
    }
    return count;
}

// The task folder has one entry for each thread, the main one included.
int ServerProcess::ThreadCount() const
{
    int count = 0;
    std::error_code error;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task", error);
         !error && it != fs::directory_iterator(); it.increment(error)) {
        ++count;
    }
    return count;
}

// From a line such as "VmRSS:    5120 kB" the field VmRSS gives 5120: stoull skips the blanks
// before the number and stops at the one after it. The colon in the comparison makes the whole
// name match, not just its beginning.
std::uint64_t ServerProcess::StatusKb(const std::string& field) const
{
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stoull(line.substr(field.size() + 1));
        }
    }
    ADD_FAILURE() << field << " not found for process " << pid_;
    return 0;
}

}  // namespace velmora::test
