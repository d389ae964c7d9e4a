/*
 * Posts multipart forms to the real server and compares the answer, the tree below the published
 * folder and the log lines with what the form should have caused. A test first prepares the folder
 * and then calls Start, so files, links and permissions are in place before the server runs. Whole
 * requests go through Post or Request; tests about broken or slow uploads write to a Connection
 * piece by piece and control when it closes. Where the server works on after the client has gone,
 * the tests poll with a deadline before they check.
 */
#include "http_client.h"
#include "multipart.h"
#include "server_process.h"

#include <sys/mount.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <thread>

namespace {

using namespace velmora::test;

// The same size and seed give the same bytes again, so a failing upload can be repeated. Different
// seeds give contents that can be told apart when files are mixed up.
std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

// The server is an optional because a test has to prepare its folders and options before the
// start. It is declared last and so destroyed first, while the folders it works in still exist.
class UploadTest : public ::testing::Test {
protected:
    void Start(ServerOptions options) { server_.emplace(std::move(options)); }
    void Start() { Start(Publishing(share_.path())); }

    // The content type has to come from the same form as the body, because it names the boundary
    // that separates the parts. The method changes nothing in the fixture, and one test calls it
    // from several threads at once.
    HttpResponse Post(const std::string& target, const std::vector<FormPart>& parts) const
    {
        const velmora::test::FormBody form = MultipartForm(parts);
        return Request(server_->port(), "POST", target, {{"Content-Type", form.contentType}}, form.body);
    }

    // A path below the published folder as the server's log lines show it.
    std::string Logged(const std::string& relative) const { return ServerPath(share_.path() / relative); }
    // Has no line end, so it serves both as a search text for WaitForLog and as a whole message in
    // LogMessagesAfter, which strips the line end.
    std::string UploadedLine(const std::string& relative) const
    {
        return "INFO 127.0.0.1 uploaded file: " + Logged(relative);
    }

    // The log's messages (without their time) after "Program Start", once last is in the log.
    std::vector<std::string> LogMessagesAfter(const std::string& last)
    {
        // The log is written in order, so once this line is there the earlier ones are too. It is
        // an EXPECT_ because a fatal assertion is not allowed in a function that returns a value.
        EXPECT_TRUE(server_->WaitForLog(last));
        std::vector<std::string> messages;
        std::ifstream log(server_->logFile());
        std::string line;
        // Ten characters of date, a blank, eight of time and a blank make 20.
        constexpr std::size_t kTimeWidth = 20;  // "yyyy-mm-dd hh:nn:ss "
        while (std::getline(log, line)) {
            // Log lines end in CR LF and getline takes off the LF alone. A CR left here would make
            // the comparisons with UploadedLine fail.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            // Lines too short to hold a message are passed over, and so is the start line, which
            // is the same in each run.
            if (line.size() > kTimeWidth && line.find("Program Start") == std::string::npos) {
                messages.push_back(line.substr(kTimeWidth));
            }
        }
        return messages;
    }

