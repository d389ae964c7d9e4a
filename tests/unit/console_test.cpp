/*
 * Checks the console side of the server: the banner, the thread that prints it and flushes the
 * log, the update check and the reading of keys. The code under test uses the real standard
 * descriptors, so RedirectedDescriptor swaps descriptor 0 or 1 and puts it back, and
 * CapturedStdout and StdinFromBytes build on it with pipes. Tests of terminal modes use a
 * Pseudoterminal as standard input. The update check talks to a CannedHttpServer on this machine,
 * and a StopFlag ends waits for the network and for keys.
 */
#include "canned_http_server.h"
#include "common/platform/linux/unique_fd.h"
#include "platform/console.h"
#include "program/console.h"
#include "program/update_check.h"
#include "server_process.h"
#include "site/activity_log.h"
#include "text/interface_texts.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using velmora::test::CannedHttpServer;

// Parentheses are needed: with braces this would be a string of the two characters with the codes
// 41 and '*'.
const std::string kStars(41, '*');

// The other settings keep their defaults.
ServerSettings SettingsWith(const std::string& folder, std::int32_t port)
{
    ServerSettings settings;
    settings.serveFolder = folder;
    settings.serverPort = port;
    return settings;
}

// Points a standard descriptor (0 or 1) somewhere else for the life of the object.
class RedirectedDescriptor {
public:
    // target -1 closes the descriptor instead.
    RedirectedDescriptor(int standardFd, int target) : standardFd_(standardFd), saved_(::dup(standardFd))
    {
        // The original was duplicated in the initializer list, before this step overwrites it.
        // dup2 makes a descriptor of its own, so the caller may close target afterwards.
        if (target < 0) {
            ::close(standardFd_);
        } else {
            ::dup2(target, standardFd_);
        }
    }
    // dup2 closes whatever stands at the number and puts the original back in one step. Nested
    // redirections of the same descriptor must end in reverse order.
    ~RedirectedDescriptor() { ::dup2(saved_.get(), standardFd_); }
    // A copy would restore the descriptor a second time, perhaps after someone else has redirected
    // it.
    RedirectedDescriptor(const RedirectedDescriptor&) = delete;
    RedirectedDescriptor& operator=(const RedirectedDescriptor&) = delete;

private:
    int standardFd_;
    // A duplicate of the original descriptor, kept open so that it can be restored.
    UniqueFd saved_;
};

// Reads until the end of the data or an error. On a pipe the end comes only after every write end
// is closed; until then this blocks.
std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// Collects what is written to standard output while it lives.
class CapturedStdout {
public:
    CapturedStdout()
    {
        int ends[2];
        if (::pipe(ends) != 0) {
            throw std::runtime_error("pipe");
        }
        reader_.reset(ends[0]);
        // Closed when the constructor returns, which leaves descriptor 1 as the only write end.
        // Were it kept open, ReadAll in Text would never see the end.
        UniqueFd writer(ends[1]);
        redirect_.emplace(STDOUT_FILENO, writer.get());
    }

    // Ends the capture and returns everything written.
    std::string Text()
    {
        // Restoring standard output closes the last write end, so it must come before the reading.
        // Stream buffers are not flushed here, so text still held in one would be missing. Nobody
        // reads before this point either, so the output has to fit into the pipe's buffer.
        redirect_.reset();
        return ReadAll(reader_.get());
    }

private:
    UniqueFd reader_;
    // Optional, because it can be built only once the pipe exists and must end before the object
    // does.
    std::optional<RedirectedDescriptor> redirect_;
};

