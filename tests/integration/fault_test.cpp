// Faults survived with nothing lost: a server killed in the middle of an upload, a full disk
// under the published folder and under the log, and transfers that clients break off.
#include "http_client.h"
#include "multipart.h"
#include "server_process.h"
#include "common/platform/linux/unique_fd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <thread>

namespace velmora::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kMiB = 1 << 20;

constexpr char kTempPrefix[] = ".velmora-upload-";

// The two ways an upload is written before it is whole.
struct TemporaryKind {
    const char* name;
    bool named;
};
constexpr TemporaryKind kTemporaryKinds[] = {{"unnamed temporaries", false}, {"named temporaries", true}};

// For named temporaries the server runs as on a file system without unnamed files, where
// every new file gets a temporary name.
ServerOptions PublishingWith(const fs::path& folder, const TemporaryKind& kind)
{
    ServerOptions options = Publishing(folder);
    if (kind.named) {
        options.launcher = {VELMORA_WITHOUT_UNNAMED_FILES_PROGRAM};
    }
    return options;
}

std::size_t TemporariesBelow(const fs::path& folder)
{
    const std::set<std::string> tree = TreeOf(folder);
    return static_cast<std::size_t>(std::count_if(tree.begin(), tree.end(), [](const std::string& entry) {
        return fs::path(entry).filename().string().starts_with(kTempPrefix);
    }));
}

// The folder of the server's records of named temporaries.
fs::path JournalOf(const fs::path& runtimeFolder)
{
    return runtimeFolder / "velmora" / "uploads";
}

std::string PatternBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

