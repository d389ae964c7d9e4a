/*
 * Starts the server as a separate process on a temporary published folder and checks, over real
 * HTTP connections, how it answers requests for single files. A test first puts its files under
 * the folder, then starts the server, then compares status, headers, body bytes and sometimes log
 * lines with what it wrote. The fixture keeps the folder and the process together, so the port
 * exists only after the start. Large inputs are sparse files, which keeps multi-gigabyte downloads
 * cheap on disk. Where a request could harm the server, a plain request follows to show that it
 * still answers.
 */
#include "http_client.h"
#include "server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {
namespace {

constexpr std::uint64_t kGiB = 1ULL << 30;
const std::string kSecret = "TOP-SECRET-bytes-that-must-never-leave";

// Bytes that differ from one position to the next, so that a range off by one shows.
std::string NumberedBytes(std::size_t count)
{
    // Neighbours differ by 7 letters: positions 0, 1, 2 give A, H, O. The i / 26 term moves the
    // pattern on by one letter per 26 bytes, so position 25 gives T and position 26 gives B
    // instead of A again. The sequence repeats only after 676 bytes, so a slice that is off by 26
    // shows as well.
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<char>('A' + (i * 7 + i / 26) % 26);
    }
    return bytes;
}

// A file of that size whose unwritten parts are holes: no disk space, and reads give zeros.
void MakeSparseFile(const fs::path& path, std::uint64_t size)
{
    // O_TRUNC empties a file left under that name first, so that ftruncate then grows it from
    // nothing and the whole length is one hole.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A failed ASSERT returns from this helper only; the calling test records the failure but runs
    // on.
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
}

// Puts bytes into a file that already exists. Without O_CREAT a mistyped path fails at the open,
// and without O_TRUNC the size and the other contents stay as they were, as long as the write ends
// inside the file.
void WriteAt(const fs::path& path, std::uint64_t offset, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// The log file is opened for each flush, once a second: the fewest descriptors seen over more
// than a second is the count without it.
int FewestDescriptors(const ServerProcess& server)
{
    // One count here and twelve more, each after a 100 ms pause, cover at least 1.2 seconds, which
    // is longer than the one-second flush interval.
    int fewest = server.OpenDescriptorCount();
    for (int i = 0; i < 12; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        fewest = std::min(fewest, server.OpenDescriptorCount());
    }
    return fewest;
}

// Builds the request text by hand so that the target goes out exactly as spelled, with no encoding
// or tidying. Each line in extraHeaders must bring its own line end, because the last one added
// here is the blank line that closes the headers.
std::string GetRequest(std::uint16_t port, const std::string& target, const std::string& extraHeaders = "")
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + extraHeaders + "\r\n";
}

// The published folder "share" with a secret file beside it, outside the published tree.
class FileAnswerTest : public ::testing::Test {
protected:
    // share_ is initialised from root_, so root_ must stay declared before it. As the last member,
    // server_ is destroyed first, before the folder object it was started on.
    FileAnswerTest() : share_(root_.MakeFolder("share")) { root_.WriteFile("secret.txt", kSecret); }

    // Adds the published path to whatever options the test passes and starts the process. Until
    // this has run server_ is null, so port() and the log checks must come after it.
    void StartServer(ServerOptions options = {})
    {
        options.args.push_back("path=" + ServerPath(share_));
        server_ = std::make_unique<ServerProcess>(std::move(options));
    }
    std::uint16_t port() const { return server_->port(); }
    // The log text expected for a served file. Tests use it both ways: to wait for a line that
    // must come and to prove that a refused file left none.
    std::string GotFileLine(const std::string& name) const
    {
        return "INFO 127.0.0.1 got file: " + ServerPath(share_ / name);
    }