    TempFolder share_;
    TempFolder outside_;
    std::optional<ServerProcess> server_;
};

TEST_F(UploadTest, TakenNamesGetTheNextFreeNumberAndNothingIsReplaced)
{
    share_.WriteFile("holiday.jpg", "old 0");
    share_.WriteFile("holiday(1).jpg", "old 1");
    share_.WriteFile("a.tar.gz", "old tar");
    share_.WriteFile("README", "old readme");
    // A folder takes a name just as a file does, so the upload becomes "photo(1).jpg".
    share_.MakeFolder("photo.jpg");
    // wine sees a dangling Linux link as no entry at all and renames over it, where Windows would
    // hold the link itself; there the link leads to a file outside, which must stay as it is.
    if (WindowsServerMode()) {
        outside_.WriteFile("gone.txt", "outside");
    }
    // On Linux the link leads to nothing, yet its name counts as taken. Opening it for writing
    // would create the file in outside_, which is checked further down.
    fs::create_symlink(outside_.path() / "gone.txt", share_.path() / "gone.txt");
    Start();
    // An empty file is all of its part: the next part of the same name is a file of its own.
    const HttpResponse answer = Post("/", {{"holiday.jpg", "new 2"}, {"a.tar.gz", "new tar"}, {"README", "new readme"},
                                           {"photo.jpg", "photo"}, {"gone.txt", "gone"}, {"empty.txt", ""},
                                           {"empty.txt", "not empty"}, {"report.pdf", "r0"}, {"report.pdf", "r1"}});
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "");
    // The number goes before the last extension, and the name is cut at its first dot: "a.tar.gz"
    // becomes "a(1).gz". Without an extension it goes to the end, as in "README(1)".
    // "holiday(1).jpg" is taken as well, so that upload gets 2. Two parts of one form can collide
    // too, as "report.pdf" shows.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"holiday.jpg", "old 0"},   {"holiday(1).jpg", "old 1"}, {"holiday(2).jpg", "new 2"},
        {"a.tar.gz", "old tar"},    {"a(1).gz", "new tar"},      {"README", "old readme"},
        {"README(1)", "new readme"}, {"photo(1).jpg", "photo"},   {"gone(1).txt", "gone"},
        {"empty.txt", ""},          {"empty(1).txt", "not empty"}, {"report.pdf", "r0"},
        {"report(1).pdf", "r1"},
    };
    for (const auto& [name, content] : expected) {
        EXPECT_EQ(ReadFileText(share_.path() / name), content) << name;
    }
    // never written through the link
    if (WindowsServerMode()) {
        EXPECT_EQ(ReadFileText(outside_.path() / "gone.txt"), "outside");
    } else {
        EXPECT_FALSE(fs::exists(outside_.path() / "gone.txt"));
    }
    // 13 files, the folder "photo.jpg" and the link make 15 entries; a temporary file left behind
    // would be one more.
    EXPECT_EQ(TreeOf(share_.path()).size(), expected.size() + 2);  // and the folder and the link
    // One line per file, in body order, naming the final path.
    EXPECT_EQ(LogMessagesAfter("uploaded file: " + Logged("report(1).pdf")),
              (std::vector<std::string>{
                  UploadedLine("holiday(2).jpg"), UploadedLine("a(1).gz"), UploadedLine("README(1)"),
                  UploadedLine("photo(1).jpg"), UploadedLine("gone(1).txt"), UploadedLine("empty.txt"),
                  UploadedLine("empty(1).txt"), UploadedLine("report.pdf"), UploadedLine("report(1).pdf"),
              }));
}

TEST_F(UploadTest, FolderPartsOfNamesAndMissingTargetFoldersAreCreated)
{
    Start();
    // Backslashes in a name separate folders on Linux too: "a\b\c.txt" ends up as "c.txt" in
    // "a/b". The target "/New%20Folder" does not exist before and is created with a blank in its
    // name.
    EXPECT_EQ(Post("/New%20Folder", {{"sub/notes.txt", "notes"}, {"a\\b\\c.txt", "c"}}).status, 200);
    EXPECT_EQ(ReadFileText(share_.path() / "New Folder/sub/notes.txt"), "notes");
    EXPECT_EQ(ReadFileText(share_.path() / "New Folder/a/b/c.txt"), "c");
    EXPECT_TRUE(server_->WaitForLog(UploadedLine("New Folder/sub/notes.txt")));
}

