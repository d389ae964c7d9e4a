// The Windows program under wine: names Windows reads differently, names of every script, files
// beyond 4 GiB, its command line, and ending it from outside. Skipped on Linux, where such
// names are ordinary ones.
#include "http_client.h"
#include "multipart.h"
#include "pages.h"
#include "server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <optional>
#include <set>
#include <thread>

namespace velmora::test {
namespace {

constexpr char kSecret[] = "SECRET CONTENT";
constexpr std::uint64_t kGiB = 1ULL << 30;
constexpr std::uint64_t kMiB = 1ULL << 20;

std::string PercentEncoded(const std::string& text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof(escaped), "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

std::set<std::string> TreeOf(const fs::path& folder)
{
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        entries.insert(fs::relative(entry.path(), folder).string());
    }
    return entries;
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// share/ is published; secret.txt lies beside it, and inside it "secret.txt" and "folder/x.txt"
// are there under their plain names, so a refusal shows it is not an accident of the file system.
class WindowsServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_UNLESS_WINDOWS_SERVER();
        root_.WriteFile("secret.txt", kSecret);
        root_.WriteFile("share/secret.txt", kSecret);
        root_.WriteFile("share/folder/x.txt", kSecret);
    }

    fs::path Share() const { return root_.path() / "share"; }
    void Start() { server_.emplace(Publishing(Share())); }
    std::uint16_t port() const { return server_->port(); }

    HttpResponse Post(const std::string& target, const std::vector<FormPart>& parts) const
    {
        const FormBody form = MultipartForm(parts);
        return Request(port(), "POST", target, {{"Content-Type", form.contentType}}, form.body);
    }