// Standard input reading the given bytes from a pipe whose writer is already closed.
class StdinFromBytes {
public:
    explicit StdinFromBytes(const std::string& bytes)
    {
        int ends[2];
        if (::pipe(ends) != 0) {
            throw std::runtime_error("pipe");
        }
        UniqueFd reader(ends[0]);
        UniqueFd writer(ends[1]);
        // All bytes are written before anyone reads, so they must fit into the pipe's buffer. An
        // empty string writes 0 bytes, which passes the check and leaves only the end of input.
        if (::write(writer.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            throw std::runtime_error("write");
        }
        // Descriptor 0 keeps the read end open after both local descriptors are closed. With no
        // writer left, the end of input follows the last byte.
        redirect_.emplace(STDIN_FILENO, reader.get());
    }

private:
    std::optional<RedirectedDescriptor> redirect_;
};

// A terminal without a screen: bytes written to the master arrive at the slave as typed keys, and
// what the terminal echoes can be read from the master.
class Pseudoterminal {
public:
    Pseudoterminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        // The slave can be opened only after grantpt and unlockpt. O_NOCTTY keeps it from becoming
        // the controlling terminal of the test process.
        if (!master_ || ::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0) {
            throw std::runtime_error("posix_openpt");
        }
        slave_.reset(::open(::ptsname(master_.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!slave_) {
            throw std::runtime_error("open slave");
        }
    }

    int master() const { return master_.get(); }
    int slave() const { return slave_.get(); }

    // Asks the terminal anew each time, so calls before, during and after a KeyboardInput can be
    // compared.
    termios Attributes() const
    {
        termios attributes{};
        ::tcgetattr(slave_.get(), &attributes);
        return attributes;
    }

private:
    UniqueFd master_;
    UniqueFd slave_;
};

std::vector<Key> ReadUntilEnd(KeyboardInput& keyboard)
{
    StopFlag neverSet;
    std::vector<Key> keys;
    // The limit lets a keyboard that never reports an end fail the comparison instead of hanging
    // the test; the longest expected list has far fewer keys. The closing EndOfInput or Stopped is
    // part of the result.
    while (keys.size() < 20) {
        const Key key = keyboard.Read(neverSet);
        keys.push_back(key);
        if (key == Key::EndOfInput || key == Key::Stopped) {
            break;
        }
    }
    return keys;
}

// Without ICANON bytes arrive before Enter is pressed, without ECHO they are not shown, and VMIN 1
// lets a read return after a single byte.
bool KeyModeIsOn(const termios& attributes)
{
    return (attributes.c_lflag & (ICANON | ECHO)) == 0 && attributes.c_cc[VMIN] == 1;
}

// --- Banner ------------------------------------------------------------------------------------

TEST(Banner, HasTenLinesWithTheFinalSettings)
{
    // The empty strings are lines of the banner too, the last one included; they set it apart from
    // what is printed next.
    const std::vector<std::string> expected = {
        kStars,
        "       Velmora",
        "         www.example.net",
        "",
        kStars,
        "",
        "- Root:    /srv/share",
        "- LogFile:  /opt/velmora/log.txt",
        "- Address:  http://192.168.1.20:8080",
        "",
    };
    EXPECT_EQ(BannerLines(LoadInterfaceTexts(false), SettingsWith("/srv/share", 8080), "/opt/velmora/log.txt",
                          "192.168.1.20", "www.example.net"),
              expected);
}

// Only the labels and the title change with the language. Chinese characters in the path must come
// through unescaped, and port 80 is left out of the address.
TEST(Banner, UsesTheChineseLabelsWithTheSameSeparators)
{
    const std::vector<std::string> expected = {
        kStars,
        "       Velmora - Brindlewick",
        "         www.example.net",
        "",
        kStars,
        "",
        "- 根目录:    /srv/共享",
        "- 日志文件:  /opt/velmora/log.txt",
        "- 访问地址:  http://10.0.0.7",
        "",
    };
    EXPECT_EQ(BannerLines(LoadInterfaceTexts(true), SettingsWith("/srv/共享", 80), "/opt/velmora/log.txt",
                          "10.0.0.7", "www.example.net"),
              expected);
}

TEST(Banner, AddressShowsThePortListenedOnUnlessItIs80)
{
    struct Case {
        std::int32_t port;
        std::string addressLine;
    };
    // The address is built from the port listened on, not from the number given: 65616 has 80 in
    // its low 16 bits, so no port is shown, while -1 gives 65535.
    const std::vector<Case> cases = {
        {80, "- Address:  http://10.0.0.7"},
        {8080, "- Address:  http://10.0.0.7:8080"},
        {70000, "- Address:  http://10.0.0.7:4464"},  // 70000 & 0xFFFF
        {65536 + 80, "- Address:  http://10.0.0.7"},  // listens on 80
        {-1, "- Address:  http://10.0.0.7:65535"},
    };
    for (const Case& c : cases) {
        const auto lines = BannerLines(LoadInterfaceTexts(false), SettingsWith("/srv", c.port), "/l/log.txt",
                                       "10.0.0.7", "www.example.net");
        // Stops the test before an index into a list that is too short.
        ASSERT_EQ(lines.size(), 10u);
        EXPECT_EQ(lines[8], c.addressLine) << "port " << c.port;
    }
}

// A raw line feed in a path would break the ten-line layout, and a carriage return would overwrite
// the start of its line. "\r" becomes the four characters \x0d.
TEST(Banner, ControlCharactersInPathsAreShownAsEscapes)
{
    const auto lines = BannerLines(LoadInterfaceTexts(false), SettingsWith("/srv/a\nb\x7f", 8080),
                                   "/opt/v\relmora/log.txt", "10.0.0.7", "www.example.net");
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[6], "- Root:    /srv/a\\x0ab\\x7f");
    EXPECT_EQ(lines[7], "- LogFile:  /opt/v\\x0delmora/log.txt");
}

// --- Log flush thread --------------------------------------------------------------------------

TEST(LogFlushThread, PrintsTheBannerAndFlushesQueuedLinesWhenStopped)
{
    velmora::test::TempFolder folder;
    ActivityLog log;
    ASSERT_TRUE(log.Open(folder.path().string() + "/"));
    // Queued but not flushed, so finding it in the file later proves that the flush thread wrote
    // it.
    log.LogLine("Program Start");

    // The capture must begin before the thread does, or the banner would go to the real output.
    CapturedStdout output;
    LogFlushThread flushing({"first", "second"}, log);
    flushing.Stop();  // well within the first second
    // A second Stop must do no harm and print nothing more.
    flushing.Stop();

    EXPECT_EQ(output.Text(), "first\nsecond\n");
    EXPECT_NE(velmora::test::ReadFileText(log.FilePath()).find("Program Start"), std::string::npos);
}

// --- Update check ------------------------------------------------------------------------------

TEST(UpdateCheck, OnlyTheExactBuiltInVersionOrAnErrorIsUpToDate)
{
    struct Case {
        std::string text;
        bool upToDate;
    };
    // The first five bytes decide, in any case: "eRrOr" matches, "errand" starts with "erran" and
    // does not. Any other text is compared whole with the built-in version.
    const std::vector<Case> cases = {
        {"20240002", true},
        {"20240002\n", false},  // compared whole, nothing trimmed
        {" 20240002", false},
        {"20240003", false},
        {"20240001", false},  // an older number is "new" too: no ordering
        {"", false},
        {"error...", true},
        {"Error: x", true},
        {"eRrOr", true},
        {"ERRO", false},  // shorter than five bytes: taken whole
        {"Erro", false},
        {"errand", false},
        {"ERROR", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsUpToDate(c.text), c.upToDate) << "\"" << c.text << "\"";
    }
}

TEST(UpdateCheck, UrlComesFromTheEnvironmentWhenSet)
{
    const char* before = std::getenv("VELMORA_UPDATE_URL");
    // Copied before the first setenv, which may invalidate the pointer from getenv.
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;

    ::setenv("VELMORA_UPDATE_URL", "http://127.0.0.1:1/v.txt", 1);
    EXPECT_EQ(UpdateFileUrl(), "http://127.0.0.1:1/v.txt");
    ::setenv("VELMORA_UPDATE_URL", "", 1);
    // A variable that is set but empty must give the same built-in URL as one that is not set,
    // which the comparison after unsetenv checks.
    const std::string built = UpdateFileUrl();
    ::unsetenv("VELMORA_UPDATE_URL");
    EXPECT_EQ(UpdateFileUrl(), built);
    EXPECT_EQ(built.rfind("http://", 0), 0u) << built;
    EXPECT_NE(built.find("/velmora_version.txt"), std::string::npos) << built;

    if (saved) {
        ::setenv("VELMORA_UPDATE_URL", saved->c_str(), 1);
    }
}

// The test framework builds a new fixture for each test, so a flag set in one does not stop the
// requests of the next.
class FetchVersion : public ::testing::Test {
protected:
    StopFlag stop_;
};

TEST_F(FetchVersion, ReturnsTheBodyOfA200AnswerWhole)
{
    CannedHttpServer server(CannedHttpServer::Answer(200, "20240002\r\n"));
    // The line end stays in the text. As IsUpToDate compares whole texts, such an answer would not
    // count as the current version.
    EXPECT_EQ(FetchVersionText(server.Url(), stop_), "20240002\r\n");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("GET /velmora_version.txt HTTP/1.1\r\n", 0), 0u) << requests[0];
}