TEST_F(UploadTest, RefusedNamesAreSkippedWhileTheOtherFilesAreSaved)
{
    Start();
    // The names climb out with either kind of slash, also from the middle of a path, start at the
    // root, hold a colon or a control byte, or are far too long.
    const std::vector<std::string> refused = {"../evil.txt", "/abs.txt", "c:evil.txt", "ctl\x01.txt",
                                              "sub/../../evil.txt", "..\\evil.txt", std::string(4000, 'n')};
    std::vector<FormPart> parts = {{"first.txt", "1"}};
    for (const std::string& name : refused) {
        parts.push_back({name, "evil"});
    }
    // The good file after the refused ones shows that their contents are read past and the form is
    // not given up.
    parts.push_back({"last.txt", "2"});
    const HttpResponse answer = Post("/in", parts);
    // One refused name is enough for 400, although two files of the same form are saved.
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, "name refused\r\n");
    // Comparing the whole tree also shows that the refused "sub/../../evil.txt" left no folder
    // "sub".
    EXPECT_EQ(TreeOf(share_.path()), (std::set<std::string>{"in", "in/first.txt", "in/last.txt"}));
    // Beside and above the published folder; other tests write in the same parent meanwhile,
    // so it is not walked.
    EXPECT_FALSE(fs::exists(share_.path().parent_path() / "evil.txt"));
    EXPECT_FALSE(fs::exists(share_.path().parent_path().parent_path() / "evil.txt"));
    const std::vector<std::string> log = LogMessagesAfter(UploadedLine("in/last.txt"));
    // One line for each part: the seven refused names and the two saved files make nine. The size
    // is asserted because the lines below index into the list.
    ASSERT_EQ(log.size(), refused.size() + 2);
    EXPECT_EQ(log[1], "ERROR 127.0.0.1 upload failed: " + Logged("in/../evil.txt") + " (name not accepted)");
    // The fourth refused name follows the line of "first.txt" and so has index 4. Its control byte
    // is logged as the four characters "\x01", not as the raw byte.
    EXPECT_EQ(log[4], "ERROR 127.0.0.1 upload failed: " + Logged("in/ctl\\x01.txt") + " (name not accepted)");
}

TEST_F(UploadTest, FileThatCannotBeWrittenFailsAloneAndTheAnswerSaysSo)
{
    SKIP_ON_WINDOWS_SERVER("expects Linux error texts and numbers");
    share_.WriteFile("blocker", "a file where a folder would go");
    Start();
    // "blocker" is a file, so no folder of that name can be made for "x.txt". The parts before and
    // after it must still be saved.
    const HttpResponse answer = Post("/", {{"first.txt", "1"}, {"blocker/x.txt", "2"}, {"third.txt", "3"}});
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.body, "a file of that name blocks the folder\r\n");
    EXPECT_EQ(ReadFileText(share_.path() / "first.txt"), "1");
    EXPECT_EQ(ReadFileText(share_.path() / "third.txt"), "3");
    EXPECT_EQ(ReadFileText(share_.path() / "blocker"), "a file where a folder would go");
    // The log names the system's own error text, while the answer above has the server's wording.
    // The output line carries the error number as well, the log line does not.
    const std::string failure = "upload failed: " + Logged("blocker/x.txt") + " (Not a directory)";
    EXPECT_TRUE(server_->WaitForOutput(failure + " (#20)"));
    EXPECT_EQ(LogMessagesAfter(UploadedLine("third.txt")),
              (std::vector<std::string>{UploadedLine("first.txt"), "ERROR 127.0.0.1 " + failure,
                                        UploadedLine("third.txt")}));

    // A POST to the path of a file: no folder can be made there.
    const HttpResponse onAFile = Post("/blocker", {{"y.txt", "y"}});
    EXPECT_EQ(onAFile.status, 500);
    EXPECT_EQ(onAFile.body, "a file of that name blocks the folder\r\n");
    EXPECT_TRUE(server_->WaitForOutput("upload failed: " + Logged("blocker/y.txt") + " ("));
    // The two saved files and "blocker": the failed uploads added nothing.
    EXPECT_EQ(TreeOf(share_.path()).size(), 3u);
}

TEST_F(UploadTest, OrdinaryUserWritesWhereAllowedAndFailsWhereNot)
{
    SKIP_ON_WINDOWS_SERVER("runs the server as another user");
    share_.MakeFolder("open");
    // Opens this folder to everyone. The published folder itself is left as the test made it, and
    // there "nobody" may not write.
    fs::permissions(share_.path() / "open", fs::perms::all);
    ServerOptions options = Publishing(share_.path());
    options.user = "nobody";
    Start(options);
    EXPECT_EQ(Post("/open", {{"mine.txt", "by nobody"}}).status, 200);
    EXPECT_EQ(ReadFileText(share_.path() / "open/mine.txt"), "by nobody");
    const HttpResponse denied = Post("/", {{"denied.txt", "no"}});
    EXPECT_EQ(denied.status, 500);
    EXPECT_EQ(denied.body, "no permission to write here\r\n");
    EXPECT_EQ(TreeOf(share_.path()), (std::set<std::string>{"open", "open/mine.txt"}));
    EXPECT_TRUE(server_->WaitForOutput("upload failed: " + Logged("denied.txt") + " (Permission denied) (#13)"))
        << server_->Output();
}