    TempFolder root_;
    fs::path share_;
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(FileAnswerTest, ServesEachFileWholeUnderTheTypeOfItsExtension)
{
    struct Case {
        std::string name;
        std::string contentType;
    };
    // The pairs fix the rules of the type lookup: letter case does not matter (.PDF, .JPEG), only
    // the last extension counts (.tar.gz), and an unlisted or missing one gives
    // application/octet-stream, which includes .htm. The two names with double dots are ordinary
    // files and must not be taken for a step to the parent folder.
    const std::vector<Case> cases = {
        {"notes.txt", "text/plain"},
        {"page.html", "text/html"},
        {"page.htm", "application/octet-stream"},
        {"Report.PDF", "application/pdf"},
        {"photo.JPEG", "image/jpeg"},
        {"README", "application/octet-stream"},
        {"archive.tar.gz", "application/octet-stream"},
        {"clip.mp4", "video/mp4"},
        {"..hidden", "application/octet-stream"},
        {"a..b.txt", "text/plain"},
    };
    // The length 3 is needed because a string built from the bare literal would end at its leading
    // NUL. The body is thus 3003 bytes and ends in NUL, CR, LF, which shows any text handling or
    // cutting at a zero byte.
    const std::string content = NumberedBytes(3000) + std::string("\0\r\n", 3);
    for (const auto& c : cases) {
        root_.WriteFile("share/" + c.name, content);
    }
    StartServer();
    for (const auto& c : cases) {
        const HttpResponse response = Get(port(), "/" + c.name);
        EXPECT_EQ(response.status, 200) << c.name;
        EXPECT_EQ(response.Header("Content-Type"), c.contentType) << c.name;
        EXPECT_EQ(response.Header("Content-Length"), std::to_string(content.size())) << c.name;
        EXPECT_EQ(response.body, content) << c.name;
        EXPECT_TRUE(response.HasHeader("ETag")) << c.name;
        EXPECT_TRUE(response.HasHeader("Last-Modified")) << c.name;
        // These headers must be absent from a plain whole-file answer. Accept-Ranges is expected
        // on 206 answers, in the range test below.
        for (const char* header : {"Content-Range", "Accept-Ranges", "Content-Disposition", "Cache-Control", "Expires"}) {
            EXPECT_FALSE(response.HasHeader(header)) << c.name << " carries " << header;
        }
    }
    EXPECT_TRUE(server_->WaitForLog(GotFileLine("Report.PDF")));
}

TEST_F(FileAnswerTest, EmptyFileIsAnsweredWithNoBodyAndItsRangesAreUnsatisfiable)
{
    root_.WriteFile("share/empty.txt");
    StartServer();

    const HttpResponse whole = Get(port(), "/empty.txt");
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.Header("Content-Length"), "0");
    EXPECT_EQ(whole.body, "");

    // An empty file has no byte 0, so even the widest range starts past its end and gets 416 with
    // the size 0 in Content-Range.
    const HttpResponse range = Get(port(), "/empty.txt", {{"Range", "bytes=0-"}});
    EXPECT_EQ(range.status, 416);
    EXPECT_EQ(range.Header("Content-Range"), "bytes */0");
}

TEST_F(FileAnswerTest, HeadAnnouncesTheFileWithoutSendingIt)
{
    const std::string content = NumberedBytes(100000);
    root_.WriteFile("share/movie.webm", content);
    StartServer();

    // Two rounds: a plain HEAD, then one with a Range that would give 10 bytes on a GET. Both must
    // announce all 100000 bytes.
    for (const auto& headers : std::vector<std::vector<std::pair<std::string, std::string>>>{
             {}, {{"Range", "bytes=0-9"}}}) {
        const HttpResponse response = Request(port(), "HEAD", "/movie.webm", headers);
        // Range has a meaning for GET only: HEAD always describes the whole file.
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.Header("Content-Type"), "video/webm");
        EXPECT_EQ(response.Header("Content-Length"), std::to_string(content.size()));
        EXPECT_EQ(response.body, "");
    }
}

