#include "canned_http_server.h"
#include "half_block_code.h"
#include "http_client.h"
#include "common/local_address.h"
#include "server_process.h"
#include "common/platform/linux/unique_fd.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using velmora::test::CannedHttpServer;
using velmora::test::ServerOptions;
using velmora::test::ServerProcess;
namespace fs = std::filesystem;

const std::string kStars(41, '*');
const std::string kWindowPlacement = "\x1b[3;10;10t\x1b[4;300;500t";
const std::string kUpToDate = "You are currently up to date.";
const std::string kNewVersion = "A new version is available. Please visit the website to download it.";

// No proxy of the test machine may stand between the server and the test's version server.
std::map<std::string, std::string> UpdateEnvironment(const std::string& url)
{
    return {{"VELMORA_UPDATE_URL", url}, {"http_proxy", ""}, {"all_proxy", ""}, {"ALL_PROXY", ""}};
}

ServerOptions OnTerminal(std::map<std::string, std::string> env = {})
{
    ServerOptions options;
    options.terminal = true;
    options.env = std::move(env);
    return options;
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// What the server printed, line by line, without the terminal's CR and the window placement.
std::vector<std::string> OutputLines(ServerProcess& server)
{
    std::string text = server.Output();
    std::erase(text, '\r');
    for (auto at = text.find(kWindowPlacement); at != std::string::npos; at = text.find(kWindowPlacement)) {
        text.erase(at, kWindowPlacement.size());
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The banner ends with the address line (the only one holding the port) and an empty line.
void WaitForBanner(ServerProcess& server, bool terminal)
{
    const std::string end = terminal ? "\r\n\r\n" : "\n\n";
    ASSERT_TRUE(server.WaitForOutput(":" + std::to_string(server.port()) + end)) << server.Output();
}

// The lines printed after the ten of the banner.
std::vector<std::string> LinesAfterBanner(ServerProcess& server)
{
    const std::vector<std::string> lines = OutputLines(server);
    return lines.size() <= 10 ? std::vector<std::string>{} : std::vector<std::string>(lines.begin() + 10, lines.end());
}

// The server's side of its terminal, opened a second time so that its mode can be read.
UniqueFd OpenServerTerminal(const ServerProcess& server)
{
    const fs::path terminal = fs::read_symlink("/proc/" + std::to_string(server.pid()) + "/fd/0");
    return UniqueFd(::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
}

termios AttributesOf(int fd)
{
    termios attributes{};
    EXPECT_EQ(::tcgetattr(fd, &attributes), 0);
    return attributes;
}

// The mode every new terminal starts in, as the server's did.
termios FreshTerminalAttributes()
{
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    EXPECT_TRUE(master && ::grantpt(master.get()) == 0 && ::unlockpt(master.get()) == 0);
    UniqueFd slave(::open(::ptsname(master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
    return AttributesOf(slave.get());
}

TEST(ConsoleBanner, OnATerminalShowsTheFinalSettingsAndNothingElse)
{
    SKIP_ON_WINDOWS_SERVER("needs a pseudo-terminal");
    ServerOptions options = OnTerminal();
    options.args = {"path=."};
    ServerProcess server(options);
    WaitForBanner(server, true);

    const fs::path folder = fs::read_symlink("/proc/" + std::to_string(server.pid()) + "/cwd");
    const std::vector<std::string> lines = OutputLines(server);
    ASSERT_EQ(lines.size(), 10u) << server.Output();
    EXPECT_EQ(lines[0], kStars);
    EXPECT_EQ(lines[1], "       Velmora");
    EXPECT_EQ(lines[2].rfind("         ", 0), 0u);
    const std::string host = lines[2].substr(9);
    EXPECT_FALSE(host.empty());
    EXPECT_EQ(host.find_first_of(" :/"), std::string::npos) << "a bare host name: " << host;
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], kStars);
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "- Root:    " + folder.string());
    EXPECT_EQ(lines[7], "- LogFile:  " + fs::canonical(server.binaryFolder()).string() + "/log.txt");
    EXPECT_EQ(lines[8], "- Address:  http://" + GetLocalAddress() + ":" + std::to_string(server.port()));
    EXPECT_EQ(lines[9], "");
    EXPECT_EQ(Count(server.Output(), kWindowPlacement), 1u) << "the window is placed once on a terminal";
}

TEST(ConsoleKeys, EscEndsTheRunAtOnceWithTheLogWrittenAndTheTerminalRestored)
{
    SKIP_ON_WINDOWS_SERVER("needs a pseudo-terminal");
    ServerProcess server(OnTerminal());
    WaitForBanner(server, true);
    const UniqueFd terminal = OpenServerTerminal(server);
    ASSERT_TRUE(terminal);
    const termios during = AttributesOf(terminal.get());
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "keys come without Enter and without echo";

    server.Type("\x1b");  // well within the first second of the log's flush cycle
    EXPECT_EQ(server.WaitForExit(), 0);
    EXPECT_NE(velmora::test::ReadFileText(server.logFile()).find("Program Start"), std::string::npos);

    const termios after = AttributesOf(terminal.get());
    const termios fresh = FreshTerminalAttributes();
    EXPECT_EQ(after.c_lflag, fresh.c_lflag);
    EXPECT_EQ(after.c_iflag, fresh.c_iflag);
    EXPECT_EQ(after.c_cc[VMIN], fresh.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], fresh.c_cc[VTIME]);
    EXPECT_TRUE(LinesAfterBanner(server).empty()) << server.Output();
}

TEST(ConsoleKeys, QPrintsTheAddressAsACodeBelowTheUnchangedBanner)
{
    SKIP_ON_WINDOWS_SERVER("needs a pseudo-terminal");
    ServerProcess server(OnTerminal());
    WaitForBanner(server, true);
    const std::vector<std::string> banner = OutputLines(server);

    server.Type("q");
    server.Type("Q");
    server.Type("\x1b");  // read after both codes have been printed
    EXPECT_EQ(server.WaitForExit(), 0);

    const std::vector<std::string> lines = OutputLines(server);
    ASSERT_GE(lines.size(), 10u) << server.Output();
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 10), banner);
    const std::vector<std::string> codes = LinesAfterBanner(server);
    ASSERT_FALSE(codes.empty()) << server.Output();
    ASSERT_EQ(codes.size() % 2, 0u) << "one code for each key";
    const std::vector<std::string> first(codes.begin(), codes.begin() + codes.size() / 2);
    EXPECT_EQ(std::vector<std::string>(codes.begin() + codes.size() / 2, codes.end()), first);
    const auto modules = velmora::test::HalfBlockModules(first);
    ASSERT_TRUE(modules.has_value()) << server.Output();
    EXPECT_EQ(velmora::test::DecodeModules(*modules),
              "http://" + GetLocalAddress() + ":" + std::to_string(server.port()));
}

TEST(ConsoleKeys, CtrlCStillStopsTheServer)
{
    SKIP_ON_WINDOWS_SERVER("needs a pseudo-terminal");
    ServerProcess server(OnTerminal());
    WaitForBanner(server, true);
    server.Type("\x03");
    EXPECT_EQ(server.WaitForExit(), 0);
    EXPECT_NE(velmora::test::ReadFileText(server.logFile()).find("Program Start"), std::string::npos);
}

TEST(ConsoleKeys, AnArrowKeyIsNotEsc)
{
    SKIP_ON_WINDOWS_SERVER("needs a pseudo-terminal");
    CannedHttpServer updates(CannedHttpServer::Answer(200, "20240003"));
    ServerProcess server(OnTerminal(UpdateEnvironment(updates.Url())));
    WaitForBanner(server, true);

    // The Enter after the arrow is read only when the arrow did not end the run.
    server.Type("\x1b[A");
    server.Type("\r");
    ASSERT_TRUE(server.WaitForOutput(kNewVersion)) << server.Output();
    EXPECT_TRUE(server.Running());
    EXPECT_EQ(velmora::test::Get(server.port(), "/").status, 200);

    server.Type("\x1b");
    EXPECT_EQ(server.WaitForExit(), 0);
}

// Waits until the terminal is in the key mode (no line editing, no echo) or back in line mode.
bool WaitForKeyMode(int terminal, bool keyMode)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        if (((AttributesOf(terminal).c_lflag & (ICANON | ECHO)) == 0) == keyMode) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Waits until a child of the shell, the server's job, has stopped. The server gives the line
// mode back just before it stops; a line typed in between could still reach it, not the shell.
bool WaitForStoppedJob(pid_t shell)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
            // "pid (name) state ppid ...": the name may hold blanks, so the fields after it count.
            const std::string stat = velmora::test::ReadFileText(entry.path() / "stat");
            const std::size_t end = stat.rfind(") ");
            char state = 0;
            int parent = 0;
            if (end != std::string::npos && std::sscanf(stat.c_str() + end + 2, "%c %d", &state, &parent) == 2
                && parent == shell && state == 'T') {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(ConsoleKeys, AJobBroughtToTheForegroundTakesKeysAndGivesTheLineModeBackOnCtrlZ)
{
    SKIP_ON_WINDOWS_SERVER("needs a pseudo-terminal and job control");
    // A shell with job control starts the server in the background; each line typed to the
    // shell brings it to the foreground.
    ServerOptions options = OnTerminal();
    options.launcher = {"/bin/bash", "-c", R"(set -m; "$0" "$@" & read -r; fg %1; read -r; fg %1)"};
    ServerProcess server(options);
    WaitForBanner(server, true);
    const UniqueFd terminal = OpenServerTerminal(server);
    ASSERT_TRUE(terminal);
    EXPECT_NE(AttributesOf(terminal.get()).c_lflag & ICANON, 0u) << "a background job leaves the mode alone";

    server.Type("\n");
    ASSERT_TRUE(WaitForKeyMode(terminal.get(), true)) << "fg: keys come without Enter and without echo";

    server.Type("\x1a");
    ASSERT_TRUE(WaitForKeyMode(terminal.get(), false)) << "Ctrl+Z gives the shell its line mode back";
    EXPECT_NE(AttributesOf(terminal.get()).c_lflag & ECHO, 0u);
    ASSERT_TRUE(WaitForStoppedJob(server.pid())) << "Ctrl+Z stops the server";

    server.Type("\n");
    ASSERT_TRUE(WaitForKeyMode(terminal.get(), true)) << "fg after Ctrl+Z";
    EXPECT_EQ(velmora::test::Get(server.port(), "/").status, 200);

    server.Type("\x1b");
    EXPECT_EQ(server.WaitForExit(), 0) << server.Output();
    EXPECT_EQ(AttributesOf(terminal.get()).c_lflag, FreshTerminalAttributes().c_lflag);
}

TEST(ConsoleUpdateCheck, TheBuiltInVersionIsUpToDateAndASecondEnterFetchesNothing)
{
    SKIP_ON_WINDOWS_SERVER("needs a pseudo-terminal");
    CannedHttpServer updates(CannedHttpServer::Answer(200, "20240002"));
    ServerProcess server(OnTerminal(UpdateEnvironment(updates.Url())));
    WaitForBanner(server, true);

    server.Type("\r");
    ASSERT_TRUE(server.WaitForOutput(kUpToDate)) << server.Output();
    EXPECT_EQ(LinesAfterBanner(server), (std::vector<std::string>{"", kUpToDate}));

    server.Type("\r");
    server.Type("\x1b");  // read after the second Enter has been handled
    EXPECT_EQ(server.WaitForExit(), 0);
    EXPECT_EQ(updates.Requests().size(), 1u);
    EXPECT_EQ(LinesAfterBanner(server), (std::vector<std::string>{"", kUpToDate})) << server.Output();
}

TEST(ConsoleUpdateCheck, AnotherVersionIsAnnouncedOnceBetweenEmptyLines)
{
    SKIP_ON_WINDOWS_SERVER("needs a pseudo-terminal");
    CannedHttpServer updates(CannedHttpServer::Answer(200, "20240003"));
    ServerProcess server(OnTerminal(UpdateEnvironment(updates.Url())));
    WaitForBanner(server, true);

    server.Type("\r");
    ASSERT_TRUE(server.WaitForOutput(kNewVersion)) << server.Output();
    server.Type("\r");
    server.Type("\x1b");
    EXPECT_EQ(server.WaitForExit(), 0);

    const auto requests = updates.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("GET /velmora_version.txt HTTP/1.1\r\n", 0), 0u) << requests[0];
    EXPECT_EQ(LinesAfterBanner(server), (std::vector<std::string>{"", kNewVersion, ""})) << server.Output();
}

TEST(ConsoleUpdateCheck, NoUpdateServerCountsAsUpToDateAndEscWaitsForTheResult)
{
    SKIP_ON_WINDOWS_SERVER("needs a pseudo-terminal");
    const std::string closed = "http://127.0.0.1:" + std::to_string(velmora::test::FreePort()) + "/velmora_version.txt";
    ServerProcess server(OnTerminal(UpdateEnvironment(closed)));
    WaitForBanner(server, true);

    // Esc arrives while the check runs; it is read only once the result is out.
    server.Type("\r");
    server.Type("\x1b");
    EXPECT_EQ(server.WaitForExit(), 0);
    EXPECT_EQ(LinesAfterBanner(server), (std::vector<std::string>{"", kUpToDate})) << server.Output();
}

TEST(ConsoleUpdateCheck, AStopDuringTheCheckEndsTheRunWithoutAResult)
{
    SKIP_ON_WINDOWS_SERVER("needs a pseudo-terminal and SIGTERM");
    CannedHttpServer silent("");  // accepts the request and never answers
    ServerProcess server(OnTerminal(UpdateEnvironment(silent.Url())));
    WaitForBanner(server, true);

    server.Type("\r");
    ASSERT_TRUE(silent.WaitForRequests(1));
    EXPECT_EQ(server.Signal(SIGTERM), 0);
    EXPECT_TRUE(LinesAfterBanner(server).empty()) << server.Output();
    EXPECT_NE(velmora::test::ReadFileText(server.logFile()).find("Program Start"), std::string::npos);
}

TEST(ConsolePipe, ALoneEscByteEndsTheRun)
{
    // Esc alone, and Esc followed by a byte that cannot continue an escape sequence: what
    // `echo -e '\e'` and `printf '\x1b\r'` send.
    for (const std::string keys : {"\x1b", "\x1b\n", "\x1b\r", "\x1b\x1b"}) {
        ServerProcess server;
        WaitForBanner(server, false);
        server.Type(keys);
        EXPECT_EQ(server.WaitForExit(), 0) << keys.size();
        EXPECT_EQ(server.Output().find(kWindowPlacement), std::string::npos) << "no window to place";
        EXPECT_NE(velmora::test::ReadFileText(server.logFile()).find("Program Start"), std::string::npos);
    }
}

TEST(ConsolePipe, TheEndOfInputLeavesTheServerServing)
{
    velmora::test::TempFolder published;
    published.WriteFile("still.txt", "here");
    ServerOptions options;
    options.args = {"path=" + velmora::test::ServerPath(published.path())};
    ServerProcess server(options);
    WaitForBanner(server, false);

    server.CloseInput();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the key thread see the end

    ASSERT_TRUE(server.Running());
    const auto answer = velmora::test::Get(server.port(), "/still.txt");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "here");
    EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