TEST_F(UploadTest, FullDiskLeavesNoPartialFileAndTheServerGoesOn)
{
    SKIP_ON_WINDOWS_SERVER("mounts a small tmpfs");
    const fs::path small = share_.MakeFolder("small");
    // Mounting needs privileges that a test run may lack, so a failure skips the test.
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    }
    // Unmounts on every way out of the test, including a failed assertion. This happens before the
    // fixture ends the server, which may still have files open there; MNT_DETACH allows for that,
    // where a plain unmount would fail as busy.
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{small};
    Start();
    // 2 << 20 is 2 MiB, twice what the file system holds, so writing fails part of the way
    // through.
    const HttpResponse full = Post("/small", {{"big.bin", RandomBytes(2 << 20, 1)}});
    EXPECT_EQ(full.status, 500);
    EXPECT_EQ(full.body, "disk full\r\n");
    EXPECT_TRUE(server_->WaitForLog("ERROR 127.0.0.1 upload failed: " + Logged("small/big.bin") + " (No space left on device)"));
    EXPECT_TRUE(TreeOf(small).empty());
    // The folders made for a file that did not fit go again; the one holding a saved file stays.
    EXPECT_EQ(Post("/small/new/deep", {{"a/fits.txt", "f"}, {"b/c/big.bin", RandomBytes(2 << 20, 2)}}).status, 500);
    // "a" holds a saved file and stays together with the folders above it; "b" and "b/c", made for
    // the file that failed, are gone.
    EXPECT_EQ(TreeOf(small), (std::set<std::string>{"new", "new/deep", "new/deep/a", "new/deep/a/fits.txt"}));
    fs::remove_all(small / "new");
    // The space taken by the failed files must be free again, and the server must still save.
    EXPECT_EQ(Post("/small", {{"fits.bin", "fits"}}).status, 200);
    EXPECT_EQ(TreeOf(small), std::set<std::string>{"fits.bin"});
}

TEST_F(UploadTest, PlantedLinksAreNeverWrittenThrough)
{
    SKIP_ON_WINDOWS_SERVER("symbolic links made on Linux are no reparse points to wine");
    // One link stands where an upload needs a folder, the other where it needs a file name. The
    // first makes the upload fail, the second just counts as a taken name.
    fs::create_directory_symlink(outside_.path(), share_.path() / "inside");
    fs::create_symlink(outside_.path() / "planted.txt", share_.path() / "planted.txt");
    Start();
    EXPECT_EQ(Post("/", {{"inside/x.txt", "x"}}).status, 500);
    EXPECT_EQ(Post("/", {{"planted.txt", "p"}}).status, 200);
    // "planted.txt" did not exist outside, so an empty folder shows that neither link was followed
    // for writing.
    EXPECT_TRUE(TreeOf(outside_.path()).empty());
    EXPECT_EQ(ReadFileText(share_.path() / "planted(1).txt"), "p");
}

TEST_F(UploadTest, BodiesWithoutFilePartsSaveNothing)
{
    Start();
    // This part is an ordinary form field without a file.
    FormPart field{"", "just a field", "comment", false};
    EXPECT_EQ(Post("/", {field}).status, 200);
    // A POST without a body or a content type, and below one that is no form at all, are still
    // answered with 200.
    EXPECT_EQ(Request(server_->port(), "POST", "/", {}, "").status, 200);
    EXPECT_EQ(Request(server_->port(), "POST", "/", {{"Content-Type", "text/plain"}}, "plain text").status, 200);
    EXPECT_TRUE(TreeOf(share_.path()).empty());
}

TEST_F(UploadTest, MalformedFormsAre400AndLeaveNothing)
{
    Start();
    const velmora::test::FormBody whole = MultipartForm({{"cut.txt", std::string(100000, 'c')}});
    // Cuts the body just before the closing boundary. The file's content is complete, but nothing
    // marks its end, so it must not be kept. The request itself is whole, which sets this case
    // apart from a connection that breaks off.
    const std::string unclosed = whole.body.substr(0, whole.body.rfind("\r\n--"));
    EXPECT_EQ(Request(server_->port(), "POST", "/", {{"Content-Type", whole.contentType}}, unclosed).status, 400);
    // The name makes the head of the part 40000 characters long and more. The status is the same
    // as for a refused name.
    EXPECT_EQ(Post("/", {{std::string(40000, 'h') + ".txt", "long head"}}).status, 400);
    EXPECT_TRUE(TreeOf(share_.path()).empty());
    EXPECT_TRUE(server_->WaitForLog("ERROR 127.0.0.1 upload failed: " + Logged("cut.txt") + " (the form ended before"));
}