// Waits until done() holds; false when deadline passes first.
template <typename Condition>
bool WaitUntil(Condition done, std::chrono::seconds deadline = std::chrono::seconds(60))
{
    const auto end = Clock::now() + deadline;
    while (!done()) {
        if (Clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The size of the file the process has open below folder, the largest when there are several:
// where an upload stands, named or not.
std::uint64_t OpenFileSizeBelow(pid_t pid, const fs::path& folder)
{
    std::uint64_t largest = 0;
    std::error_code error;
    const std::string prefix = folder.string() + "/";
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
         !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code ignored;
        const fs::path target = fs::read_symlink(it->path(), ignored);
        if (!ignored && target.string().starts_with(prefix) && fs::is_regular_file(it->path(), ignored)) {
            largest = std::max<std::uint64_t>(largest, fs::file_size(it->path(), ignored));
        }
    }
    return largest;
}

// An upload of one file whose body is announced whole and then streamed by the caller.
class StreamedUpload {
public:
    StreamedUpload(std::uint16_t port, const std::string& target, const std::string& fileName,
                   std::uint64_t contentSize)
        : connection_(port)
    {
        const FormBody frame = MultipartForm({{fileName, "@"}});
        const std::size_t at = frame.body.find('@');
        tail_ = frame.body.substr(at + 1);
        connection_.Send(PostHead(port, target, frame.contentType, at + contentSize + tail_.size()));
        connection_.Send(frame.body.substr(0, at));
    }

    void SendContent(const std::string& bytes) { connection_.Send(bytes); }

    // Sends size bytes of filler content, MiB by MiB.
    void SendContent(std::uint64_t size)
    {
        const std::string block(kMiB, 'u');
        for (std::uint64_t sent = 0; sent < size; sent += kMiB) {
            connection_.Send(block.substr(0, std::min<std::uint64_t>(kMiB, size - sent)));
        }
    }

    // Sends the end of the form and reads the status code of the answer.
    int Finish()
    {
        connection_.Send(tail_);
        char answer[64] = {};
        if (connection_.Receive(answer, sizeof(answer) - 1, 60) < 12) {
            return 0;
        }
        return std::atoi(answer + 9);
    }

private:
    Connection connection_;
    std::string tail_;
};

// --- A server killed in the middle of an upload -----------------------------------------------

TEST(KilledServer, UploadCutByKillLeavesNoFileAndTheNextStartNoTemporary)
{
    SKIP_ON_WINDOWS_SERVER("reads open files from /proc and the XDG_RUNTIME_DIR work folder");
    constexpr std::uint64_t kAnnounced = 1024 * kMiB;
    constexpr std::uint64_t kStreamed = 256 * kMiB;
    for (const TemporaryKind& kind : kTemporaryKinds) {
        SCOPED_TRACE(kind.name);
        const TempFolder share;
        ServerProcess first(PublishingWith(share.path(), kind));
        {
            StreamedUpload upload(first.port(), "/", "huge.bin", kAnnounced);
            upload.SendContent(kStreamed);
            // Mid-way: most of what was sent is on the disk.
            ASSERT_TRUE(WaitUntil([&] { return OpenFileSizeBelow(first.pid(), share.path()) >= kStreamed * 3 / 4; }));
            EXPECT_EQ(TemporariesBelow(share.path()), kind.named ? 1u : 0u);
            EXPECT_EQ(first.Signal(SIGKILL), 128 + SIGKILL);
        }
        // A named temporary outlives the process; no file ever has the final name.
        EXPECT_EQ(TemporariesBelow(share.path()), kind.named ? 1u : 0u);
        EXPECT_FALSE(fs::exists(share.path() / "huge.bin"));

        ServerOptions again = PublishingWith(share.path(), kind);
        again.env["XDG_RUNTIME_DIR"] = first.runtimeFolder().string();
        ServerProcess second(again);
        EXPECT_EQ(TreeOf(share.path()), std::set<std::string>{});
        EXPECT_EQ(TreeOf(JournalOf(first.runtimeFolder())), std::set<std::string>{});
        // The journal goes on working for the uploads of the new run.
        StreamedUpload small(second.port(), "/", "small.bin", kMiB);
        small.SendContent(kMiB);
        EXPECT_EQ(small.Finish(), 200);
        EXPECT_EQ(TreeOf(share.path()), std::set<std::string>{"small.bin"});
        EXPECT_EQ(TreeOf(JournalOf(first.runtimeFolder())), std::set<std::string>{});
    }
}

// Two servers of one user share the private folder: a start must not take the temporaries of
// an upload that the other server is still receiving.
TEST(KilledServer, StartLeavesTheTemporariesOfARunningServerAlone)
{
    SKIP_ON_WINDOWS_SERVER("shares one XDG_RUNTIME_DIR work folder between two servers");
    const TempFolder share;
    ServerProcess first(PublishingWith(share.path(), kTemporaryKinds[1]));
    StreamedUpload upload(first.port(), "/", "running.bin", 8 * kMiB);
    upload.SendContent(4 * kMiB);
    ASSERT_TRUE(WaitUntil([&] { return OpenFileSizeBelow(first.pid(), share.path()) >= 2 * kMiB; }));

    ServerOptions other = PublishingWith(share.path(), kTemporaryKinds[1]);
    other.env["XDG_RUNTIME_DIR"] = first.runtimeFolder().string();
    ServerProcess second(other);
    EXPECT_EQ(TemporariesBelow(share.path()), 1u);
    EXPECT_EQ(TreeOf(JournalOf(first.runtimeFolder())).size(), 1u);

    upload.SendContent(4 * kMiB);
    EXPECT_EQ(upload.Finish(), 200);
    EXPECT_EQ(TreeOf(share.path()), std::set<std::string>{"running.bin"});
    EXPECT_EQ(fs::file_size(share.path() / "running.bin"), 8 * kMiB);
    EXPECT_EQ(TreeOf(JournalOf(first.runtimeFolder())), std::set<std::string>{});
}

// Records left by an ended run remove its temporaries, and nothing else whatever they say.
TEST(KilledServer, StartRemovesOnlyTemporariesThatRecordsName)
{
    SKIP_ON_WINDOWS_SERVER("plants temporaries in the XDG_RUNTIME_DIR work folder");
    const TempFolder share;
    const TempFolder outside;
    const TempFolder runtime;
    fs::permissions(runtime.path(), fs::perms(0700));
    const fs::path journal = JournalOf(runtime.path());
    fs::create_directories(journal);
    fs::permissions(journal.parent_path(), fs::perms(0700));
    fs::create_directory_symlink(outside.path(), share.path() / "link-to-outside");
    const std::string sharePath = share.path().string() + "\n";
    const auto temp = [](char digit) { return std::string(kTempPrefix) + std::string(16, digit) + ".part"; };

    struct Case {
        const char* what;
        std::string name;                 // of the record and of what it names
        std::string record;               // the record's content
        std::function<fs::path()> plant;  // makes what the record names; returns it
        bool removed;
    };
    const std::vector<Case> cases = {
        {"a temporary of an ended run", temp('1'), sharePath,
         [&] { return share.WriteFile(temp('1'), "half"); }, true},
        {"a record without its line end (its run ended while writing it)", temp('2'), share.path().string(),
         [&] { return share.WriteFile(temp('2'), "kept"); }, false},
        {"a name not of the temporary form", "notes.txt", sharePath,
         [&] { return share.WriteFile("notes.txt", "kept"); }, false},
        {"a link under the temporary's name", temp('3'), sharePath,
         [&] {
             const fs::path target = outside.WriteFile("target.txt", "kept");
             fs::create_symlink(target, share.path() / temp('3'));
             return target;
         },
         false},
        {"a folder under the temporary's name", temp('4'), sharePath,
         [&] { return share.MakeFolder(temp('4')); }, false},
        {"a folder reached through a link", temp('5'), (share.path() / "link-to-outside").string() + "\n",
         [&] { return outside.WriteFile(temp('5'), "kept"); }, false},
    };
    std::map<std::string, fs::path> planted;
    for (const Case& c : cases) {
        planted[c.what] = c.plant();
        std::ofstream(journal / c.name) << c.record;
    }
    // A record that is a link is never read.
    const fs::path lured = share.WriteFile(temp('6'), "kept");
    std::ofstream(outside.path() / "record") << sharePath;
    fs::create_symlink(outside.path() / "record", journal / temp('6'));

    ServerOptions options = Publishing(share.path());
    options.env["XDG_RUNTIME_DIR"] = runtime.path().string();
    ServerProcess server(options);
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(fs::symlink_status(planted[c.what])), !c.removed) << c.what;
    }
    EXPECT_TRUE(fs::is_symlink(share.path() / temp('3'))) << "the planted link itself stays";
    EXPECT_TRUE(fs::exists(lured));
    EXPECT_TRUE(fs::exists(outside.path() / "record"));
    EXPECT_EQ(TreeOf(journal), std::set<std::string>{}) << "every record is gone after the start";
}