TEST_F(FetchVersion, FailuresBecomeErrorTexts)
{
    struct Case {
        std::string name;
        std::string answer;
        std::string expectedStart;
    };
    // The 404 answer carries the current version as its body, which must not be taken for a valid
    // reply. A redirect must not lead from http to a local file, and 70000 bytes are more than a
    // version file may have.
    const std::vector<Case> cases = {
        {"not found", CannedHttpServer::Answer(404, "20240002"), "Error: HTTP status 404"},
        {"server error", CannedHttpServer::Answer(500, "Error"), "Error: HTTP status 500"},
        {"no content", CannedHttpServer::Answer(204, ""), "Error: HTTP status 204"},
        {"too large", CannedHttpServer::Answer(200, std::string(70000, '9')), "Error: "},
        {"redirect to a file", CannedHttpServer::Answer(302, "", {"Location: file:///etc/hostname"}), "Error: "},
        {"not http", "SSH-2.0-OpenSSH\r\n", "Error: "},
    };
    for (const Case& c : cases) {
        CannedHttpServer server(c.answer);
        const std::string text = FetchVersionText(server.Url(), stop_);
        EXPECT_EQ(text.rfind(c.expectedStart, 0), 0u) << c.name << ": " << text;
        // A failed check must not look like a new version, which is why the texts start with
        // "Error".
        EXPECT_TRUE(IsUpToDate(text)) << c.name;
    }
}