    TempFolder root_;
    std::optional<ServerProcess> server_;
};

TEST_F(WindowsServer, BackslashSeparatesSegmentsAndDotDotWithItNeverLeaves)
{
    Start();
    EXPECT_EQ(Get(port(), "/folder%5Cx.txt").body, kSecret) << "\"\\\" is a separator like \"/\"";
    for (const std::string target : {"/..%5Csecret.txt", "/folder%5C..%5C..%5Csecret.txt",
                                     "/folder/..%5C..%5Csecret.txt", "/..%5C..%5C..%5Csecret.txt",
                                     "/folder%5C%2e%2e%5C%2e%2e%5Csecret.txt", "/SEARCH..%5C..%5C?q=secret"}) {
        const HttpResponse response = Get(port(), target);
        EXPECT_EQ(response.status, 404) << target;
        EXPECT_EQ(response.raw.find(kSecret), std::string::npos) << target;
    }
}

// Each of these would name a stream, a device, another drive or another file to Windows.
TEST_F(WindowsServer, NamesWindowsReadsDifferentlyAreNotFound)
{
    Start();
    const std::vector<std::string> targets = {
        // ":" anywhere in the decoded path
        "/C:", "/C:%5Csecret.txt", "/Z:/", "/secret.txt::$DATA", "/secret.txt%3A%3A%24DATA", "/folder:stream",
        "/folder/x.txt:alt", "/secret.txt%3Astream",
        // devices, in any segment, with an extension or trailing blanks, in any letter case
        "/CON", "/con", "/PRN", "/AUX", "/NUL", "/nul.txt", "/COM1", "/com9.log", "/LPT1", "/LPT9", "/lpt9.tar.gz",
        "/CONIN$", "/CONOUT$", "/conout$.txt", "/Con%20.txt", "/CON%20", "/folder/NUL", "/folder/aux.x/x.txt",
        "/NUL/secret.txt", "/SEARCH/CON?q=x",
        // a segment ending in "." or " "
        "/secret.txt.", "/secret.txt..", "/secret.txt%20", "/secret.txt%2E", "/secret.txt.%20", "/folder%20/x.txt",
        "/folder./x.txt", "/folder%20", "/folder.", "/SEARCH/folder.?q=x",
        // device and file-space prefixes and UNC paths, however written
        "/%5C%5C%3F%5CZ%3A%5Ctmp", "/%5C%5C.%5CNUL", "/%5C%5C.%5CPhysicalDrive0", "/%5C%5C127.0.0.1%5Cc$",
        "/%5C%5C%3F%5CUNC%5C127.0.0.1%5Cc$", "/%5C%3F%3F%5CZ:%5C", "/\\\\.\\CON", "/\\\\127.0.0.1\\c$",
        "/%5c%5clocalhost%5cshare", "/%2F%5C127.0.0.1%5Cshare",
    };
    for (const auto& target : targets) {
        const HttpResponse response = Get(port(), target);
        EXPECT_EQ(response.status, 404) << target;
        EXPECT_EQ(response.raw.find(kSecret), std::string::npos) << target;
    }
    EXPECT_TRUE(server_->Running());
    EXPECT_EQ(Get(port(), "/secret.txt").body, kSecret);
    EXPECT_EQ(Get(port(), "/folder/x.txt").body, kSecret);
}

TEST_F(WindowsServer, UploadNamesWindowsCannotHoldAreRefusedAndNothingIsWritten)
{
    Start();
    // A double quote cannot be sent raw in a form's file name; browsers send it as %22.
    const std::vector<std::string> refused = {
        "a<b.txt", "a>b.txt", "a:b.txt", "a|b.txt", "a?b.txt", "a*b.txt", "tab\t.txt", "bell\x07.txt",
        "CON", "nul.txt", "Com1.log", "lpt9", "CONIN$", "conout$.txt", "sub/AUX/x.txt", "Con .txt",
        "dot.", "blank ", "folder./x.txt", "folder /x.txt", "x.txt::$DATA", "C:x.txt",
    };
    std::vector<FormPart> parts = {{"first.txt", "1"}};
    for (const std::string& name : refused) {
        parts.push_back({name, "must not be written"});
    }
    parts.push_back({"last.txt", "2"});
    const HttpResponse answer = Post("/in", parts);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, "name refused\r\n");
    EXPECT_EQ(TreeOf(Share() / "in"), (std::set<std::string>{"first.txt", "last.txt"}));
    ASSERT_TRUE(server_->WaitForLog("uploaded file: " + ServerPath(Share() / "in/last.txt")));
    const std::string log = ReadFileText(server_->logFile());
    EXPECT_EQ(Count(log, "ERROR 127.0.0.1 upload failed: "), refused.size()) << log;
    EXPECT_EQ(Count(log, "(name not accepted)"), refused.size()) << log;
}

