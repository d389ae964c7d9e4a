// Start-up and shutdown of the real server: command line, working folders, ports, signals.
#include "http_client.h"
#include "server_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace velmora::test {
namespace {

// For servers that are expected to end by themselves: waiting for the port to open would be
// pointless, as it may not happen.
ServerOptions NotListening(std::vector<std::string> args)
{
    ServerOptions options;
    options.args = std::move(args);
    options.waitUntilListening = false;
    return options;
}

TEST(Startup, BadCommandLinesStopWithAMessage)
{
    const TempFolder share;
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // 65536 is refused because its low 16 bits are 0. A larger number with other low bits is
    // accepted, as PortIsReducedToItsLow16Bits shows.
    const std::vector<Case> cases = {
        {{"path=" + ServerPath(share.path()), "port=abc"}, "\"abc\""},
        {{"path=" + ServerPath(share.path()), "port=80a"}, "\"80a\""},
        {{"path=" + ServerPath(share.path()), "port=65536"}, "\"65536\""},
        {{"port=8080", "path="}, "path="},
    };
    for (const Case& c : cases) {
        ServerProcess server(NotListening(c.args));
        const std::optional<int> code = server.WaitForExit();
        // Without a value the server did not end in time, and reading *code below would be
        // undefined.
        ASSERT_TRUE(code.has_value());
        EXPECT_NE(*code, 0);
        // A crash also gives a code other than 0, so it is told apart from an orderly refusal
        // here.
        EXPECT_LT(*code, 128) << "ended by a signal";
        EXPECT_NE(server.Output().find(c.message), std::string::npos) << server.Output();
    }
}

TEST(Startup, PortThatIsTakenEndsWithItsReasonAndExitCodeZero)
{
    const TempFolder share;
    ServerProcess first(Publishing(share.path()));
    ServerProcess second(NotListening({"path=" + ServerPath(share.path()), "port=" + std::to_string(first.port())}));
    // The comparison is with an optional, which is unequal to 0 when empty, so a server that does
    // not end fails here too. Unlike a bad command line, a taken port gives exit code 0.
    EXPECT_EQ(second.WaitForExit(), 0);
    EXPECT_NE(second.Output().find("port " + std::to_string(first.port()) + ": Address already in use"),
              std::string::npos)
        << second.Output();
    EXPECT_EQ(Get(first.port(), "/nothing").status, 404);  // the first goes on
}

TEST(Startup, PrivilegedPortAsOrdinaryUser)
{
    SKIP_ON_WINDOWS_SERVER("runs the server as another user");
    const TempFolder share;
    ServerOptions options = NotListening({"path=" + ServerPath(share.path()), "port=80"});
    // Ports below 1024 are reserved for privileged users on an ordinary Linux system, so the bind
    // fails for "nobody" although the port may be free.
    options.user = "nobody";
    ServerProcess server(options);
    EXPECT_EQ(server.WaitForExit(), 0);
    EXPECT_NE(server.Output().find("port 80: Permission denied"), std::string::npos) << server.Output();
}

TEST(Startup, PortIsReducedToItsLow16Bits)
{
    const TempFolder share;
    const std::uint16_t port = FreePort();
    // The sum is computed as int and does not wrap. For a free port of 8080 the argument is 73616,
    // whose low 16 bits are 8080 again, so the request below goes to the plain number.
    ServerProcess server(Publishing(share.path(), {"port=" + std::to_string(port + 65536)}));
    EXPECT_EQ(Get(port, "/nothing").status, 404);
}

TEST(Startup, SignalsStopCleanlyAndTheLastLinesReachTheLog)
{
    SKIP_ON_WINDOWS_SERVER("signals; WindowsServer.TheNamedStopEventEndsTheRunLikeEsc is its counterpart");
    const TempFolder share;
    // Each signal needs a new server, since the one before has ended.
    for (const int signal : {SIGTERM, SIGINT}) {
        ServerProcess server(Publishing(share.path()));
        EXPECT_EQ(Get(server.port(), "/missing-before-stop").status, 404);
        // Within the first second: nothing has been flushed by the timer yet.
        EXPECT_EQ(server.Signal(signal), 0);
        // The file is read directly, without WaitForLog, so both lines must have been written out
        // by the time Signal returns.
        const std::string log = ReadFileText(server.logFile());
        EXPECT_NE(log.find("Program Start\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find("WARN 127.0.0.1 got 404 File Not Found: " + ServerPath(share.path() / "missing-before-stop") + "\r\n"),
                  std::string::npos)
            << log;
    }
}

TEST(Startup, EmptiesItsOwnWorkFoldersOnly)
{
    SKIP_ON_WINDOWS_SERVER("the work folders are XDG_RUNTIME_DIR ones");
    const TempFolder share;
    const TempFolder outside;
    const TempFolder runtime;
    // The runtime folder and the private one below get mode 0700 because the server refuses a
    // private folder open to others, and then nothing would be cleaned.
    fs::permissions(runtime.path(), fs::perms(0700));
    const fs::path outsideFile = outside.WriteFile("keep.txt", "keep");
    // What a crashed run leaves behind, with links planted to lure the clean-up outside.
    const fs::path privateFolder = runtime.MakeFolder("velmora");
    fs::permissions(privateFolder, fs::perms(0700));
    runtime.WriteFile("velmora/fpwebsessions/old-session", "x");
    runtime.WriteFile("velmora/fpwebsessions/sub/deeper", "x");
    runtime.WriteFile("velmora/uploads/half-upload", "x");
    runtime.WriteFile("velmora/other.txt", "x");
    runtime.WriteFile("neighbour.txt", "x");
    fs::create_directory_symlink(outside.path(), privateFolder / "uploads" / "link-to-folder");
    fs::create_symlink(outsideFile, privateFolder / "uploads" / "link-to-file");

    ServerOptions options = Publishing(share.path());
    options.env["XDG_RUNTIME_DIR"] = runtime.path().string();
    // The checks follow at once, so the clean-up must be finished when the constructor returns.
    ServerProcess server(options);

    EXPECT_FALSE(fs::exists(privateFolder / "fpwebsessions" / "old-session"));
    EXPECT_FALSE(fs::exists(privateFolder / "fpwebsessions" / "sub" / "deeper"));
    // Files go from subfolders too, but the subfolder itself stays.
    EXPECT_TRUE(fs::is_directory(privateFolder / "fpwebsessions" / "sub"));
    EXPECT_FALSE(fs::exists(privateFolder / "uploads" / "half-upload"));
    // symlink_status looks at the link itself. A plain exists follows it and would also report
    // false if the clean-up had deleted the target and left the link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(privateFolder / "uploads" / "link-to-folder")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(privateFolder / "uploads" / "link-to-file")));
    EXPECT_EQ(ReadFileText(outsideFile), "keep");
    // The private folder is not emptied as a whole: a file beside "fpwebsessions" and "uploads"
    // stays.
    EXPECT_TRUE(fs::exists(privateFolder / "other.txt"));
    EXPECT_TRUE(fs::exists(runtime.path() / "neighbour.txt"));
}

TEST(Startup, RefusesAPrivateFolderOthersCouldReach)
{
    SKIP_ON_WINDOWS_SERVER("the work folders are XDG_RUNTIME_DIR ones with Linux modes");
    const TempFolder share;
    const TempFolder runtime;
    const TempFolder elsewhere;
    fs::permissions(runtime.path(), fs::perms(0700));
    struct Case {
        std::string name;
        // Builds the unacceptable folder at the given path, which must not exist yet.
        std::function<void(const fs::path&)> prepare;
    };
    const std::vector<Case> cases = {
        {"open to others", [](const fs::path& p) { fs::create_directory(p); fs::permissions(p, fs::perms(0755)); }},
        {"a link", [&](const fs::path& p) { fs::create_directory_symlink(elsewhere.path(), p); }},
        {"another user's", [](const fs::path& p) {
             fs::create_directory(p);
             fs::permissions(p, fs::perms(0700));
             // Giving the folder away needs root. A failed ASSERT_ in here leaves the lambda and
             // not the test, which then goes on with the folder as it is.
             ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
         }},
    };
    for (const Case& c : cases) {
        const fs::path folder = runtime.path() / "velmora";
        // On a link this removes the link alone, so "elsewhere" survives the change of case.
        fs::remove_all(folder);
        c.prepare(folder);
        ServerOptions options = NotListening({"path=" + ServerPath(share.path())});
        options.env["XDG_RUNTIME_DIR"] = runtime.path().string();
        ServerProcess server(options);
        const std::optional<int> code = server.WaitForExit();
        ASSERT_TRUE(code.has_value()) << c.name;
        EXPECT_NE(*code, 0) << c.name;
        EXPECT_NE(server.Output().find("private folder"), std::string::npos) << c.name << ": " << server.Output();
        // Removes a link or an empty folder and throws if the folder has content, so a server that
        // wrote into the folder before refusing it would fail the test.
        fs::remove(folder);
    }
}

TEST(Startup, LogGoesToTheStateFolderWhenTheProgramFolderIsReadOnly)
{
    SKIP_ON_WINDOWS_SERVER("runs the server as another user");
    const TempFolder share;
    const TempFolder state;
    // The id must be that of the user "nobody", who has to create the log below this folder.
    ASSERT_EQ(::chown(state.path().c_str(), 65534, 65534), 0);
    ServerOptions options = Publishing(share.path());
    options.user = "nobody";
    options.userOwnsBinaryFolder = false;
    options.env["XDG_STATE_HOME"] = state.path().string();
    ServerProcess server(options);
    // Stopping the server first brings its last lines to the disk before the log is read.
    EXPECT_EQ(server.Signal(SIGTERM), 0);
    // logFile() names the log in the program folder, which this user may not write to.
    EXPECT_FALSE(fs::exists(server.logFile()));
    EXPECT_NE(ReadFileText(state.path() / "velmora" / "log.txt").find("Program Start\r\n"), std::string::npos);
}

TEST(Startup, ClientAddressesOfBothFamilies)
{
    const TempFolder share;
    ServerProcess server(Publishing(share.path()));
    EXPECT_EQ(Get(server.port(), "/v4").status, 404);

    // The IPv6 connection is made by hand, as Get reaches the server over IPv4: its request is
    // logged with 127.0.0.1.
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(server.port());
    address.sin6_addr = in6addr_loopback;
    // A machine without IPv6 cannot connect here; the IPv6 part is then left out and the test
    // still checks the IPv4 line.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        const std::string request = "GET /v6 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        ASSERT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
        char buffer[4096];
        // Reads until the server closes the connection, as the request asked, and throws the
        // answer away. What counts is the log line.
        while (::read(fd, buffer, sizeof(buffer)) > 0) {
        }
        EXPECT_TRUE(server.WaitForLog("WARN ::1 got 404 File Not Found: " + ServerPath(share.path() / "v6")));
    }
    ::close(fd);
    EXPECT_TRUE(server.WaitForLog("WARN 127.0.0.1 got 404 File Not Found: " + ServerPath(share.path() / "v4")));
}

}  // namespace
}  // namespace velmora::test