TEST_F(FetchVersion, RefusesOtherSchemesAndUnreachableHosts)
{
    // The first two have schemes that must be refused, although a local file could be read. The
    // third uses a free port, so the connection finds no listener.
    const std::vector<std::string> urls = {
        "file:///etc/hostname",
        "ftp://127.0.0.1/v.txt",
        "http://127.0.0.1:" + std::to_string(velmora::test::FreePort()) + "/v.txt",
    };
    for (const std::string& url : urls) {
        const std::string text = FetchVersionText(url, stop_);
        EXPECT_EQ(text.rfind("Error: ", 0), 0u) << url << ": " << text;
    }
}

TEST_F(FetchVersion, StopEndsAWaitingRequestBeforeItTimesOut)
{
    CannedHttpServer silent("");  // accepts, never answers
    std::thread stopper([&] {
        // Waits until the request has arrived, so the stop hits a fetch that is already waiting
        // for its answer.
        silent.WaitForRequests(1);
        stop_.Set();
    });
    const std::string text = FetchVersionText(silent.Url(), stop_);
    stopper.join();
    EXPECT_EQ(text.rfind("Error: ", 0), 0u) << text;
    // A timeout would also give an error text, so this tells the stop apart from one.
    EXPECT_EQ(text.find("timed out"), std::string::npos) << text;
}