TEST_F(WindowsServer, NamesOfEveryScriptAreListedServedSearchedAndUploadedExactly)
{
    const std::vector<std::string> names = {
        "\xE4\xB8\xAD\xE6\x96\x87\xE6\x8A\xA5\xE5\x91\x8A.txt",              // 中文报告.txt
        "\xF0\x9F\x98\x80 smile.txt",                                          // 😀 smile.txt
        "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC.txt", // Ελληνικά.txt
        "\xD7\xA2\xD7\x91\xD7\xA8\xD7\x99\xD7\xAA.txt",                          // עברית.txt
        "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82\xE0\xA4\xA6\xE0\xA5\x80.txt",      // हिंदी.txt
        "caf\xC3\xA9 na\xC3\xAFve.txt",                                        // café naïve.txt
    };
    const std::string folder = "\xE6\x96\x87\xE4\xBB\xB6\xE5\xA4\xB9 \xF0\x9F\x93\x81";  // 文件夹 📁
    for (const auto& name : names) {
        root_.WriteFile("share/" + folder + "/" + name, "file:" + name);
    }
    Start();

    const HttpResponse page = Get(port(), "/" + PercentEncoded(folder));
    ASSERT_EQ(page.status, 200);
    const std::vector<std::string> links = LinksOf(page.body);
    for (const auto& name : names) {
        const std::string link = "/" + PercentEncoded(folder) + "/" + PercentEncoded(name);
        EXPECT_EQ(std::count(links.begin(), links.end(), link), 1) << name;
        EXPECT_NE(page.body.find(">" + name + "</a>"), std::string::npos) << name;
        EXPECT_EQ(Get(port(), link).body, "file:" + name) << name;
        const HttpResponse search = Get(port(), "/SEARCH?q=" + PercentEncoded(name.substr(0, name.find('.'))));
        const std::vector<std::string> found = LinksOf(search.body);
        EXPECT_EQ(std::count(found.begin(), found.end(), link), 1) << name;
    }
    EXPECT_TRUE(server_->WaitForLog("got file: " + ServerPath(Share() / folder / names[0])));

    // 上传 😀测试.txt, and a file in the new folder 新
    const std::string uploaded = "\xE4\xB8\x8A\xE4\xBC\xA0 \xF0\x9F\x98\x80\xE6\xB5\x8B\xE8\xAF\x95.txt";
    const HttpResponse answer =
        Post("/" + PercentEncoded(folder), {{uploaded, "uploaded bytes"}, {"\xE6\x96\xB0/" + names[1], "deeper"}});
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(ReadFileText(Share() / folder / uploaded), "uploaded bytes");
    EXPECT_EQ(ReadFileText(Share() / folder / "\xE6\x96\xB0" / names[1]), "deeper");
    EXPECT_TRUE(server_->WaitForLog("uploaded file: " + ServerPath(Share() / folder / uploaded) + "\r\n"));
}

// Sizes and offsets are 64-bit all the way: a 32-bit one would serve the bytes at offset 3.
TEST_F(WindowsServer, FileBeyondFourGibibytesIsListedAndServedWholeAndFromAnOffsetAboveIt)
{
    constexpr std::uint64_t kSize = 4 * kGiB + 3 * (1ULL << 19);  // 4097.5 MB
    const fs::path big = Share() / "big.bin";
    {
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kSize)), 0);
        const std::string marks[] = {"low-bytes", "past-four-GiB", "tail"};
        const std::uint64_t offsets[] = {3, 4 * kGiB + 3, kSize - 4};
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(::pwrite(fd, marks[i].data(), marks[i].size(), static_cast<off_t>(offsets[i])),
                      static_cast<ssize_t>(marks[i].size()));
        }
        ::close(fd);
    }
    Start();

    EXPECT_NE(Get(port(), "/").body.find(">4097.5 MB</td>"), std::string::npos);
    const HttpResponse middle = Get(port(), "/big.bin", {{"Range", "bytes=4294967299-4294967311"}});
    EXPECT_EQ(middle.status, 206);
    EXPECT_EQ(middle.Header("Content-Range"), "bytes 4294967299-4294967311/" + std::to_string(kSize));
    EXPECT_EQ(middle.body, "past-four-GiB");
    const HttpResponse tail = Get(port(), "/big.bin", {{"Range", "bytes=-4"}});
    EXPECT_EQ(tail.body, "tail");
    const HttpResponse resumed = Get(port(), "/big.bin", {{"Range", "bytes=" + std::to_string(kSize - 4) + "-"}});
    EXPECT_EQ(resumed.status, 206);
    EXPECT_EQ(resumed.body, "tail");

    const StreamedDownload whole = DownloadAndCount(port(), "/big.bin");
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.contentLength, kSize);
    EXPECT_EQ(whole.received, kSize);
}