TEST_F(FileAnswerTest, RangeHeaderGivesOnePartOrTheWholeFile)
{
    const std::string content = NumberedBytes(1000);
    root_.WriteFile("share/video.mp4", content);
    StartServer();

    struct Case {
        std::vector<std::pair<std::string, std::string>> headers;
        int status;
        std::uint64_t first;  // for 206 only
        std::uint64_t last;
    };
    // The file has 1000 bytes, at positions 0 to 999. A last position past the end is cut to 999,
    // and a suffix counts from the end: -7 starts at 1000 - 7 = 993, while -5000 starts at 0. A
    // start at or beyond 1000, or a suffix of zero, gives 416. Several ranges, a reversed range,
    // another unit or a number too big for 64 bits make the header count as absent, so the answer
    // is 200 with the whole file.
    const std::vector<Case> cases = {
        {{{"Range", "bytes=0-0"}}, 206, 0, 0},
        {{{"Range", "bytes=10-19"}}, 206, 10, 19},
        {{{"Range", "bytes=990-"}}, 206, 990, 999},
        {{{"Range", "bytes=995-5000"}}, 206, 995, 999},
        {{{"Range", "bytes=-7"}}, 206, 993, 999},
        {{{"Range", "bytes=-5000"}}, 206, 0, 999},
        {{{"Range", "BYTES = 100 - 101"}}, 206, 100, 101},
        {{{"Range", "bytes=1000-"}}, 416, 0, 0},
        {{{"Range", "bytes=5000-6000"}}, 416, 0, 0},
        {{{"Range", "bytes=-0"}}, 416, 0, 0},
        {{{"Range", "bytes=0-1,5-6"}}, 200, 0, 0},
        {{{"Range", "bytes=9-5"}}, 200, 0, 0},
        {{{"Range", "items=0-1"}}, 200, 0, 0},
        {{{"Range", "bytes=99999999999999999999999-"}}, 200, 0, 0},
        // A validator that is not the file's: the whole file is the safe answer.
        {{{"Range", "bytes=10-19"}, {"If-Range", "\"abc\""}}, 200, 0, 0},
    };
    for (const auto& c : cases) {
        const HttpResponse response = Get(port(), "/video.mp4", c.headers);
        // Range has to be the first header of each case, since its value names the case in failure
        // messages.
        const std::string label = c.headers.front().second;
        // ASSERT rather than EXPECT, because the checks below are chosen by the expected status
        // and would mean nothing for another one.
        ASSERT_EQ(response.status, c.status) << label;
        if (c.status == 206) {
            // Both ends are inclusive, hence the + 1: 10-19 is 10 bytes and 0-0 is one.
            const std::string part = content.substr(c.first, c.last - c.first + 1);
            EXPECT_EQ(response.body, part) << label;
            EXPECT_EQ(response.Header("Content-Length"), std::to_string(part.size())) << label;
            EXPECT_EQ(response.Header("Content-Range"),
                      "bytes " + std::to_string(c.first) + "-" + std::to_string(c.last) + "/1000")
                << label;
            EXPECT_EQ(response.Header("Accept-Ranges"), "bytes") << label;
            EXPECT_EQ(response.Header("Content-Type"), "video/mp4") << label;
        } else if (c.status == 416) {
            EXPECT_EQ(response.Header("Content-Range"), "bytes */1000") << label;
            // A 416 answer may carry some body, but not the start of the file.
            EXPECT_EQ(response.body.find(content.substr(0, 20)), std::string::npos) << label;
        } else {
            EXPECT_EQ(response.body, content) << label;
            EXPECT_FALSE(response.HasHeader("Content-Range")) << label;
        }
    }
    EXPECT_TRUE(server_->WaitForLog(GotFileLine("video.mp4")));
}

// Memory, not time: the answer must stream from the descriptor, never through a buffer of the
// file's size, and 64-bit lengths and offsets must survive the whole way.
TEST_F(FileAnswerTest, FiveGibibyteFileIsSentWholeWithFlatMemory)
{
    SKIP_ON_WINDOWS_SERVER("reads the peak memory from /proc; WindowsServer covers files beyond 4 GiB");
    constexpr std::uint64_t kSize = 5 * kGiB;
    const fs::path big = share_ / "big.bin";
    MakeSparseFile(big, kSize);
    // This marker begins at 4294967299. An offset cut to 32 bits would become 3 and read zeros
    // from the hole instead.
    WriteAt(big, 4 * kGiB + 3, "past-four-GiB");
    WriteAt(big, kSize - 4, "tail");
    StartServer();
    // One small answer before the first measurement, so that memory the server takes for its first
    // file answer is already part of peakBefore.
    ASSERT_EQ(Get(port(), "/big.bin", {{"Range", "bytes=0-0"}}).status, 206);
    const std::uint64_t peakBefore = server_->StatusKb("VmHWM");

    const StreamedDownload download = DownloadAndCount(port(), "/big.bin");
    EXPECT_EQ(download.status, 200);
    // Cut to 32 bits, 5 GiB would be announced as 1 GiB.
    EXPECT_EQ(download.contentLength, kSize);
    EXPECT_EQ(download.received, kSize);

    // The marker has 13 characters, so its last byte is at 4294967299 + 12 = 4294967311.
    const HttpResponse middle = Get(port(), "/big.bin", {{"Range", "bytes=4294967299-4294967311"}});
    EXPECT_EQ(middle.status, 206);
    EXPECT_EQ(middle.body, "past-four-GiB");
    const HttpResponse tail = Get(port(), "/big.bin", {{"Range", "bytes=-4"}});
    EXPECT_EQ(tail.Header("Content-Range"), "bytes 5368709116-5368709119/5368709120");
    EXPECT_EQ(tail.body, "tail");

    const std::uint64_t peakAfter = server_->StatusKb("VmHWM");
    // VmHWM is a high-water mark and does not fall when memory is freed, so the unsigned
    // difference does not wrap. The limit is 64 MiB of growth, in kB, for a file of 5 GiB.
    EXPECT_LT(peakAfter - peakBefore, 64u * 1024) << "peak kB before " << peakBefore << ", after " << peakAfter;
}