TEST_F(FetchVersion, ANewVersionIsAnnouncedBetweenEmptyLines)
{
    // One more than the built-in version, so the text is neither equal nor an error.
    CannedHttpServer server(CannedHttpServer::Answer(200, "20240003"));
    CapturedStdout output;
    RunUpdateCheck(LoadInterfaceTexts(false), server.Url(), stop_);
    EXPECT_EQ(output.Text(), "\nA new version is available. Please visit the website to download it.\n\n");
}

TEST_F(FetchVersion, AStoppedCheckPrintsNothing)
{
    CannedHttpServer server(CannedHttpServer::Answer(200, "20240002"));
    // Set before the check starts, although the server would answer. Not even the empty lines
    // around a message may appear.
    stop_.Set();
    CapturedStdout output;
    RunUpdateCheck(LoadInterfaceTexts(false), server.Url(), stop_);
    EXPECT_EQ(output.Text(), "");
}

// --- Keys --------------------------------------------------------------------------------------

TEST(KeyboardInput, TellsEnterAndALoneEscFromOtherBytesAndSequences)
{
    struct Case {
        std::string bytes;
        std::vector<Key> keys;
    };
    using enum Key;
    // A sequence counts as one Other however long it is, so none of its bytes is taken for a key.
    // Esc followed by CR or LF gives a single Escape and the second byte is used up, so no Enter
    // follows. Bytes outside ASCII are not combined: a Chinese character of three bytes gives
    // three Others.
    const std::vector<Case> cases = {
        {"", {EndOfInput}},
        {"\r", {Enter, EndOfInput}},
        {"\n", {Enter, EndOfInput}},
        {"a", {Other, EndOfInput}},
        {"\x1b", {Escape, EndOfInput}},
        {"\x1b[A", {Other, EndOfInput}},        // arrow up
        {"\x1bOP", {Other, EndOfInput}},        // F1
        {"\x1b[15~", {Other, EndOfInput}},      // F5
        {"\x1b[1;5C\r", {Other, Enter, EndOfInput}},  // Ctrl+Right, then Enter
        {"\x1bx", {Other, EndOfInput}},         // Alt+x
        {"\x1b[A\x1b", {Other, Escape, EndOfInput}},
        // Esc then a byte that cannot continue it: Esc (echo -e '\e' sends Esc and LF)
        {"x\x1b\r", {Other, Escape, EndOfInput}},
        {"\x1b\n", {Escape, EndOfInput}},
        {"\x1b\x1b", {Escape, EndOfInput}},
        {"\xe4\xb8\xad\r", {Other, Other, Other, Enter, EndOfInput}},
    };
    for (const Case& c : cases) {
        // Must come before the KeyboardInput, which works on descriptor 0, and so also outlives
        // it.
        StdinFromBytes input(c.bytes);
        KeyboardInput keyboard;
        EXPECT_EQ(ReadUntilEnd(keyboard), c.keys) << ::testing::PrintToString(c.bytes);
    }
}

TEST(KeyboardInput, ClosedStdinIsTheEndOfInput)
{
    // Closes descriptor 0 for this test. The read must report the end at once, not wait or fail
    // otherwise.
    RedirectedDescriptor closed(STDIN_FILENO, -1);
    KeyboardInput keyboard;
    StopFlag stop;
    EXPECT_EQ(keyboard.Read(stop), Key::EndOfInput);
}

TEST(KeyboardInput, StopEndsAWaitForKeys)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    UniqueFd reader(ends[0]);
    UniqueFd writer(ends[1]);  // open: no key and no end of input
    RedirectedDescriptor input(STDIN_FILENO, reader.get());
    KeyboardInput keyboard;
    StopFlag stop;
    // The flag may be set before Read starts or while it waits; both must give Stopped.
    std::thread stopper([&] { stop.Set(); });
    EXPECT_EQ(keyboard.Read(stop), Key::Stopped);
    stopper.join();
}

