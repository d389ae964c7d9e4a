// A folder as one zip, from the real server, opened by the readers people use: Python's
// zipfile (every CRC checked), Info-ZIP's unzip, p7zip and libarchive's bsdtar. The hostile
// tree is extracted by each and compared byte for byte; the large archives (a sparse file of
// 5 GiB, 70,000 files) are tested in place, with the peak memory of the server.
#include "client_program.h"
#include "http_client.h"
#include "server_process.h"
#include "temp_folder.h"
#include "test_time.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace velmora::test;

constexpr std::uint64_t kMiB = 1ULL << 20;
constexpr std::uint64_t kGiB = 1ULL << 30;
// The server's peak resident memory may not pass this while it sends a large archive.
constexpr std::uint64_t kPeakMemoryKb = 30 * 1024;

// AddressSanitizer keeps freed memory resident in its quarantine and adds its own: there the
// figure would measure the sanitizer, so only the plain build is held to it.
void ExpectPeakMemoryWithinBound(const ServerProcess& server)
{
#if defined(__SANITIZE_ADDRESS__)
    (void)server;
#else
    EXPECT_LT(server.StatusKb("VmHWM"), kPeakMemoryKb);
#endif
}

constexpr char kTestZip[] =
    "import sys, zipfile\n"
    "with zipfile.ZipFile(sys.argv[1]) as archive:\n"
    "    bad = archive.testzip()\n"
    "    print(len(archive.infolist()), 'members')\n"
    "    sys.exit('bad CRC: ' + bad if bad else 0)\n";
constexpr char kExtractZip[] =
    "import sys, zipfile\n"
    "zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])\n";

// Each reader's command, run with a UTF-8 locale so that names reach the disk as they are.
std::vector<std::string> InUtf8(std::vector<std::string> command)
{
    command.insert(command.begin(), {"env", "LC_ALL=C.UTF-8"});
    return command;
}

struct Reader {
    const char* name;
    std::vector<std::string> (*test)(const std::string& archive);
    std::vector<std::string> (*extract)(const std::string& archive, const std::string& folder);
};

const Reader kReaders[] = {
    {"python3 zipfile", [](const std::string& a) { return InUtf8({"python3", "-c", kTestZip, a}); },
     [](const std::string& a, const std::string& f) { return InUtf8({"python3", "-c", kExtractZip, a, f}); }},
    {"unzip", [](const std::string& a) { return InUtf8({"unzip", "-tq", a}); },
     [](const std::string& a, const std::string& f) { return InUtf8({"unzip", "-q", a, "-d", f}); }},
    {"7z", [](const std::string& a) { return InUtf8({"7z", "t", a}); },
     [](const std::string& a, const std::string& f) { return InUtf8({"7z", "x", "-y", "-o" + f, a}); }},
    {"bsdtar", [](const std::string& a) { return InUtf8({"bsdtar", "-tf", a}); },
     [](const std::string& a, const std::string& f) { return InUtf8({"bsdtar", "-xf", a, "-C", f}); }},
};

void ExpectEveryReaderAccepts(const fs::path& archive, const fs::path& workFolder)
{
    for (const Reader& reader : kReaders) {
        const ProgramRun run = RunProgram(reader.test(archive.string()), workFolder);
        EXPECT_EQ(run.exitCode, 0) << reader.name << ":\n" << run.output.substr(0, 4000);
    }
}

// The value of the Content-Length header; 0 when missing.
std::uint64_t ContentLength(const HttpResponse& response)
{
    return std::stoull("0" + response.Header("Content-Length"));
}