TEST_F(FileAnswerTest, ConcurrentDownloadsOfOneFileEachGetItWhole)
{
    constexpr std::uint64_t kSize = 256ULL << 20;
    MakeSparseFile(share_ / "shared.iso", kSize);
    StartServer();
    // Sized before the threads start and not resized afterwards, so the reference each thread
    // holds stays valid. Each thread writes only its own element, and the results are read after
    // all joins, so no lock is needed.
    std::vector<StreamedDownload> downloads(4);
    std::vector<std::thread> clients;
    for (auto& download : downloads) {
        clients.emplace_back([&download, this] { download = DownloadAndCount(port(), "/shared.iso"); });
    }
    for (auto& client : clients) {
        client.join();
    }
    for (const auto& download : downloads) {
        EXPECT_EQ(download.status, 200);
        EXPECT_EQ(download.received, kSize);
    }
}

TEST_F(FileAnswerTest, LinksAreFollowedToFilesButNeverToFifosOrDevices)
{
    SKIP_ON_WINDOWS_SERVER("FIFOs, devices and symbolic links are Linux entries");
    root_.WriteFile("outside/shown.txt", "reached through a link");
    // A relative link target is resolved from the folder that holds the link, so this one leads
    // out of share to a file beside it. Links placed in the published folder are followed even
    // there, unlike ".." in a request.
    fs::create_symlink("../outside/shown.txt", share_ / "link.txt");
    // Opening a FIFO for reading normally waits until a writer comes, and none does here.
    // /dev/zero below has the opposite trouble: reading it would not end.
    ASSERT_EQ(::mkfifo((share_ / "pipe.txt").c_str(), 0644), 0);
    fs::create_symlink("pipe.txt", share_ / "pipe-link.txt");
    fs::create_symlink("/dev/zero", share_ / "zero.bin");
    fs::create_symlink("/dev/null", share_ / "null.txt");
    fs::create_symlink("missing.txt", share_ / "dangling.txt");
    StartServer();

    const HttpResponse linked = Get(port(), "/link.txt");
    EXPECT_EQ(linked.status, 200);
    EXPECT_EQ(linked.body, "reached through a link");

    // A blocked open would leave these without an answer until the client's time-out.
    for (const char* target : {"/pipe.txt", "/pipe-link.txt", "/zero.bin", "/null.txt", "/dangling.txt"}) {
        const HttpResponse response = Get(port(), target);
        EXPECT_EQ(response.status, 404) << target;
    }
    // The server must still answer after the entries it refused.
    EXPECT_EQ(Get(port(), "/link.txt").status, 200);
}

TEST_F(FileAnswerTest, UnreadableFileGivesServerErrorAndTheServerGoesOn)
{
    SKIP_ON_WINDOWS_SERVER("runs the server as another user");
    // Mode 0600 leaves the file to its owner, so the server, run as another user below, finds the
    // name but cannot open it. That is a 500, not the 404 of a missing file.
    const fs::path locked = root_.WriteFile("share/locked.txt", kSecret);
    ::chmod(locked.c_str(), 0600);
    root_.WriteFile("share/open.txt", "readable");
    ServerOptions asNobody;
    asNobody.user = "nobody";
    StartServer(std::move(asNobody));

    const HttpResponse refused = Get(port(), "/locked.txt");
    EXPECT_EQ(refused.status, 500);
    // The error page must give away neither the contents nor the name of the file.
    EXPECT_EQ(refused.body.find(kSecret), std::string::npos);
    EXPECT_EQ(refused.body.find("locked.txt"), std::string::npos);

    const HttpResponse served = Get(port(), "/open.txt");
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, "readable");
    // Lines are written in order: once the later one is there, the refused file's would be too.
    ASSERT_TRUE(server_->WaitForLog(GotFileLine("open.txt")));
    EXPECT_EQ(ReadFileText(server_->logFile()).find(GotFileLine("locked.txt")), std::string::npos);
}