TEST(KeyboardInput, OnATerminalSwitchesToKeysWithoutEchoAndRestores)
{
    Pseudoterminal terminal;
    RedirectedDescriptor input(STDIN_FILENO, terminal.slave());
    const termios before = terminal.Attributes();
    // Makes sure the terminal starts in line mode with echo, since otherwise the checks below
    // would prove nothing.
    ASSERT_FALSE(KeyModeIsOn(before));
    {
        KeyboardInput keyboard;
        const termios during = terminal.Attributes();
        EXPECT_TRUE(KeyModeIsOn(during));
        EXPECT_NE(during.c_lflag & ISIG, 0u) << "Ctrl+C must still interrupt";

        // Typed only after the mode has changed, as the terminal would echo earlier bytes. The
        // last Esc has nothing after it while the terminal stays open, so it must be recognised
        // without a further byte or an end of input.
        const std::string typed = "\r\x1b[B\x1b";  // no Enter needed to deliver keys
        ASSERT_EQ(::write(terminal.master(), typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
        StopFlag stop;
        EXPECT_EQ(keyboard.Read(stop), Key::Enter);
        EXPECT_EQ(keyboard.Read(stop), Key::Other);
        EXPECT_EQ(keyboard.Read(stop), Key::Escape);
    }
    // The block has ended, so the destructor of KeyboardInput has run while descriptor 0 still
    // refers to this terminal.
    const termios after = terminal.Attributes();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);

    // Nothing was echoed while keys were read.
    pollfd echoed{terminal.master(), POLLIN, 0};
    // Echoed bytes would be waiting at the master; 0 means that nothing is there to read.
    EXPECT_EQ(::poll(&echoed, 1, 0), 0);
}

TEST(KeyboardInputDeathTest, TerminalIsRestoredWhenTheProgramEndsWithoutUnwinding)
{
    // The child must share this terminal, so it is forked, not started afresh.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The settings belong to the terminal and not to a process, so the parent sees here what the
    // child left behind.
    Pseudoterminal terminal;
    RedirectedDescriptor input(STDIN_FILENO, terminal.slave());
    const termios before = terminal.Attributes();

    // std::exit does not destroy local objects, so the destructor of KeyboardInput cannot do the
    // restoring. Code 3 shows that the key mode was on in the child; 4 would mean there was
    // nothing to restore.
    EXPECT_EXIT(
        {
            KeyboardInput keyboard;
            std::exit(KeyModeIsOn(terminal.Attributes()) ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(terminal.Attributes().c_lflag, before.c_lflag);

    // abort skips exit handlers as well as destructors. The child must still die of SIGABRT, so
    // restoring the terminal may not swallow the signal.
    EXPECT_EXIT(
        {
            KeyboardInput keyboard;
            if (KeyModeIsOn(terminal.Attributes())) {
                std::abort();
            }
            std::exit(4);
        },
        ::testing::KilledBySignal(SIGABRT), "");
    EXPECT_EQ(terminal.Attributes().c_lflag, before.c_lflag);

    // The same for a signal sent from outside the normal flow. The default action is set before
    // KeyboardInput is built, so that it cannot undo anything KeyboardInput sets up for the
    // signal.
    EXPECT_EXIT(
        {
            ::signal(SIGBUS, SIG_DFL);  // a sanitizer's own handler would report and exit instead
            KeyboardInput keyboard;
            if (KeyModeIsOn(terminal.Attributes())) {
                ::kill(::getpid(), SIGBUS);
            }
            std::exit(4);
        },
        ::testing::KilledBySignal(SIGBUS), "");
    EXPECT_EQ(terminal.Attributes().c_lflag, before.c_lflag);
}

}  // namespace