// The command line as Windows hands it over: quotes inside one argument are removed by the
// server's own splitting, and a folder with blanks arrives whole either way.
TEST_F(WindowsServer, QuotedAndBlankFoldersOnTheCommandLinePublishTheFolderWhole)
{
    const fs::path blanks = root_.MakeFolder("with  two blanks");
    root_.WriteFile("with  two blanks/here.txt", "here");
    root_.MakeFolder("with");  // what a split at the first blank would publish
    struct Case {
        std::string name;
        ServerOptions options;
    };
    ServerOptions quoted;
    quoted.windowsCommandLine = "path=\"" + WindowsPath(blanks) + "\"";
    ServerOptions quotedWhole;
    quotedWhole.windowsCommandLine = "\"path=" + WindowsPath(blanks) + "\"";
    const std::vector<Case> cases = {
        {"path=\"folder\" in one argument", quoted},
        {"\"path=folder\"", quotedWhole},
        {"one argument holding blanks", Publishing(blanks)},
    };
    for (const Case& c : cases) {
        ServerProcess server(c.options);
        EXPECT_EQ(Get(server.port(), "/here.txt").body, "here") << c.name;
        EXPECT_TRUE(server.WaitForOutput("- Root:    " + WindowsPath(blanks) + "\n")) << c.name << server.Output();
    }
}

TEST_F(WindowsServer, TheNamedStopEventEndsTheRunLikeEsc)
{
    Start();
    EXPECT_EQ(Get(port(), "/missing-before-stop").status, 404);
    EXPECT_EQ(server_->SetStopEvent(), 0);
    EXPECT_EQ(server_->WaitForExit(), 0);
    const std::string log = ReadFileText(server_->logFile());
    const std::string line = "WARN 127.0.0.1 got 404 File Not Found: " + ServerPath(Share() / "missing-before-stop");
    EXPECT_NE(log.find(line + "\r\n"), std::string::npos) << log;
}

// The harness ends every server this way: wine must stay usable for the next one.
TEST_F(WindowsServer, AKilledServerIsGoneAndWineRunsTheNextOne)
{
    Start();
    EXPECT_EQ(server_->Signal(SIGKILL), 128 + SIGKILL);
    EXPECT_EQ(server_->SetStopEvent(), 2) << "no process of that program is left";
    ServerProcess next(Publishing(Share()));
    EXPECT_EQ(Get(next.port(), "/secret.txt").body, kSecret);
}

// Every upload takes a hidden temporary name here, recorded in the journal in the private
// folder; a killed server leaves both, and the next start with the same folder removes them.
TEST_F(WindowsServer, TheNextStartRemovesTheTemporaryOfAnUploadCutByKill)
{
    Start();
    const std::set<std::string> before = TreeOf(Share());
    const fs::path journal = server_->runtimeFolder() / "velmora" / "uploads";
    const auto temporaries = [&] {
        std::set<std::string> names;
        for (const std::string& entry : TreeOf(Share())) {
            if (entry.starts_with(".velmora-upload-")) {
                names.insert(entry);
            }
        }
        return names;
    };
    {
        // An upload announced larger than what is sent, so that it is still being written.
        const FormBody frame = MultipartForm({{"cut.bin", "@"}});
        const std::size_t at = frame.body.find('@');
        Connection upload(port());
        upload.Send(PostHead(port(), "/", frame.contentType, frame.body.size() - 1 + 64 * kMiB));
        upload.Send(frame.body.substr(0, at) + std::string(kMiB, 'u'));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (temporaries().empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_EQ(temporaries().size(), 1u);
        EXPECT_EQ(TreeOf(journal), temporaries()) << "the record is named like the temporary";
        EXPECT_EQ(server_->Signal(SIGKILL), 128 + SIGKILL);
    }
    EXPECT_EQ(server_->SetStopEvent(), 2) << "no process of that program is left";
    EXPECT_EQ(temporaries().size(), 1u) << "the temporary outlives the process";

    ServerOptions again = Publishing(Share());
    again.env["VELMORA_TEST_TEMP"] = WindowsPath(server_->runtimeFolder());
    ServerProcess next(again);
    EXPECT_EQ(TreeOf(Share()), before);
    EXPECT_EQ(TreeOf(journal), std::set<std::string>{});
}

}  // namespace
}  // namespace velmora::test