// A name as filename*= carries it: every byte but the unreserved characters percent-encoded.
std::string PercentEncoded(const std::string& name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

// A file of size bytes that takes no room: a hole throughout.
void MakeSparseFile(const fs::path& path, std::uint64_t size)
{
    fs::create_directories(path.parent_path());
    { std::ofstream create(path, std::ios::binary); }
    fs::resize_file(path, size);
}

// The tree a zip should extract to: files with their bytes and every folder.
struct ExpectedTree {
    std::map<std::string, std::string> files;
    std::set<std::string> emptyFolders;

    std::set<std::string> Entries() const
    {
        std::set<std::string> entries(emptyFolders.begin(), emptyFolders.end());
        for (const auto& [name, content] : files) {
            entries.insert(name);
        }
        for (const std::string& entry : std::set<std::string>(entries)) {
            for (std::size_t slash = entry.find('/'); slash != std::string::npos; slash = entry.find('/', slash + 1)) {
                entries.insert(entry.substr(0, slash));
            }
        }
        return entries;
    }
};

void ExpectExtractedTree(const fs::path& folder, const ExpectedTree& expected, const std::string& reader)
{
    EXPECT_EQ(TreeOf(folder), expected.Entries()) << reader;
    for (const auto& [name, content] : expected.files) {
        EXPECT_EQ(ReadFileText(folder / name), content) << reader << ": " << name;
    }
}

class ZipTest : public ::testing::Test {
protected:
    // Downloads the zip of target into the work folder; checks the answer's head.
    fs::path Download(std::uint16_t port, const std::string& target, const std::string& expectedFileName)
    {
        const fs::path archive = work_.path() / "download.zip";
        const SavedDownload download = DownloadToFile(port, target, archive.string());
        EXPECT_EQ(download.head.status, 200);
        EXPECT_EQ(download.head.Header("Content-Type"), "application/zip");
        EXPECT_EQ(download.head.Header("Accept-Ranges"), "none");
        EXPECT_EQ(download.head.Header("Content-Disposition").substr(0, 11), "attachment;");
        EXPECT_NE(download.head.Header("Content-Disposition").find("filename*=UTF-8''" + expectedFileName),
                  std::string::npos)
            << download.head.Header("Content-Disposition");
        EXPECT_EQ(ContentLength(download.head), download.received) << "Content-Length is the bytes sent";
        // A HEAD announces the same archive and sends none of it.
        const HttpResponse head = Request(port, "HEAD", target);
        EXPECT_EQ(head.status, 200);
        EXPECT_EQ(ContentLength(head), download.received);
        EXPECT_TRUE(head.body.empty());
        return archive;
    }

    TempFolder tree_;
    TempFolder outside_;
    TempFolder work_;
};

// Names from every script and every character a link or a name could trip on.
class HostileTreeZip : public ZipTest {
protected:
    HostileTreeZip()
    {
        std::string longChinese;
        while (longChinese.size() + 3 <= 255) {
            longChinese += "\xE6\x96\x87";
        }
        for (const std::string& name :
             {std::string("\xE4\xB8\xAD\xE6\x96\x87 \xE6\x96\x87\xE4\xBB\xB6.txt"), std::string("\xF0\x9F\x98\x80 emoji.txt"),
              std::string("with blank.txt"), std::string("#hash.txt"), std::string("100%.txt"), std::string("a&b.txt"),
              std::string("it's 'quoted'.txt"), std::string(".hidden"), std::string(251, 'n') + ".txt", longChinese,
              std::string("sub #1 & 100%/inner file.txt")}) {
            Add(name, "file:" + name);
        }
        std::string deep = "deep";
        for (int level = 1; level <= 30; ++level) {
            deep += "/d" + std::to_string(level);
        }
        Add(deep + "/bottom.txt", "bottom");
        Add("empty file.txt", "");
        AddEmptyFolder("empty");
        AddEmptyFolder("\xE7\xA9\xBA/\xE5\xB5\x8C\xE5\xA5\x97");
        Add("dated.txt", "dated");
        SetModified(tree_.path() / "dated.txt", Utc(2024, 5, 1, 12, 34, 56));
        expected_.files["link to a file"] = "file:with blank.txt";
        outside_.WriteFile("target/elsewhere.txt", "elsewhere");
        expected_.files["outside/elsewhere.txt"] = "elsewhere";
        if (!WindowsServerMode()) {
            Add("double \"quoted\".txt", "quotes");
            fs::create_symlink(tree_.path() / "with blank.txt", tree_.path() / "link to a file");
            fs::create_directory_symlink(outside_.path() / "target", tree_.path() / "outside");
            // Left out: a link back to a folder above, a FIFO, an upload's temporary, the
            // recycled files, and names a zip cannot hold (logged).
            fs::create_directory_symlink(tree_.path(), tree_.path() / "deep/d1/up");
            EXPECT_EQ(::mkfifo((tree_.path() / "pipe").c_str(), 0600), 0);
            tree_.WriteFile(".velmora-upload-0123456789abcdef.part", "half");
            tree_.WriteFile("$RECYCLE.BIN/trash.txt", "trash");
            tree_.WriteFile("\xFF.txt", "not UTF-8");
            tree_.WriteFile("back\\slash.txt", "backslash");
        } else {
            expected_.files.erase("link to a file");
            expected_.files.erase("outside/elsewhere.txt");
        }
    }

    void Add(const std::string& name, const std::string& content)
    {
        tree_.WriteFile(name, content);
        expected_.files[name] = content;
    }

    void AddEmptyFolder(const std::string& name)
    {
        tree_.MakeFolder(name);
        expected_.emptyFolders.insert(name);
    }

    ExpectedTree expected_;
};

TEST_F(HostileTreeZip, EveryReaderTestsItAndExtractsTheSameNamesAndBytes)
{
    ServerOptions options = Publishing(tree_.path());
    options.env["TZ"] = "UTC";
    ServerProcess server(options);
    const fs::path archive = Download(server.port(), "/?zip", PercentEncoded(tree_.path().filename().string() + ".zip"));
    ExpectEveryReaderAccepts(archive, work_.path());
    for (const Reader& reader : kReaders) {
        const fs::path into = work_.path() / (std::string("by ") + reader.name);
        fs::create_directories(into);
        const ProgramRun run = RunProgram(reader.extract(archive.string(), into.string()), work_.path());
        ASSERT_EQ(run.exitCode, 0) << reader.name << ":\n" << run.output.substr(0, 4000);
        ExpectExtractedTree(into, expected_, reader.name);
    }
    // Modification times: the local date and time, and the exact time in the timestamp field
    // that bsdtar restores.
    struct stat status {};
    ASSERT_EQ(::stat((work_.path() / "by bsdtar" / "dated.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, Utc(2024, 5, 1, 12, 34, 56));
    const ProgramRun dates = RunProgram(
        InUtf8({"python3", "-c", "import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).getinfo('dated.txt').date_time)",
                archive.string()}),
        work_.path());
    EXPECT_EQ(dates.output, "(2024, 5, 1, 12, 34, 56)\n");

    if (WindowsServerMode()) {
        return;  // the names left out exist on Linux only
    }
    const std::string root = ServerPath(tree_.path());
    EXPECT_TRUE(server.WaitForLog("zip of folder sent: " + root));
    const std::string log = ReadFileText(server.logFile());
    EXPECT_NE(log.find("zip of folder started: " + root), std::string::npos);
    EXPECT_NE(log.find("left out of zip: " + root + "/\\xff.txt"), std::string::npos) << log;
    EXPECT_NE(log.find("left out of zip: " + root + "/back\\slash.txt"), std::string::npos) << log;
    std::size_t leftOut = 0;
    for (std::size_t at = log.find("left out of zip"); at != std::string::npos; at = log.find("left out of zip", at + 1)) {
        ++leftOut;
    }
    EXPECT_EQ(leftOut, 2u) << "only the names a zip cannot hold are logged:\n" << log;
}

TEST_F(HostileTreeZip, AFolderBelowGivesItsOwnNamesAndItsOwnName)
{
    ServerProcess server(Publishing(tree_.path()));
    const fs::path archive = Download(server.port(), "/sub%20%231%20%26%20100%25?zip", "sub%20%231%20%26%20100%25.zip");
    const fs::path into = work_.path() / "below";
    fs::create_directories(into);
    ASSERT_EQ(RunProgram(kReaders[0].extract(archive.string(), into.string()), work_.path()).exitCode, 0);
    EXPECT_EQ(TreeOf(into), (std::set<std::string>{"inner file.txt"}));
    // An empty folder is an empty archive: the end record alone.
    EXPECT_EQ(Get(server.port(), "/empty?zip").body, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    // Other queries and search pages are left as they are.
    EXPECT_EQ(Get(server.port(), "/?zipped").Header("Content-Type").substr(0, 9), "text/html");
    EXPECT_EQ(Get(server.port(), "/SEARCH?q=x&zip").Header("Content-Type").substr(0, 9), "text/html");
    EXPECT_EQ(Get(server.port(), "/with%20blank.txt?zip").body, "file:with blank.txt");
}

// Only folder pages link to the zip: relative to the page, so it is the folder's own address.
TEST_F(HostileTreeZip, FolderPagesLinkToTheirZipAndSearchPagesDoNot)
{
    ServerProcess server(Publishing(tree_.path()));
    const std::string link = "<div class=\"download-all\"><a href=\"?zip\">Download all (.zip)</a></div>";
    EXPECT_NE(Get(server.port(), "/").body.find(link), std::string::npos);
    EXPECT_NE(Get(server.port(), "/deep/d1").body.find(link), std::string::npos);
    EXPECT_EQ(Get(server.port(), "/SEARCH?q=txt").body.find("download-all\">"), std::string::npos);
}

// The sparse file passes 4 GiB alone, and the file after it begins beyond 4 GiB: zip64 for
// both sizes and offsets.
TEST_F(ZipTest, ASparseFileOf5GiBPassesEveryReaderWithinLittleMemory)
{
    MakeSparseFile(tree_.path() / "a" / "five gigabytes.bin", 5 * kGiB);
    tree_.WriteFile("b after.txt", "after");
    ServerProcess server(Publishing(tree_.path()));
    const fs::path archive = Download(server.port(), "/?zip", "");
    EXPECT_GT(fs::file_size(archive), 5 * kGiB);
    ExpectEveryReaderAccepts(archive, work_.path());
    const ProgramRun names = RunProgram(InUtf8({"unzip", "-Z1", archive.string()}), work_.path());
    EXPECT_EQ(names.output, "a/\na/five gigabytes.bin\nb after.txt\n");
    if (!WindowsServerMode()) {  // under wine the process is wine's
        ExpectPeakMemoryWithinBound(server);
    }
}

TEST_F(ZipTest, SeventyThousandFilesPassEveryReaderWithinLittleMemory)
{
    SKIP_ON_WINDOWS_SERVER("the count, not the system, is under test here");
    constexpr int kFiles = 70000;
    const fs::path many = tree_.MakeFolder("many");
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(100000 + i) + ".txt";
        const int fd = ::open((many / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, name.data(), name.size()), static_cast<ssize_t>(name.size()));
        ::close(fd);
    }
    ServerProcess server(Publishing(tree_.path()));
    const fs::path archive = Download(server.port(), "/many?zip", "many.zip");
    ExpectEveryReaderAccepts(archive, work_.path());
    const ProgramRun count = RunProgram(InUtf8({"python3", "-c", kTestZip, archive.string()}), work_.path());
    EXPECT_EQ(count.output, std::to_string(kFiles) + " members\n");
    ExpectPeakMemoryWithinBound(server);
}

// What changes after the walk breaks the archive off where it is met: the client never gets a
// complete-looking archive with wrong contents, and the log names the file.
TEST_F(ZipTest, AFileThatChangesWhileItIsSentCutsTheConnectionAndTheLogNamesIt)
{
    SKIP_ON_WINDOWS_SERVER("a file open in the Windows program cannot be cut or removed from outside");
    struct Case {
        const char* what;
        const char* named;  // the file the log line names; the folder when the client left
        void (*change)(const fs::path& tree);
        bool clientLeaves;
    };
    const Case cases[] = {
        {"a file that shrinks", "a big.bin", [](const fs::path& tree) { fs::resize_file(tree / "a big.bin", 1024); },
         false},
        {"a file removed before its turn", "b gone.txt", [](const fs::path& tree) { fs::remove(tree / "b gone.txt"); },
         false},
        {"a client that goes away", "", [](const fs::path&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder tree;
        MakeSparseFile(tree.path() / "a big.bin", 512 * kMiB);
        tree.WriteFile("b gone.txt", "gone");
        ServerProcess server(Publishing(tree.path()));
        std::uint64_t received = 0;
        std::uint64_t announced = 0;
        {
            Connection connection(server.port());
            connection.Send(BuildRequest(server.port(), "GET", "/?zip", {}, ""));
            std::string head;
            std::vector<char> buffer(64 * 1024);
            // The first MiB of the big file, then the change.
            while (received < kMiB) {
                const std::size_t n = connection.Receive(buffer.data(), buffer.size(), 30);
                ASSERT_GT(n, 0u);
                if (announced == 0) {
                    head.append(buffer.data(), n);
                    const std::size_t end = head.find("\r\n\r\n");
                    if (end == std::string::npos) {
                        continue;
                    }
                    const std::size_t at = head.find("Content-Length: ");
                    ASSERT_NE(at, std::string::npos) << head;
                    announced = std::stoull(head.substr(at + 16));
                    received = head.size() - end - 4;
                } else {
                    received += n;
                }
            }
            c.change(tree.path());
            if (!c.clientLeaves) {
                while (const std::size_t n = connection.Receive(buffer.data(), buffer.size(), 30)) {
                    received += n;
                }
                EXPECT_LT(received, announced) << "the archive ends before its announced length";
            }
        }
        const std::string named = c.clientLeaves ? ServerPath(tree.path()) : ServerPath(tree.path() / c.named);
        EXPECT_TRUE(server.WaitForLog("zip of folder broken off: " + named + " (")) << ReadFileText(server.logFile());
        if (c.clientLeaves) {
            EXPECT_TRUE(server.WaitForLog("the client went away"));
        }
        EXPECT_EQ(ReadFileText(server.logFile()).find("zip of folder sent"), std::string::npos);
    }
}

TEST_F(ZipTest, WhatCannotBeOpenedIsLeftOutAndLogged)
{
    SKIP_ON_WINDOWS_SERVER("runs the server as another user");
    tree_.WriteFile("open.txt", "open");
    tree_.WriteFile("closed.txt", "closed");
    fs::permissions(tree_.path() / "closed.txt", fs::perms::owner_read | fs::perms::owner_write);
    tree_.WriteFile("locked/inside.txt", "inside");
    fs::permissions(tree_.path() / "locked", fs::perms::owner_all);
    ServerOptions options = Publishing(tree_.path());
    options.user = "nobody";
    ServerProcess server(options);
    const fs::path archive = Download(server.port(), "/?zip", "");
    EXPECT_EQ(RunProgram(InUtf8({"unzip", "-Z1", archive.string()}), work_.path()).output, "open.txt\n");
    const std::string root = ServerPath(tree_.path());
    EXPECT_TRUE(server.WaitForLog("left out of zip: " + root + "/closed.txt (cannot be opened)\r\n"));
    EXPECT_TRUE(server.WaitForLog("left out of zip: " + root + "/locked (cannot be opened)\r\n"));
}

TEST_F(ZipTest, TheLoginGuardsTheZipAsAnyPage)
{
    tree_.WriteFile("secret.txt", "secret");
    ServerOptions options = Publishing(tree_.path(), {"user=anna"});
    options.env["VELMORA_PASSWORD"] = "pw";
    ServerProcess server(options);
    EXPECT_EQ(Get(server.port(), "/?zip").status, 401);
    const SavedDownload download =
        DownloadToFile(server.port(), "/?zip", (work_.path() / "z.zip").string(), {{"Authorization", "Basic YW5uYTpwdw=="}});
    EXPECT_EQ(download.head.status, 200);
    EXPECT_EQ(download.head.Header("Content-Type"), "application/zip");
    EXPECT_EQ(ContentLength(download.head), download.received);
}

}  // namespace