// --- A full disk --------------------------------------------------------------------------------

// A small file system of its own mounted on a new folder, unmounted at the end of the scope
// whatever happened.
class SmallDisk {
public:
    SmallDisk(const fs::path& at, const std::string& options) : path_(at)
    {
        fs::create_directories(at);
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_) {
            error_ = std::strerror(errno);
        }
    }
    ~SmallDisk()
    {
        if (mounted_) {
            ::umount2(path_.c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    const fs::path& path() const { return path_; }

    std::uint64_t FreeBytes() const
    {
        struct statvfs info {};
        ::statvfs(path_.c_str(), &info);
        return static_cast<std::uint64_t>(info.f_bfree) * info.f_frsize;
    }

    // Writes a file of that name until the disk is full.
    void Fill(const std::string& name) const
    {
        const UniqueFd file(::open((path_ / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        ASSERT_TRUE(file);
        const std::string block(64 * 1024, 'f');
        for (std::size_t size = block.size(); size > 0;) {
            if (::write(file.get(), block.data(), size) < 0) {
                ASSERT_EQ(errno, ENOSPC);
                size /= 2;  // down to the last byte that fits
            }
        }
        ASSERT_EQ(FreeBytes(), 0u);
    }

private:
    fs::path path_;
    bool mounted_ = false;
    std::string error_;
};

TEST(FullDisk, UploadLargerThanTheSpaceFailsWholeAndTheServerGoesOn)
{
    SKIP_ON_WINDOWS_SERVER("mounts a small tmpfs");
    for (const TemporaryKind& kind : kTemporaryKinds) {
        SCOPED_TRACE(kind.name);
        const TempFolder share;
        const SmallDisk disk(share.path() / "small", "size=2m");
        if (!disk.mounted()) {
            GTEST_SKIP() << "cannot mount a small file system here: " << disk.error();
        }
        share.WriteFile("small/filler.bin", std::string(kMiB, 'f'));
        ServerProcess server(PublishingWith(share.path(), kind));
        const std::uint64_t freeBefore = disk.FreeBytes();
        const std::string content = PatternBytes(2 * kMiB, 1);

        StreamedUpload upload(server.port(), "/small", "big.bin", content.size());
        upload.SendContent(content);
        EXPECT_EQ(upload.Finish(), 500);
        EXPECT_TRUE(server.WaitForLog("ERROR 127.0.0.1 upload failed: " + share.path().string()
                                      + "/small/big.bin (No space left on device)\r\n"))
            << ReadFileText(server.logFile());
        EXPECT_EQ(TreeOf(disk.path()), std::set<std::string>{"filler.bin"});
        EXPECT_EQ(TreeOf(JournalOf(server.runtimeFolder())), std::set<std::string>{});
        // Nothing of it is kept open either: the space comes back whole.
        EXPECT_TRUE(WaitUntil([&] { return disk.FreeBytes() == freeBefore; }))
            << disk.FreeBytes() << " bytes free, " << freeBefore << " before";

        const StreamedDownload filler = DownloadAndCount(server.port(), "/small/filler.bin");
        EXPECT_EQ(filler.status, 200);
        EXPECT_EQ(filler.received, kMiB);
        fs::remove(disk.path() / "filler.bin");
        StreamedUpload fits(server.port(), "/small", "fits.bin", content.size());
        fits.SendContent(content);
        EXPECT_EQ(fits.Finish(), 200);
        EXPECT_EQ(TreeOf(disk.path()), std::set<std::string>{"fits.bin"});
        EXPECT_TRUE(ReadFileText(disk.path() / "fits.bin") == content);
    }
}

// Splits a log into its lines; each must be a stamped line ending in CR LF.
std::vector<std::string> WholeLogLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a torn last line: " << text.substr(start);
            break;
        }
        const std::string line = text.substr(start, end - start);
        EXPECT_TRUE(line.size() > 20 && line[4] == '-' && line[13] == ':' && line[19] == ' ') << "torn: " << line;
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

// The log on a full disk: lines that cannot be written wait, and each is written once, in
// order and whole, when there is room again; a write that fits only part of them (the disk
// holds the rest of the log's last block) takes nothing back twice.
TEST(FullDisk, LogLosesNoLineWhileItsDiskIsFull)
{
    SKIP_ON_WINDOWS_SERVER("mounts a small tmpfs and runs the server as another user");
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const TempFolder share;
    const TempFolder state;
    const SmallDisk disk(state.path() / "state", "size=2m,mode=0755,uid=" + std::to_string(nobody->pw_uid)
                                                     + ",gid=" + std::to_string(nobody->pw_gid));
    if (!disk.mounted()) {
        GTEST_SKIP() << "cannot mount a small file system here: " << disk.error();
    }
    // As another user, who may not write beside the program: the log goes to the state folder.
    ServerOptions options = Publishing(share.path());
    options.user = "nobody";
    options.userOwnsBinaryFolder = false;
    options.env["XDG_STATE_HOME"] = disk.path().string();
    ServerProcess server(options);
    const fs::path log = disk.path() / "velmora" / "log.txt";
    ASSERT_TRUE(WaitUntil([&] { return ReadFileText(log).find("Program Start\r\n") != std::string::npos; }));

    disk.Fill("filler.bin");
    std::vector<std::string> markers;
    for (int i = 0; i < 200; ++i) {
        markers.push_back("/marker-" + std::to_string(1000 + i) + "-" + std::string(60, 'm'));
        EXPECT_EQ(Get(server.port(), markers.back()).status, 404);
    }
    // The timer flushes once a second: the disk stays full across a few of its flushes, which
    // can write no more than what is left of the log's last block.
    EXPECT_FALSE(WaitUntil([&] { return ReadFileText(log).find(markers.back()) != std::string::npos; },
                           std::chrono::seconds(3)));
    fs::remove(disk.path() / "filler.bin");
    markers.push_back("/marker-after-room");
    EXPECT_EQ(Get(server.port(), markers.back()).status, 404);
    EXPECT_EQ(server.Signal(SIGTERM), 0);

    std::vector<std::string> logged;
    for (const std::string& line : WholeLogLines(ReadFileText(log))) {
        const std::size_t at = line.find("/marker-");
        if (at != std::string::npos) {
            EXPECT_TRUE(line.substr(20).starts_with("WARN 127.0.0.1 got 404 File Not Found: ")) << line;
            logged.push_back(line.substr(at));
        }
    }
    EXPECT_EQ(logged.size(), markers.size());
    const auto [wrote, expected] = std::mismatch(logged.begin(), logged.end(), markers.begin(), markers.end());
    if (wrote != logged.end() || expected != markers.end()) {
        ADD_FAILURE() << "line " << (wrote - logged.begin()) << " of the markers: logged "
                      << (wrote != logged.end() ? *wrote : "nothing") << ", expected "
                      << (expected != markers.end() ? *expected : "nothing");
    }
}

// --- Transfers broken off -------------------------------------------------------------------------

// A raw client socket that can end in a reset instead of an orderly close.
class RawClient {
public:
    RawClient(std::uint16_t port, bool resetOnClose) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        if (resetOnClose) {
            const linger reset{1, 0};
            ::setsockopt(fd_.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
        }
    }

    void Send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
    }

    // Reads up to size bytes, fewer when the server ends first.
    void Read(std::size_t size)
    {
        std::vector<char> buffer(64 * 1024);
        while (size > 0) {
            pollfd readable{fd_.get(), POLLIN, 0};
            if (::poll(&readable, 1, 15000) <= 0) {
                return;
            }
            const ssize_t got = ::recv(fd_.get(), buffer.data(), std::min(size, buffer.size()), 0);
            if (got <= 0) {
                return;
            }
            size -= static_cast<std::size_t>(got);
        }
    }

private:
    UniqueFd fd_;
};

// Where an upload is cut off.
enum class Cut { InRequestHead, InPartHead, InContent, InBoundaryAfterFirstPart, InClosingBoundary, BeforeLastByte };
constexpr Cut kCuts[] = {Cut::InRequestHead, Cut::InPartHead, Cut::InContent, Cut::InBoundaryAfterFirstPart,
                         Cut::InClosingBoundary, Cut::BeforeLastByte};

struct BrokenUpload {
    std::string bytes;                                     // what is sent before the client goes
    std::vector<std::pair<std::string, std::string>> parts;  // file name and content
};

// Two file parts; the first is whole, and so saved, when the cut comes after it.
BrokenUpload MakeBrokenUpload(std::uint16_t port, int number, Cut cut, std::mt19937& random)
{
    const std::string prefix = "up-" + std::to_string(number);
    const std::size_t firstSize = 64 * 1024 + random() % (256 * 1024);
    const std::size_t secondSize = random() % (128 * 1024);
    BrokenUpload upload;
    upload.parts = {{prefix + "-a.bin", PatternBytes(firstSize, number)},
                    {prefix + "-b.bin", PatternBytes(secondSize, number + 1000)}};
    const FormBody form = MultipartForm({{upload.parts[0].first, upload.parts[0].second},
                                         {upload.parts[1].first, upload.parts[1].second}});
    const std::string head = PostHead(port, "/uploads", form.contentType, form.body.size());
    const std::string all = head + form.body;
    const std::size_t firstContent = head.size() + form.body.find("\r\n\r\n") + 4;
    const std::size_t secondBoundary = firstContent + upload.parts[0].second.size();
    const std::size_t closingBoundary = all.rfind("\r\n--");
    const auto between = [&random](std::size_t from, std::size_t to) { return from + random() % (to - from); };
    std::size_t at = 0;
    switch (cut) {
    case Cut::InRequestHead: at = between(1, head.size()); break;
    case Cut::InPartHead: at = between(head.size(), firstContent); break;
    case Cut::InContent: at = between(firstContent, secondBoundary); break;
    case Cut::InBoundaryAfterFirstPart: at = between(secondBoundary, secondBoundary + 44); break;
    case Cut::InClosingBoundary: at = between(closingBoundary, all.size()); break;
    case Cut::BeforeLastByte: at = all.size() - 1; break;
    }
    upload.bytes = all.substr(0, at);
    return upload;
}

std::string DownloadHead(std::uint16_t port, std::uint64_t fileSize, std::mt19937& random)
{
    std::vector<std::pair<std::string, std::string>> headers;
    switch (random() % 3) {
    case 0: break;
    case 1: headers.push_back({"Range", "bytes=" + std::to_string(random() % fileSize) + "-"}); break;
    default: {
        const std::uint64_t first = random() % fileSize;
        const std::uint64_t last = first + random() % (fileSize - first);
        headers.push_back({"Range", "bytes=" + std::to_string(first) + "-" + std::to_string(last)});
    }
    }
    return BuildRequest(port, "GET", "/big.bin", headers, "");
}

// What a server holds that broken transfers could leak.
struct Holdings {
    int descriptors = 0;
    int threads = 0;
    std::size_t temporaries = 0;
    // Nothing beyond what the other holds; less is fine, as a figure at rest can still hold
    // a thread or socket of a connection that was about to go.
    bool Within(const Holdings& other) const
    {
        return descriptors <= other.descriptors && threads <= other.threads && temporaries <= other.temporaries;
    }
};

std::ostream& operator<<(std::ostream& out, const Holdings& h)
{
    return out << h.descriptors << " descriptors, " << h.threads << " threads, " << h.temporaries << " temporaries";
}

TEST(BrokenTransfers, ClientsThatGoAwayMidTransferLeaveNothingBehind)
{
    SKIP_ON_WINDOWS_SERVER("counts descriptors and threads in /proc");
    constexpr unsigned kSeed = 20240611;
    std::cout << "random seed " << kSeed << std::endl;
    constexpr int kDownloads = 200;
    constexpr int kUploads = 50;
    constexpr std::size_t kAtOnce = 25;
    const std::uint64_t fileSize = 16 * kMiB;
    for (const TemporaryKind& kind : kTemporaryKinds) {
        SCOPED_TRACE(kind.name);
        std::mt19937 random(kSeed);
        const TempFolder share;
        share.WriteFile("big.bin", PatternBytes(fileSize, 3));
        ServerProcess server(PublishingWith(share.path(), kind));
        const auto holdings = [&] {
            return Holdings{server.OpenDescriptorCount(), server.ThreadCount(),
                            TemporariesBelow(share.path()) + TreeOf(JournalOf(server.runtimeFolder())).size()};
        };
        // The figure at rest, once a first answer shows that every serving thread runs: the log
        // is open for a moment once a second, and a finished connection's thread and socket
        // take a moment to go.
        ASSERT_EQ(Get(server.port(), "/").status, 200);
        Holdings before = holdings();
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const Holdings now = holdings();
            before.descriptors = std::min(before.descriptors, now.descriptors);
            before.threads = std::min(before.threads, now.threads);
        }

        std::vector<int> order(kDownloads + kUploads);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), random);
        std::vector<BrokenUpload> uploads;
        for (std::size_t wave = 0; wave < order.size(); wave += kAtOnce) {
            std::vector<std::unique_ptr<RawClient>> clients;
            for (std::size_t i = wave; i < std::min(order.size(), wave + kAtOnce); ++i) {
                auto client = std::make_unique<RawClient>(server.port(), random() % 3 == 0);
                if (order[i] < kDownloads) {
                    client->Send(DownloadHead(server.port(), fileSize, random));
                    client->Read(random() % (2 * kMiB));
                } else {
                    const Cut cut = kCuts[order[i] % std::size(kCuts)];
                    uploads.push_back(MakeBrokenUpload(server.port(), order[i], cut, random));
                    client->Send(uploads.back().bytes);
                }
                clients.push_back(std::move(client));
            }
            std::shuffle(clients.begin(), clients.end(), random);
            clients.clear();
        }

        EXPECT_TRUE(WaitUntil([&] { return holdings().Within(before); })) << holdings() << "; before: " << before;
        // A file under its final name is whole: only first parts that arrived entirely are saved.
        std::map<std::string, std::string> sent;
        for (const BrokenUpload& upload : uploads) {
            for (const auto& [name, content] : upload.parts) {
                sent[name] = content;
            }
        }
        for (const std::string& name : TreeOf(share.path() / "uploads")) {
            ASSERT_TRUE(sent.count(name)) << name;
            EXPECT_TRUE(ReadFileText(share.path() / "uploads" / name) == sent[name]) << name << " is not whole";
        }
        EXPECT_EQ(Get(server.port(), "/").status, 200);
        const FormBody form = MultipartForm({{"after.bin", "whole"}});
        EXPECT_EQ(Request(server.port(), "POST", "/uploads", {{"Content-Type", form.contentType}}, form.body).status,
                  200);
        EXPECT_EQ(ReadFileText(share.path() / "uploads" / "after.bin"), "whole");
    }
}

}  // namespace
}  // namespace velmora::test
