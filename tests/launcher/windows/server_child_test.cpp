#include "launcher/windows/server_child_windows.h"

#include "temp_folder.h"
#include "windows_test_support.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using velmora::test::BuiltProgram;
using velmora::test::ReadFileText;
using velmora::test::TempFolder;
using velmora::test::Utf8Of;
namespace fs = std::filesystem;

// Waits are bounded so that a fault fails the test instead of hanging it; wine is slow to start.
constexpr auto kPatience = 60s;

class Winsock {
public:
    Winsock()
    {
        WSADATA data{};
        started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~Winsock()
    {
        if (started_) {
            ::WSACleanup();
        }
    }
    Winsock(const Winsock&) = delete;
    Winsock& operator=(const Winsock&) = delete;

private:
    bool started_ = false;
};

class Socket {
public:
    Socket() : socket_(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {}
    ~Socket()
    {
        if (socket_ != INVALID_SOCKET) {
            ::closesocket(socket_);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    SOCKET get() const { return socket_; }

private:
    SOCKET socket_;
};

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    return address;
}

// A port that was free a moment ago.
int FreePort()
{
    const Socket probe;
    sockaddr_in address = Loopback(0);
    int size = sizeof(address);
    if (::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return 0;
    }
    return ::ntohs(address.sin_port);
}

bool Connect(const Socket& socket, int port)
{
    const sockaddr_in address = Loopback(port);
    return ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

// The whole answer to a GET of "/" with the given extra head lines; empty when none came.
std::string Fetch(int port, const std::string& headLines)
{
    const Socket socket;
    if (!Connect(socket, port)) {
        return "";
    }
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headLines + "\r\n";
    if (::send(socket.get(), request.data(), static_cast<int>(request.size()), 0) != static_cast<int>(request.size())) {
        return "";
    }
    std::string answer;
    char buffer[4096];
    for (int got; (got = ::recv(socket.get(), buffer, sizeof(buffer), 0)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    return answer;
}

// Every end the child reports, and a way to wait for the first.
struct Ends {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ServerEnd> ends;

    ServerChild::EndReport Report()
    {
        return [this](const ServerEnd& end) {
            const std::lock_guard lock(mutex);
            ends.push_back(end);
            changed.notify_all();
        };
    }
    std::optional<ServerEnd> WaitForFirst()
    {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, kPatience, [this] { return !ends.empty(); })) {
            return std::nullopt;
        }
        return ends.front();
    }
    std::size_t Count()
    {
        const std::lock_guard lock(mutex);
        return ends.size();
    }
};

bool WaitUntilListening(const ServerChild& child, int port)
{
    for (auto deadline = std::chrono::steady_clock::now() + kPatience; std::chrono::steady_clock::now() < deadline;) {
        if (child.HasEnded()) {
            return false;
        }
        if (Connect(Socket(), port)) {
            return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// A copy of the server in a folder of its own, so that its log.txt is this test's alone,
// publishing a folder with a Chinese name and blanks.
struct ServerSetUp {
    TempFolder folder;
    fs::path program = folder.path() / "程序" / "velmoraconsole.exe";
    fs::path published = folder.MakeFolder(fs::path(u8"共享 文件夹 😀"));

    ServerSetUp()
    {
        fs::create_directories(program.parent_path());
        fs::copy_file(BuiltProgram(VELMORA_SERVER_BINARY), program);
        folder.WriteFile(published / fs::path(u8"你好 world.txt"), "hello");
    }
    std::string Log() const { return ReadFileText(program.parent_path() / "log.txt"); }
};

// The launcher's own password must never reach a server started without one.
class InheritedPassword {
public:
    // Another letter case: names of the environment are the same whatever their case.
    InheritedPassword() { ::SetEnvironmentVariableW(L"velmora_password", L"inherited"); }
    ~InheritedPassword() { ::SetEnvironmentVariableW(L"VELMORA_PASSWORD", nullptr); }
    InheritedPassword(const InheritedPassword&) = delete;
    InheritedPassword& operator=(const InheritedPassword&) = delete;
};

TEST(ServerChild, ServesTheFolderAndStopsCleanlyByItsEvent)
{
    struct Case {
        const char* name;
        std::optional<std::string> password;
        std::string withoutLogin;  // status line of an answer without credentials
        std::string credentials;   // head line that logs in
    };
    const std::vector<Case> cases = {
        {"no password, user given, own one inherited", std::nullopt, "HTTP/1.1 200 ", ""},
        {"password with blanks and quotes", std::string("秘密 \"pw\""), "HTTP/1.1 401 ",
         "Authorization: Basic QW5uYSBMaTrnp5jlr4YgInB3Ig==\r\n"},
    };
    const Winsock winsock;
    const InheritedPassword inherited;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ServerSetUp setUp;
        const int port = FreePort();
        ASSERT_NE(port, 0);
        const ServerLaunch launch{Utf8Of(setUp.program),
                                  {"path=" + Utf8Of(setUp.published), "port=" + std::to_string(port), "user=Anna Li"},
                                  c.password};
        Ends ends;
        std::string error;
        std::unique_ptr<ServerChild> child = ServerChild::Start(launch, ends.Report(), &error);
        ASSERT_TRUE(child) << error;
        ASSERT_TRUE(WaitUntilListening(*child, port));

        EXPECT_EQ(Fetch(port, "").rfind(c.withoutLogin, 0), 0u);
        const std::string page = Fetch(port, c.credentials);
        EXPECT_EQ(page.rfind("HTTP/1.1 200 ", 0), 0u) << page.substr(0, 200);
        EXPECT_NE(page.find("你好 world.txt"), std::string::npos);

        child->Stop();
        const std::optional<ServerEnd> end = ends.WaitForFirst();
        ASSERT_TRUE(end);
        EXPECT_TRUE(end->stopAsked);
        EXPECT_FALSE(end->forced);
        EXPECT_EQ(end->exitCode, 0u);
        EXPECT_EQ(child->ExitCode(), 0u);
        child.reset();
        EXPECT_EQ(ends.Count(), 1u);

        // The clean end wrote what the server held: the request's line, whole.
        const std::string log = setUp.Log();
        EXPECT_NE(log.find(" got list from folder: " + Utf8Of(setUp.published) + "\r\n"), std::string::npos) << log;
        EXPECT_TRUE(log.ends_with("\r\n")) << log;
    }
}

TEST(ServerChild, EndsAProgramThatIgnoresTheStopByForceAfterTheGraceTime)
{
    Ends ends;
    std::string error;
    std::unique_ptr<ServerChild> child = ServerChild::Start(
        {Utf8Of(BuiltProgram(VELMORA_IGNORES_STOP_PROGRAM)), {}, std::nullopt}, ends.Report(), &error);
    ASSERT_TRUE(child) << error;
    child->Stop(200ms);
    child->Stop(0ms);  // a second request changes nothing
    const std::optional<ServerEnd> end = ends.WaitForFirst();
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->stopAsked);
    EXPECT_TRUE(end->forced);
    EXPECT_EQ(end->exitCode, 1u);
    child.reset();
    EXPECT_EQ(ends.Count(), 1u);
}

TEST(ServerChild, ReportsAnEndItDidNotAskFor)
{
    // An empty path= is refused at start-up with a non-zero exit code.
    const ServerSetUp setUp;
    Ends ends;
    std::string error;
    std::unique_ptr<ServerChild> child =
        ServerChild::Start({Utf8Of(setUp.program), {"path=", "port=1"}, std::nullopt}, ends.Report(), &error);
    ASSERT_TRUE(child) << error;
    const std::optional<ServerEnd> end = ends.WaitForFirst();
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->stopAsked);
    EXPECT_FALSE(end->forced);
    EXPECT_NE(end->exitCode, 0u);
    child.reset();
    EXPECT_EQ(ends.Count(), 1u);
}

TEST(ServerChild, NamesTheProgramThatCannotBeStarted)
{
    const TempFolder folder;
    const std::string missing = Utf8Of(folder.path() / "无此程序.exe");
    std::string error;
    EXPECT_FALSE(ServerChild::Start({missing, {}, std::nullopt}, nullptr, &error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
}

// The launcher's runner over the real server: the one it runs is let go only once it has
// ended, and each end is told as asked for or not.
TEST(ServerChildRunner, RunsTheServerUntilItEndsAndLetsGoOfItThen)
{
    const Winsock winsock;
    const ServerSetUp setUp;
    Ends ends;
    ServerChildRunner runner(ends.Report());
    EXPECT_FALSE(runner.IsRunning());
    EXPECT_FALSE(runner.ReleaseEnded());
    runner.Stop();  // nothing to stop

    EXPECT_FALSE(runner.Start({Utf8Of(setUp.folder.path() / "无此程序.exe"), {}, std::nullopt}));
    EXPECT_FALSE(runner.IsRunning());

    const int port = FreePort();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(runner.Start(
        {Utf8Of(setUp.program), {"path=" + Utf8Of(setUp.published), "port=" + std::to_string(port)}, std::nullopt}));
    bool listening = false;
    for (auto deadline = std::chrono::steady_clock::now() + kPatience;
         !listening && runner.IsRunning() && std::chrono::steady_clock::now() < deadline;) {
        listening = Connect(Socket(), port);
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(listening);
    EXPECT_FALSE(runner.ReleaseEnded());  // still running
    runner.Stop();
    const std::optional<ServerEnd> stopped = ends.WaitForFirst();
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->stopAsked);
    EXPECT_EQ(stopped->exitCode, 0u);
    EXPECT_FALSE(runner.IsRunning());
    EXPECT_TRUE(runner.ReleaseEnded());
    EXPECT_FALSE(runner.ReleaseEnded());  // a late second report finds nothing

    // An empty path= is refused at start-up: an end nobody asked for.
    Ends ownEnd;
    ServerChildRunner refused(ownEnd.Report());
    ASSERT_TRUE(refused.Start({Utf8Of(setUp.program), {"path=", "port=1"}, std::nullopt}));
    const std::optional<ServerEnd> ended = ownEnd.WaitForFirst();
    ASSERT_TRUE(ended);
    EXPECT_FALSE(ended->stopAsked);
    EXPECT_FALSE(refused.IsRunning());
    EXPECT_TRUE(refused.ReleaseEnded());
    EXPECT_EQ(ownEnd.Count(), 1u);
}

}  // namespace