TEST_F(FileAnswerTest, DotDotInAnySpellingNeverLeavesThePublishedFolder)
{
    // These folders really exist, so a path such as /a/b/../../../secret.txt would reach the
    // secret if its steps were simply followed.
    root_.MakeFolder("share/a/b");
    root_.WriteFile("share/a/inside.txt", "inside");
    StartServer();
    // The spellings mix plain and percent-encoded dots, slashes and backslashes, an encoded NUL,
    // the overlong UTF-8 form of a dot (%c0%ae) and double encoding (%252e). "/..", "/../" and
    // "/a/../.." name the parent folder itself, which must not be listed either.
    const std::vector<std::string> targets = {
        "/../secret.txt",
        "/a/../../secret.txt",
        "/a/b/../../../secret.txt",
        "/%2e%2e/secret.txt",
        "/%2E%2E/secret.txt",
        "/.%2e/secret.txt",
        "/%2e./secret.txt",
        "/..%2fsecret.txt",
        "/..%2Fsecret.txt",
        "/a%2f..%2f..%2fsecret.txt",
        "/..%5csecret.txt",
        "/..%5Csecret.txt",
        "/..\\secret.txt",
        "/a/..\\..\\secret.txt",
        "/a\\..\\..\\secret.txt",
        "/a/%2e%2e%5c%2e%2e%5csecret.txt",
        "/..",
        "/../",
        "/a/../..",
        "/../share/../secret.txt",
        "/..%00/secret.txt",
        "/%c0%ae%c0%ae/secret.txt",
        "/%252e%252e/secret.txt",
        "/..;/secret.txt",
        "/a/../../secret.txt?x=1",
        "/+../secret.txt",
    };
    for (const auto& target : targets) {
        // Sent raw so that the targets, backslashes included, reach the server as written.
        const HttpResponse response = SendRaw(port(), GetRequest(port(), target, "Connection: close\r\n"));
        EXPECT_EQ(response.status, 404) << target;
        // Searches the raw answer, so a secret in the headers would be found too.
        EXPECT_EQ(response.raw.find(kSecret), std::string::npos) << target;
    }
    EXPECT_EQ(Get(port(), "/a/inside.txt").body, "inside");
}

TEST_F(FileAnswerTest, AbortedDownloadsLeaveNoDescriptorOpen)
{
    SKIP_ON_WINDOWS_SERVER("counts descriptors in /proc");
    MakeSparseFile(share_ / "large.bin", 512ULL << 20);
    StartServer();
    // A completed answer first, so that descriptors the server opens on its first request are in
    // the count taken next.
    ASSERT_EQ(Get(port(), "/large.bin", {{"Range", "bytes=0-9"}}).status, 206);
    const int before = FewestDescriptors(*server_);

    // Ten rounds of each kind: leaving in the middle of a whole file, in the middle of a range,
    // and straight after the request. The client object ends with each round, long before 512 MiB
    // could have been read.
    for (int i = 0; i < 30; ++i) {
        Connection client(port());
        char buffer[4096];
        switch (i % 3) {
        case 0:
            client.Send(GetRequest(port(), "/large.bin"));
            client.Receive(buffer, sizeof(buffer), 5);
            break;
        case 1:
            client.Send(GetRequest(port(), "/large.bin", "Range: bytes=1000-\r\n"));
            client.Receive(buffer, 100, 5);
            break;
        default:
            client.Send(GetRequest(port(), "/large.bin"));  // gone before the first byte
            break;
        }
    }

    // Closing a connection's file and socket takes the server a moment after the client left.
    int after = server_->OpenDescriptorCount();
    // Gives the server up to 100 waits of 100 ms, about 10 seconds, and stops as soon as the count
    // is back. Counting again also gets past a moment when the log file happens to be open.
    for (int wait = 0; wait < 100 && after > before; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        after = server_->OpenDescriptorCount();
    }
    EXPECT_LE(after, before);
    EXPECT_EQ(Get(port(), "/large.bin", {{"Range", "bytes=-3"}}).status, 206);
}

}  // namespace
}  // namespace velmora::test