TEST_F(UploadTest, ThousandsOfTinyParts)
{
    Start();
    std::vector<FormPart> parts;
    for (int i = 0; i < 3000; ++i) {
        parts.push_back({"tiny-" + std::to_string(i) + ".txt", std::to_string(i)});
    }
    // The answer comes once all 3000 files are written: under wine on a busy machine that can
    // take longer than the usual 15 s a client waits in silence.
    const FormBody form = MultipartForm(parts);
    const std::string request =
        BuildRequest(server_->port(), "POST", "/tiny", {{"Content-Type", form.contentType}}, form.body);
    EXPECT_EQ(SendRaw(server_->port(), request, 120).status, 200);
    EXPECT_EQ(TreeOf(share_.path() / "tiny").size(), 3000u);
    // The last part is read back, so a mix-up of names and contents near the end would show.
    EXPECT_EQ(ReadFileText(share_.path() / "tiny/tiny-2999.txt"), "2999");
}

// The library hands the body over as it arrives: files must come out whole however it is cut,
// also with content that looks like the start of a boundary.
TEST_F(UploadTest, BodyArrivingInRandomPiecesIsSavedExactly)
{
    Start();
    for (unsigned seed = 1; seed <= 4; ++seed) {
        // The names carry the seed, so the four rounds do not collide. The two empty files of one
        // round do so on purpose: the second must become "empty-1(1)" in round 1, even though the
        // first has no bytes.
        const std::vector<FormPart> parts = {
            {"empty-" + std::to_string(seed), ""},
            {"tricky-" + std::to_string(seed), "\r\n------velmoraTestBoundary\r\n--\r\n\r\nContent-Disposition: x\r\n"},
            {"random-" + std::to_string(seed), RandomBytes(300000, seed)},
            {"empty-" + std::to_string(seed), ""},
        };
        const velmora::test::FormBody form = MultipartForm(parts);
        Connection connection(server_->port());
        // Announces the full length at once; the body then follows in pieces.
        connection.Send(PostHead(server_->port(), "/pieces", form.contentType, form.body.size()));
        std::mt19937 generator(seed);
        for (std::size_t at = 0; at < form.body.size();) {
            // Pieces of 1 to 5000 bytes, the last one cut to what is left. A boundary can thus be
            // split at different places in each round.
            const std::size_t size = std::min<std::size_t>(1 + generator() % 5000, form.body.size() - at);
            connection.Send(form.body.substr(at, size));
            at += size;
            // The short pause makes it more likely that the pieces arrive separately and are not
            // joined on the way.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        // One byte more than Receive may fill, and zeroed, so the text below is terminated.
        char buffer[256] = {};
        ASSERT_GT(connection.Receive(buffer, sizeof(buffer) - 1, 15), 0u);
        EXPECT_EQ(std::string(buffer).substr(0, 15), "HTTP/1.1 200 OK") << seed;
        const fs::path folder = share_.path() / "pieces";
        EXPECT_EQ(ReadFileText(folder / ("tricky-" + std::to_string(seed))), parts[1].content);
        EXPECT_EQ(ReadFileText(folder / ("random-" + std::to_string(seed))), parts[2].content);
        EXPECT_TRUE(fs::exists(folder / ("empty-" + std::to_string(seed))));
        EXPECT_TRUE(fs::exists(folder / ("empty-" + std::to_string(seed) + "(1)")));
    }
}

TEST_F(UploadTest, SameNameAtOnceGetsDistinctNamesAndWholeFiles)
{
    Start();
    constexpr unsigned kUploads = 8;
    std::set<std::string> sent;
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < kUploads; ++i) {
        // A set, because it is unknown which upload gets which number. Comparing sets leaves the
        // order out.
        sent.insert(RandomBytes(256 * 1024, 100 + i));
    }
    for (const std::string& content : sent) {
        // Captured by reference, which holds because elements of a set do not move and "sent" is
        // left unchanged until the threads have been joined.
        threads.emplace_back([this, &content] { EXPECT_EQ(Post("/", {{"same.bin", content}}).status, 200); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::set<std::string> saved;
    for (unsigned n = 0; n < kUploads; ++n) {
        // The first name has no number, the others run from "same(1).bin" to "same(7).bin". A gap
        // in the numbers would leave one of these files missing.
        saved.insert(ReadFileText(share_.path() / (n == 0 ? std::string("same.bin") : "same(" + std::to_string(n) + ").bin")));
    }
    // Equal sets mean that each content was saved once and whole, with no bytes of another upload
    // in it.
    EXPECT_EQ(saved, sent);
}

// Broken-off uploads leave no file, no temporary and no descriptor behind.
TEST_F(UploadTest, UploadsBrokenOffLeaveNothingBehind)
{
    SKIP_ON_WINDOWS_SERVER("counts descriptors in /proc");
    Start();
    // One finished upload comes first, so what the server opens for it is already in the count
    // below.
    ASSERT_EQ(Post("/warm", {{"w.txt", "w"}}).status, 200);
    // The folder this upload made would stay, and the tree must be empty at the end.
    fs::remove_all(share_.path() / "warm");
    const int descriptorsBefore = server_->OpenDescriptorCount();
    const velmora::test::FormBody form = MultipartForm({{"broken.bin", RandomBytes(1 << 20, 7)}});
    std::mt19937 generator(11);
    for (int i = 0; i < 20; ++i) {
        Connection connection(server_->port());
        connection.Send(PostHead(server_->port(), "/", form.contentType, form.body.size()));
        // Sends between nothing and all but one byte of the body, so the form is incomplete in
        // each round. The connection closes at the end of the round, while the server still
        // expects the rest.
        connection.Send(form.body.substr(0, generator() % form.body.size()));
    }
    // One such line shows that a broken upload has been noticed. The others may still be in work,
    // hence the wait on the descriptors below.
    EXPECT_TRUE(server_->WaitForLog("the upload broke off before the file was whole"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (server_->OpenDescriptorCount() > descriptorsBefore + 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_LE(server_->OpenDescriptorCount(), descriptorsBefore + 1);  // the log file may be open for a flush
    EXPECT_TRUE(TreeOf(share_.path()).empty());
}

// Folders made for an upload that saved nothing in them go again; folders that were there
// before stay, even when empty.
TEST_F(UploadTest, FoldersMadeForABrokenOffUploadAreRemoved)
{
    SKIP_ON_WINDOWS_SERVER("reads open files from /proc");
    share_.MakeFolder("kept");
    Start();
    const velmora::test::FormBody form = MultipartForm({{"sub/deeper/broken.bin", RandomBytes(1 << 20, 5)}});
    // For "/new/level" the target folders are new as well, so four levels have to go. For "/kept"
    // just "sub/deeper" goes and the target stays.
    for (const std::string target : {"/new/level", "/kept"}) {
        {
            Connection connection(server_->port());
            connection.Send(PostHead(server_->port(), target, form.contentType, form.body.size()));
            connection.Send(form.body.substr(0, form.body.size() / 2));
        }
        // Waiting here also keeps the two rounds apart: the first upload is over before the second
        // begins.
        EXPECT_TRUE(server_->WaitForLog(target + "/sub/deeper/broken.bin (the upload broke off")) << target;
    }
    // The folders go right after the log line is written.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (TreeOf(share_.path()) != std::set<std::string>{"kept"} && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Repeats the condition of the loop, which ends without complaint when its time is up.
    EXPECT_EQ(TreeOf(share_.path()), std::set<std::string>{"kept"});
}

// How many files the server has open inside folder (files on their way have no name yet).
int FilesOpenIn(const ServerProcess& server, const fs::path& folder)
{
    int count = 0;
    // The slash at the end keeps out a neighbour such as "album2", and the folder itself when it
    // is open.
    const std::string prefix = folder.string() + "/";
    std::error_code error;
    // The entries are links to what is open. If the process is gone, the error code is set and the
    // loop does not run, which gives 0.
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(server.pid()) + "/fd", error)) {
        // A descriptor can close between the listing and this call. That sets the error, and the
        // entry is not counted.
        const fs::path target = fs::read_symlink(entry.path(), error);
        count += !error && target.string().starts_with(prefix) ? 1 : 0;
    }
    return count;
}

// Asks every 20 ms for up to 15 seconds and returns false when the time is up. Callers have to
// assert the result, since going on with the condition unmet would test something else.
bool WaitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A browser sends each file of a folder upload as a request of its own. One that breaks off
// must not take away the folder it made while another request still writes into it: that
// file has no name there yet, so the folder looks empty.
TEST_F(UploadTest, BrokenOffUploadKeepsTheFolderAParallelOneWritesInto)
{
    Start();
    const velmora::test::FormBody first = MultipartForm({{"album/a.bin", RandomBytes(1 << 20, 21)}});
    const std::string kept = RandomBytes(1 << 20, 22);
    const velmora::test::FormBody second = MultipartForm({{"album/b.bin", kept}});
    const fs::path album = share_.path() / "album";
    // Declared outside the block, so this connection stays open when the other one closes.
    Connection writer(server_->port());
    {
        Connection broken(server_->port());
        broken.Send(PostHead(server_->port(), "/", first.contentType, first.body.size()));
        broken.Send(first.body.substr(0, first.body.size() / 2));
        // The order matters: the first upload must have made the folder before the second starts,
        // so that the one breaking off is the one that created it.
        ASSERT_TRUE(WaitUntil([&] { return FilesOpenIn(*server_, album) == 1; }));
        writer.Send(PostHead(server_->port(), "/", second.contentType, second.body.size()));
        writer.Send(second.body.substr(0, second.body.size() / 2));
        // With both files open, leaving the block breaks off the first upload while the second is
        // half done.
        ASSERT_TRUE(WaitUntil([&] { return FilesOpenIn(*server_, album) == 2; }));
    }
    // The second half is held back until the server has dealt with the broken upload, so the
    // folder could be removed at its riskiest moment.
    EXPECT_TRUE(server_->WaitForLog(Logged("album/a.bin") + " (the upload broke off"));
    writer.Send(second.body.substr(second.body.size() / 2));
    // Exactly the twelve characters of "HTTP/1.1 200", without room for a terminator; the text
    // below is therefore built with its length.
    char status[12] = {};
    ASSERT_EQ(writer.Receive(status, sizeof status, 15), sizeof status);
    EXPECT_EQ(std::string(status, sizeof status), "HTTP/1.1 200");
    EXPECT_EQ(ReadFileText(album / "b.bin"), kept);
    // "b.bin" has its name and the folder is kept, while nothing of "a.bin" remains.
    EXPECT_EQ(TreeOf(share_.path()), (std::set<std::string>{"album", "album/b.bin"}));
}

// The library cannot read a file name with a NUL in it: the part is a refused name, never
// dropped in silence, and the parts around it are saved.
TEST_F(UploadTest, FileNameWithANulIsARefusedName)
{
    Start();
    // The length 7 has to be given: without it the name would end at the NUL and be sent as plain
    // "a".
    const HttpResponse answer = Post("/", {{"first.txt", "1"}, {std::string("a\0b.txt", 7), "lost"}, {"last.txt", "2"}});
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, "name refused\r\n");
    EXPECT_EQ(TreeOf(share_.path()), (std::set<std::string>{"first.txt", "last.txt"}));
    // As with other control bytes, the log shows the NUL as text, here "\x00".
    EXPECT_TRUE(server_->WaitForLog("ERROR 127.0.0.1 upload failed: " + Logged("a\\x00b.txt") + " (name not accepted)"));
}

// Reasons of our own are in the server's language, the system's error texts as it gives them.
TEST_F(UploadTest, ReasonsInChinese)
{
    SKIP_ON_WINDOWS_SERVER("expects Linux error texts");
    share_.WriteFile("blocker", "a file");
    ServerOptions options = Publishing(share_.path());
    // The language is chosen by the server's environment, so this server needs options of its own.
    options.env["LANG"] = "zh_CN.UTF-8";
    Start(options);
    const HttpResponse refused = Post("/", {{"../x.txt", "x"}});
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.body, "文件名不被接受\r\n");
    const HttpResponse blocked = Post("/", {{"blocker/y.txt", "y"}});
    EXPECT_EQ(blocked.status, 500);
    EXPECT_EQ(blocked.body, "同名文件占用了目录的位置\r\n");
    EXPECT_TRUE(server_->WaitForLog("ERROR 127.0.0.1 上传失败: " + Logged("../x.txt") + " (文件名不被接受)"));
    EXPECT_TRUE(server_->WaitForLog("ERROR 127.0.0.1 上传失败: " + Logged("blocker/y.txt") + " (Not a directory)"));
}

// Memory, not time: the body streams to the disk and never gathers in memory.
TEST_F(UploadTest, FiveGibibyteUploadIsSavedWholeWithFlatMemory)
{
    SKIP_ON_WINDOWS_SERVER("reads the peak memory from /proc");
    constexpr std::uint64_t kMiB = 1 << 20;
    // 5368709120 bytes, more than a 32-bit number can hold, so a size or position kept in 32 bits
    // would fail too.
    constexpr std::uint64_t kSize = 5 * 1024 * kMiB;
    Start();
    // Brings the memory of an ordinary upload into the first peak, so the difference shows the
    // cost of size.
    ASSERT_EQ(Post("/warm", {{"w.txt", "w"}}).status, 200);
    const std::uint64_t peakBefore = server_->StatusKb("VmHWM");
    // Each MiB carries its own number, so a lost or repeated piece shows.
    const auto block = [](std::uint64_t index) {
        std::string bytes(kMiB, '\0');
        // Writes the eight bytes of the number over and over, 131072 times for one MiB, so a block
        // also reveals a shift within itself.
        for (std::size_t at = 0; at < bytes.size(); at += sizeof(index)) {
            std::memcpy(&bytes[at], &index, sizeof(index));
        }
        return bytes;
    };
    // A form with one character as its content is split at that character, which gives the text
    // before and after the file without building 5 GiB in memory. This relies on "@" not occurring
    // earlier in the form.
    const velmora::test::FormBody frame = MultipartForm({{"huge.bin", "@"}});
    const std::size_t at = frame.body.find("@");
    const std::string before = frame.body.substr(0, at);
    const std::string after = frame.body.substr(at + 1);
    Connection connection(server_->port());
    // The total must be announced before the content exists: the two ends of the frame plus the
    // size of the file.
    connection.Send(PostHead(server_->port(), "/", frame.contentType, before.size() + kSize + after.size()));
    connection.Send(before);
    for (std::uint64_t i = 0; i < kSize / kMiB; ++i) {
        // Blocks are made one at a time, so the test does not hold the whole file either.
        connection.Send(block(i));
    }
    connection.Send(after);
    char answer[64] = {};
    ASSERT_GT(connection.Receive(answer, sizeof(answer) - 1, 120), 0u);
    EXPECT_EQ(std::string(answer).substr(0, 15), "HTTP/1.1 200 OK");
    const fs::path saved = share_.path() / "huge.bin";
    EXPECT_EQ(fs::file_size(saved), kSize);
    std::ifstream in(saved, std::ios::binary);
    // The first and last MiB and the two on either side of 4 GiB, where a 32-bit position would
    // wrap: MiB 4096 starts at byte 2^32. The size is checked above, so these samples stand for
    // the rest.
    for (const std::uint64_t index : {std::uint64_t{0}, std::uint64_t{4095}, std::uint64_t{4096}, kSize / kMiB - 1}) {
        std::string read(kMiB, '\0');
        in.seekg(static_cast<std::streamoff>(index * kMiB));
        in.read(read.data(), static_cast<std::streamsize>(read.size()));
        // Compared as a bool, since EXPECT_EQ would print two blocks of 1 MiB on failure.
        EXPECT_TRUE(read == block(index)) << "MiB " << index;
    }
    fs::remove(saved);
    const std::uint64_t peakAfter = server_->StatusKb("VmHWM");
    // The limit of 64 MiB is an eightieth of the upload, so gathering even a small share of the
    // body in memory would exceed it.
    EXPECT_LT(peakAfter - peakBefore, 64u * 1024) << "peak kB before " << peakBefore << ", after " << peakAfter;
}

}  // namespace
