// Resumable uploads against the real server: the protocol's answers as one table, uploads cut
// off and resumed, a silent PATCH taken over, a restart between two chunks, partial data that no
// page, search or request shows, the gate, the limits and a full disk.
#include "http_client.h"
#include "server_process.h"
#include "temp_folder.h"

#include <sys/mount.h>
#include <sys/statvfs.h>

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
using Headers = std::vector<std::pair<std::string, std::string>>;

// The one protocol version the tests speak. TusClient sends it as Tus-Resumable, and most tests
// expect the same value back in the server's answers.
constexpr char kVersion[] = "1.0.0";
constexpr char kOffsetStream[] = "application/offset+octet-stream";
constexpr char kBrowser[] = "Mozilla/5.0 (X11; Linux x86_64)";

// Encodes three bytes at a time as four characters, padding a short last group with '='. A single
// "x" is 0x78, which widens to 0x780000: its top six bits are 30, 'e', the next six are 0, 'A',
// and two pads follow, giving "eA==".
std::string Base64(const std::string& bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t bits = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            // The cast to unsigned char matters: where char is signed, a byte of 0x80 or more
            // would widen to a negative number and its one bits would overwrite the bytes already
            // shifted in. Places past the end count as zero.
            bits = (bits << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0U);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            // A group of n bytes fills n + 1 characters, so k <= n picks a letter and the rest
            // become '='. The shifts are 18, 12, 6 and 0.
            text += k <= n ? kAlphabet[(bits >> (18 - 6 * k)) & 0x3F] : '=';
        }
    }
    return text;
}

// Bytes that look random but are the same on each run for a given seed, so a failure can be
// repeated. A chunk that is lost, doubled or written at the wrong offset changes the content,
// which a file of one repeated letter would not show.
std::string PatternBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

// Polls done every 20 ms and gives up after about 30 seconds. The condition is tried before the
// clock is looked at, so it runs at least once, and a call that itself takes long can push the
// wait past the limit.
bool WaitUntil(const std::function<bool()>& done)
{
    // The steady clock does not jump when the system time is set, so the wait keeps its length.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The names of the partial data below folder.
std::vector<std::string> PartialsIn(const fs::path& folder)
{
    std::vector<std::string> partials;
    for (const std::string& entry : TreeOf(folder)) {
        // The marker may stand anywhere in the entry, so partials in subfolders are found too. The
        // entries are relative to folder: callers join them to the share's path again to read
        // them.
        if (entry.find(".velmora-resumable-") != std::string::npos) {
            partials.push_back(entry);
        }
    }
    return partials;
}

// A client of the protocol, request by request.
class TusClient {
public:
    // The headers in always go out with each request of this client, whatever the method; the gate
    // test uses them to carry a login.
    explicit TusClient(std::uint16_t port, Headers always = {}) : port_(port), always_(std::move(always)) {}

    // Asks for a new upload of length bytes in folder. Any data travels in the same request as the
    // first chunk, and may be shorter than length, in which case the upload stays unfinished.
    HttpResponse Create(const std::string& folder, const std::string& name, std::uint64_t length,
                        Headers more = {}, const std::string& data = "") const
    {
        Headers headers = {{"Tus-Resumable", kVersion},
                           {"Upload-Length", std::to_string(length)},
                           {"Upload-Metadata", "filename " + Base64(name)}};
        // Without data the request names no content type, since it has no body to describe.
        if (!data.empty()) {
            headers.emplace_back("Content-Type", kOffsetStream);
        }
        // A header given in more takes the place of the usual one.
        for (const auto& [name, value] : more) {
            // Removes the usual header first, because appending alone would send it twice. The
            // match is exact, including upper and lower case. Here name is the header's name and
            // hides the file name, which is already encoded in headers by now.
            std::erase_if(headers, [&name](const auto& header) { return header.first == name; });
        }
        headers.insert(headers.end(), more.begin(), more.end());
        return Send("POST", folder, headers, data);
    }

    // Sends one chunk that claims to start at offset. Unlike Create, headers in more are only
    // added, so one that is already in the list would be sent twice.
    HttpResponse Patch(const std::string& address, std::uint64_t offset, const std::string& data,
                       Headers more = {}) const
    {
        Headers headers = {{"Tus-Resumable", kVersion},
                           {"Content-Type", kOffsetStream},
                           {"Upload-Offset", std::to_string(offset)}};
        headers.insert(headers.end(), more.begin(), more.end());
        return Send("PATCH", address, headers, data);
    }

    HttpResponse Head(const std::string& address) const { return Send("HEAD", address, {{"Tus-Resumable", kVersion}}); }
    HttpResponse Delete(const std::string& address) const
    {
        return Send("DELETE", address, {{"Tus-Resumable", kVersion}});
    }

    // The common way out for all the methods above. It adds nothing of the protocol itself, only
    // always_, so a test can leave out or falsify any protocol header by calling it directly.
    HttpResponse Send(const std::string& method, const std::string& target, Headers headers,
                      const std::string& body = "") const
    {
        headers.insert(headers.end(), always_.begin(), always_.end());
        return Request(port_, method, target, headers, body);
    }

    // The upload's address from a creation's answer, which must be 201.
    static std::string AddressOf(const HttpResponse& created)
    {
        // A failed check is recorded but does not stop the test: ASSERT_EQ returns without a value
        // and so cannot be used in a function that returns a string. Callers may therefore go on
        // with whatever Location held.
        EXPECT_EQ(created.status, 201) << created.raw;
        return created.Header("Location");
    }

private:
    std::uint16_t port_;
    Headers always_;
};

// Runs a real server on a private share and private state. A test may call Start again after
// stopping the server: the folders stay the same, so the new process finds the files and records
// the old one left.
class ResumableUploadTest : public ::testing::Test {
protected:
    void Start(std::vector<std::string> moreArgs = {}) { StartWithStateIn(state_.path(), std::move(moreArgs)); }

    void StartWithStateIn(const fs::path& stateHome, std::vector<std::string> moreArgs = {})
    {
        ServerOptions options = Publishing(share_.path(), std::move(moreArgs));
        // The server keeps its upload records below this folder, which is how a test can look at
        // them, edit them or make the folder unusable.
        options.env["XDG_STATE_HOME"] = stateHome.string();
        // One private folder for every server of the test, as for one user's login.
        options.env["XDG_RUNTIME_DIR"] = runtime_.path().string();
        // emplace destroys a server still held from an earlier Start before it builds the new one.
        server_.emplace(std::move(options));
        // The client is made anew because the port may have changed. Upload addresses hold only a
        // path and an id, no port, so one taken before a restart still works with the new client.
        client_.emplace(server_->port());
    }

    fs::path Records() const { return state_.path() / "velmora" / "resumable"; }
    // The records left, on Linux, where the test chose the state folder.
    std::set<std::string> RecordsLeft() const
    {
        // For a Windows server this is empty without looking, so a check that no records are left
        // passes there and proves something on Linux only.
        return WindowsServerMode() ? std::set<std::string>{} : TreeOf(Records());
    }
    std::string Logged(const fs::path& relative) const { return ServerPath(share_.path() / relative); }

    // Members are destroyed in reverse order, so the client and the server go before the folders
    // the server works in. Keep the folders declared first.
    TempFolder share_;
    TempFolder state_;
    TempFolder runtime_;
    std::optional<ServerProcess> server_;
    std::optional<TusClient> client_;
};

TEST_F(ResumableUploadTest, ChunksMakeTheFileWholeUnderItsNumberedName)
{
    Start();
    // The name is taken before the upload begins, which forces the numbered name "clip(1).mp4" at
    // the end.
    share_.WriteFile("in/clip.mp4", "taken");
    // The odd size makes the two chunks unequal: 3145745 bytes split into 1572872 and 1572873, so
    // mixing up the two lengths would show.
    const std::string content = PatternBytes(3 * 1024 * 1024 + 17, 1);
    const std::string address = TusClient::AddressOf(client_->Create("/in/", "clip.mp4", content.size()));
    ASSERT_EQ(address.rfind("/in/?upload=", 0), 0u) << address;
    EXPECT_EQ(client_->Head(address).Header("Upload-Offset"), "0");

    const std::size_t half = content.size() / 2;
    const HttpResponse first = client_->Patch(address, 0, content.substr(0, half));
    EXPECT_EQ(first.status, 204) << first.raw;
    EXPECT_EQ(first.Header("Upload-Offset"), std::to_string(half));
    EXPECT_EQ(first.Header("Tus-Resumable"), kVersion);
    // The saved name comes only with the answer that completes the file. Until then nothing may
    // appear under the final name either.
    EXPECT_FALSE(first.HasHeader("Velmora-Saved-As"));
    EXPECT_FALSE(fs::exists(share_.path() / "in" / "clip(1).mp4"));

    const HttpResponse last = client_->Patch(address, half, content.substr(half));
    EXPECT_EQ(last.status, 204) << last.raw;
    EXPECT_EQ(last.Header("Upload-Offset"), std::to_string(content.size()));
    EXPECT_EQ(last.Header("Velmora-Saved-As"), "/in/clip%281%29.mp4");
    // Compared inside EXPECT_TRUE rather than with EXPECT_EQ, so that a failure does not print
    // megabytes of binary data.
    EXPECT_TRUE(ReadFileText(share_.path() / "in" / "clip(1).mp4") == content);
    EXPECT_EQ(ReadFileText(share_.path() / "in" / "clip.mp4"), "taken");
    EXPECT_EQ(PartialsIn(share_.path()), std::vector<std::string>{});
    EXPECT_EQ(RecordsLeft(), std::set<std::string>{});
    // A finished upload is answered with 410, gone, not with the 404 an unknown id gets.
    EXPECT_EQ(client_->Head(address).status, 410);

    // One line when it began and one when it was saved, never the id.
    EXPECT_TRUE(server_->WaitForLog("INFO 127.0.0.1 uploaded file: " + Logged("in/clip(1).mp4")));
    // Read only after the wait for the later of the two lines, so the earlier one should be there
    // as well.
    const std::string log = ReadFileText(server_->logFile());
    EXPECT_NE(log.find("INFO 127.0.0.1 resumable upload begun: " + Logged("in/clip.mp4")), std::string::npos) << log;
    EXPECT_EQ(log.find(address.substr(address.find('=') + 1)), std::string::npos) << log;
}

TEST_F(ResumableUploadTest, CreationCarriesTheFirstChunkAndASmallFileIsSavedAtOnce)
{
    Start();
    // All five announced bytes come with the creation, so no PATCH is needed and the 201 already
    // carries the saved name.
    const HttpResponse small = client_->Create("/", "note.txt", 5, {}, "hello");
    EXPECT_EQ(small.status, 201) << small.raw;
    EXPECT_EQ(small.Header("Upload-Offset"), "5");
    EXPECT_EQ(small.Header("Velmora-Saved-As"), "/note.txt");
    EXPECT_EQ(ReadFileText(share_.path() / "note.txt"), "hello");

    // A length of zero is complete as soon as it is created, although no data was ever sent.
    const HttpResponse empty = client_->Create("/", "empty.txt", 0);
    EXPECT_EQ(empty.status, 201) << empty.raw;
    EXPECT_EQ(empty.Header("Velmora-Saved-As"), "/empty.txt");
    EXPECT_TRUE(fs::exists(share_.path() / "empty.txt"));

    // A folder upload's relative path makes its folders; ended, the upload takes them away again.
    const std::string address = TusClient::AddressOf(
        client_->Create("/", "x", 10, {{"Upload-Metadata", "filename eA==,relativePath " + Base64("new/deep/x.bin")}},
                        "12345"));
    // The folders exist while only 5 of the 10 bytes have arrived. The metadata given in the call
    // replaced the usual one, and its relativePath decides the place, not the plain name "x".
    EXPECT_TRUE(fs::is_directory(share_.path() / "new" / "deep"));
    EXPECT_EQ(client_->Head(address).Header("Upload-Offset"), "5");
    EXPECT_EQ(client_->Delete(address).status, 204);
    // Both levels go, "new" as well as "deep", since this upload made them and nothing else is in
    // them.
    EXPECT_FALSE(fs::exists(share_.path() / "new"));
    EXPECT_EQ(client_->Head(address).status, 410);
}

// Each answer of the protocol, with the headers that go with it.
TEST_F(ResumableUploadTest, ProtocolAnswers)
{
    Start();
    share_.MakeFolder("sub");
    const std::string address = TusClient::AddressOf(client_->Create("/sub/", "a.bin", 100));
    const std::string id = address.substr(address.find('=') + 1);
    // A second upload, ended at once, gives the table an id the server knew and closed. That lets
    // the cases tell 410 from the 404 of an id it never gave out.
    const std::string ended = TusClient::AddressOf(client_->Create("/sub/", "b.bin", 10));
    ASSERT_EQ(client_->Delete(ended).status, 204);
    const std::string meta = "filename " + Base64("c.bin");

    struct Case {
        std::string what;
        std::string method;
        std::string target;
        Headers headers;
        std::string body;
        int status;
        Headers expected;  // headers the answer must carry
    };
    const Headers v = {{"Tus-Resumable", kVersion}};
    // Puts the right version in front of the case's own headers, so that a refusal comes from what
    // the case is about and not from a missing version.
    const auto with = [&v](Headers more) {
        Headers all = v;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // The cases run in this order against one server and share the live upload at address. None of
    // them may complete or end it, or the later cases and the checks after the loop would fail.
    // The huge length is the largest signed 64-bit number, which exceeds the free space without
    // overflowing that type.
    const std::vector<Case> cases = {
        {"OPTIONS names the protocol", "OPTIONS", "/sub/", {}, "", 204,
         {{"Tus-Version", "1.0.0"}, {"Tus-Extension", "creation,creation-with-upload,termination,expiration"}}},
        {"OPTIONS of an upload", "OPTIONS", address, {}, "", 204, {{"Tus-Version", "1.0.0"}}},
        {"HEAD", "HEAD", address, v, "", 200,
         {{"Upload-Offset", "0"}, {"Upload-Length", "100"}, {"Cache-Control", "no-store"}, {"Tus-Resumable", "1.0.0"}}},
        {"another version", "HEAD", address, {{"Tus-Resumable", "0.2.2"}}, "", 412, {{"Tus-Version", "1.0.0"}}},
        {"no version", "PATCH", address, {{"Content-Type", kOffsetStream}, {"Upload-Offset", "0"}}, "x", 412, {}},
        {"creation in another version", "POST", "/sub/",
         {{"Tus-Resumable", "2.0.0"}, {"Upload-Length", "1"}, {"Upload-Metadata", meta}}, "", 412,
         {{"Tus-Resumable", "1.0.0"}}},
        {"wrong content type", "PATCH", address, with({{"Content-Type", "application/octet-stream"}, {"Upload-Offset", "0"}}),
         "x", 415, {{"Tus-Resumable", "1.0.0"}}},
        {"wrong offset", "PATCH", address, with({{"Content-Type", kOffsetStream}, {"Upload-Offset", "5"}}), "x", 409, {}},
        {"no offset", "PATCH", address, with({{"Content-Type", kOffsetStream}}), "x", 400, {}},
        {"unknown id", "HEAD", "/sub/?upload=0123456789abcdef0123456789abcdef", v, "", 404, {{"Tus-Resumable", "1.0.0"}}},
        {"malformed id", "PATCH", "/sub/?upload=../x", with({{"Content-Type", kOffsetStream}, {"Upload-Offset", "0"}}),
         "x", 404, {}},
        {"an id at another folder", "HEAD", "/?upload=" + id, v, "", 404, {}},
        {"an ended upload", "HEAD", ended, v, "", 410, {}},
        {"an ended upload's data", "PATCH", ended, with({{"Content-Type", kOffsetStream}, {"Upload-Offset", "0"}}), "x",
         410, {}},
        {"GET of an upload", "GET", address, v, "", 405, {{"Allow", "HEAD, PATCH, DELETE, OPTIONS"}}},
        {"no length", "POST", "/sub/", with({{"Upload-Metadata", meta}}), "", 400, {}},
        {"a length with a sign", "POST", "/sub/", with({{"Upload-Length", "+1"}, {"Upload-Metadata", meta}}), "", 400, {}},
        {"no name", "POST", "/sub/", with({{"Upload-Length", "1"}}), "", 400, {}},
        {"metadata not base64", "POST", "/sub/", with({{"Upload-Length", "1"}, {"Upload-Metadata", "filename c.bin"}}),
         "", 400, {}},
        {"a refused name", "POST", "/sub/",
         with({{"Upload-Length", "1"}, {"Upload-Metadata", "filename " + Base64("../up.bin")}}), "", 400, {}},
        {"a temporary's name", "POST", "/sub/",
         with({{"Upload-Length", "1"}, {"Upload-Metadata", "filename " + Base64(".velmora-upload-0123456789abcdef.part")}}),
         "", 400, {}},
        {"first data of another type", "POST", "/sub/",
         with({{"Upload-Length", "1"}, {"Upload-Metadata", meta}, {"Content-Type", "text/plain"}}), "x", 415, {}},
        {"larger than the free space", "POST", "/sub/",
         with({{"Upload-Length", "9223372036854775807"}, {"Upload-Metadata", meta}}), "", 413, {}},
        {"another site's data", "PATCH", address,
         with({{"Content-Type", kOffsetStream}, {"Upload-Offset", "0"}, {"Origin", "http://elsewhere.example"}}), "x",
         403, {{"Tus-Resumable", "1.0.0"}}},
        {"another site's creation", "POST", "/sub/",
         with({{"Upload-Length", "1"}, {"Upload-Metadata", meta}, {"Origin", "http://elsewhere.example"}}), "", 403, {}},
        {"another site's end", "DELETE", address, with({{"Origin", "http://elsewhere.example"}}), "", 403, {}},
        {"a search address takes none", "POST", "/SEARCH?q=x", with({{"Upload-Length", "1"}, {"Upload-Metadata", meta}}),
         "", 405, {}},
    };
    for (const Case& c : cases) {
        const HttpResponse answer = client_->Send(c.method, c.target, c.headers, c.body);
        EXPECT_EQ(answer.status, c.status) << c.what << "\n" << answer.raw;
        for (const auto& [name, value] : c.expected) {
            EXPECT_EQ(answer.Header(name), value) << c.what << ": " << name;
        }
        if (c.method == "OPTIONS") {
            // An OPTIONS answer tells which versions the server speaks in Tus-Version and leaves
            // out the header that names the version in use.
            EXPECT_FALSE(answer.HasHeader("Tus-Resumable")) << c.what;
        }
    }
    // None of the refusals wrote anything; the upload goes on untouched.
    EXPECT_EQ(TreeOf(share_.path() / "sub").size(), 1u) << ::testing::PrintToString(TreeOf(share_.path()));
    EXPECT_EQ(client_->Head(address).Header("Upload-Offset"), "0");
    // The upload still takes its 100 bytes from offset 0 and gets its plain name, so none of the
    // refused PATCH requests left a byte and none of the refused creations took the name.
    EXPECT_EQ(client_->Patch(address, 0, std::string(100, 'a')).Header("Velmora-Saved-As"), "/sub/a.bin");
}

TEST_F(ResumableUploadTest, ABrokenPatchKeepsWhatItDeliveredAndTheRestFollows)
{
    Start();
    const std::string content = PatternBytes(2 * 1024 * 1024, 2);
    const std::string address = TusClient::AddressOf(client_->Create("/", "cut.bin", content.size()));
    // The cut falls off any round block size: 1572869 of 2097152 bytes are sent and 524283 are
    // left for the second PATCH.
    const std::size_t sent = 1536 * 1024 + 5;
    {
        Connection connection(server_->port());
        // Content-Length promises the whole file while only the first part follows, so the server
        // is still waiting for the body when the connection goes away.
        connection.Send(BuildRequest(server_->port(), "PATCH", address,
                                     {{"Tus-Resumable", kVersion}, {"Content-Type", kOffsetStream},
                                      {"Upload-Offset", "0"}, {"Content-Length", std::to_string(content.size())}},
                                     "")
                        + content.substr(0, sent));
        // The connection closes here, mid-body.
    }
    std::string offset;
    // The server may still be reading buffered data when the first HEAD arrives, so the offset is
    // polled. It must reach exactly the number of bytes sent: less would mean that delivered data
    // was thrown away.
    EXPECT_TRUE(WaitUntil([&] {
        offset = client_->Head(address).Header("Upload-Offset");
        return offset == std::to_string(sent);
    })) << offset;
    const HttpResponse rest = client_->Patch(address, sent, content.substr(sent));
    EXPECT_EQ(rest.status, 204) << rest.raw;
    EXPECT_TRUE(ReadFileText(share_.path() / "cut.bin") == content);
}

TEST_F(ResumableUploadTest, ANewPatchTakesOverFromOneThatWentSilent)
{
    Start();
    const std::string content = PatternBytes(1024 * 1024, 3);
    const std::string address = TusClient::AddressOf(client_->Create("/", "phone.mp4", content.size()));
    // This connection stays open for the rest of the test, unlike the cut one above, so the server
    // gets no sign that its sender has gone.
    Connection silent(server_->port());
    silent.Send(BuildRequest(server_->port(), "PATCH", address,
                             {{"Tus-Resumable", kVersion}, {"Content-Type", kOffsetStream}, {"Upload-Offset", "0"},
                              {"Content-Length", std::to_string(content.size())}},
                             "")
                + content.substr(0, 1000));
    // The silent one has written nothing it could lose: the offset is what is on the disk.
    const std::string offset = client_->Head(address).Header("Upload-Offset");
    // Both values are right, depending on whether the 1000 bytes had been written when HEAD was
    // answered. The new PATCH starts from whichever it was.
    ASSERT_TRUE(offset == "0" || offset == "1000") << offset;

    const std::uint64_t from = std::stoull(offset);
    const HttpResponse taken = client_->Patch(address, from, content.substr(from));
    EXPECT_EQ(taken.status, 204) << taken.raw;
    EXPECT_EQ(taken.Header("Velmora-Saved-As"), "/phone.mp4");
    // The takeover must end the old request too, not just let the new one pass. The limit is 30
    // seconds.
    EXPECT_TRUE(silent.ClosedByServer(30000));
    silent.Send(content.substr(1000, 50000));  // too late: it writes nothing more
    EXPECT_TRUE(ReadFileText(share_.path() / "phone.mp4") == content);
    // The finished file stands alone: neither request left a partial behind, and the late bytes
    // did not start a second file.
    EXPECT_EQ(TreeOf(share_.path()), std::set<std::string>{"phone.mp4"});
}

TEST_F(ResumableUploadTest, ARestartBetweenTwoChunksGoesOnFromThePartialsLength)
{
    const std::string content = PatternBytes(1024 * 1024 + 3, 4);
    Start();
    const std::string address = TusClient::AddressOf(client_->Create("/", "big.iso", content.size()));
    // 600000 of 1048579 bytes are on the disk before the server stops, and the remaining 448579
    // come after the restart.
    ASSERT_EQ(client_->Patch(address, 0, content.substr(0, 600000)).status, 204);
    // The process must end with exit code 0. The client still points at the stopped server until
    // Start replaces it.
    EXPECT_EQ(server_->Stop(), 0);

    Start();
    EXPECT_EQ(client_->Head(address).Header("Upload-Offset"), "600000");
    const HttpResponse rest = client_->Patch(address, 600000, content.substr(600000));
    EXPECT_EQ(rest.status, 204) << rest.raw;
    EXPECT_TRUE(ReadFileText(share_.path() / "big.iso") == content);
    EXPECT_EQ(RecordsLeft(), std::set<std::string>{});
}

// A user without a state folder of their own (no home, or one they may not write) still
// uploads from the page, and an upload still outlives a restart of the server.
TEST_F(ResumableUploadTest, WithoutAStateFolderUploadsStillWorkAndOutliveARestart)
{
    SKIP_ON_WINDOWS_SERVER("the state folder comes from XDG_STATE_HOME on Linux only");
    // A plain file stands where a folder is needed, so nothing can be created below it. Unlike a
    // folder without write permission, this also holds when the tests run as root.
    state_.WriteFile("blocked", "a file where the state folder would be made");
    const fs::path unusable = state_.path() / "blocked";
    const std::string content = PatternBytes(300000, 6);
    StartWithStateIn(unusable);
    const std::string address = TusClient::AddressOf(client_->Create("/", "kept.bin", content.size()));
    ASSERT_EQ(client_->Patch(address, 0, content.substr(0, 100000)).status, 204);
    EXPECT_EQ(server_->Stop(), 0);

    StartWithStateIn(unusable);
    // The offset survives although both servers were started with the same unusable state folder,
    // so resuming cannot depend on records kept there.
    EXPECT_EQ(client_->Head(address).Header("Upload-Offset"), "100000");
    const HttpResponse rest = client_->Patch(address, 100000, content.substr(100000));
    EXPECT_EQ(rest.status, 204) << rest.raw;
    EXPECT_TRUE(ReadFileText(share_.path() / "kept.bin") == content);
}

TEST_F(ResumableUploadTest, AnotherSharesRecordIsLeftAloneAndAnExpiredOneRemoved)
{
    SKIP_ON_WINDOWS_SERVER("rewrites a record in the state folder the test chose");
    Start();
    const std::string address = TusClient::AddressOf(client_->Create("/", "kept.bin", 10, {}, "12345"));
    ASSERT_EQ(client_->Head(address).Header("Upload-Offset"), "5");
    // The two uploads hold different data, "12345" and "123", so that their partials can be told
    // apart by content further down.
    const std::string expiring = TusClient::AddressOf(client_->Create("/", "old.bin", 10, {}, "123"));
    // The server is stopped before its record is edited and the partial's time is changed, so it
    // cannot write either of them in the meantime.
    EXPECT_EQ(server_->Stop(), 0);
    ASSERT_EQ(PartialsIn(share_.path()).size(), 2u);

    // Another share on the same state folder: the id names nothing there, the record stays.
    const TempFolder other;
    {
        ServerOptions options = Publishing(other.path());
        options.env["XDG_STATE_HOME"] = state_.path().string();
        ServerProcess elsewhere(std::move(options));
        EXPECT_EQ(TusClient(elsewhere.port()).Head(address).status, 404);
    }
    // Starting on the other share and asking for the id must not have cleaned up either record.
    EXPECT_EQ(TreeOf(Records()).size(), 2u);

    // A day untouched: the next start on the share removes that upload's partial and record.
    const std::string oldId = expiring.substr(expiring.find('=') + 1);
    const fs::path record = Records() / oldId;
    std::string text = ReadFileText(record);
    // Nine is the length of the newline and "created=", so created points at the first character
    // of the value. The newline in the search keeps a field whose name merely ends in "created"
    // from matching.
    const std::size_t created = text.find("\ncreated=") + 9;
    // Only the value up to the end of its line is replaced; the other fields stay as the server
    // wrote them.
    text.replace(created, text.find('\n', created) - created, "1000000000");
    std::ofstream(record, std::ios::binary | std::ios::trunc) << text;
    for (const std::string& partial : PartialsIn(share_.path())) {
        if (ReadFileText(share_.path() / partial) == "123") {
            // An hour more than a day, to be clear of the limit. The record's time and the
            // partial's last write are both set back, so the upload looks old by either measure.
            fs::last_write_time(share_.path() / partial, fs::file_time_type::clock::now() - std::chrono::hours(25));
        }
    }
    Start();
    // An expired upload is forgotten and answers 404, while one that was finished or deleted under
    // the running server answers 410.
    EXPECT_EQ(client_->Head(expiring).status, 404);
    EXPECT_EQ(PartialsIn(share_.path()).size(), 1u);
    // The upload beside it was not aged and keeps both its partial and its offset.
    EXPECT_EQ(client_->Head(address).Header("Upload-Offset"), "5");
    EXPECT_TRUE(server_->WaitForLog("INFO 127.0.0.1 resumable upload expired: " + Logged("old.bin")));
}

TEST_F(ResumableUploadTest, PartialsAreHiddenFromPagesSearchAndRequests)
{
    Start();
    // This ordinary file shares the word "velmora" with the partial's name. Finding it shows that
    // the listing and the search really ran, so the partial's absence means it was hidden and not
    // that nothing matched.
    share_.WriteFile("velmora-notes.txt", "shown");
    TusClient::AddressOf(client_->Create("/", "velmora-clip.mp4", 100, {}, "part"));
    const std::vector<std::string> partials = PartialsIn(share_.path());
    ASSERT_EQ(partials.size(), 1u);
    const std::string& partial = partials.front();

    const HttpResponse page = Get(server_->port(), "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("velmora-notes.txt"), std::string::npos);
    EXPECT_EQ(page.body.find(".velmora-resumable-"), std::string::npos);
    const HttpResponse found = Get(server_->port(), "/SEARCH?q=velmora");
    EXPECT_NE(found.body.find("velmora-notes.txt"), std::string::npos);
    EXPECT_EQ(found.body.find(".velmora-resumable-"), std::string::npos);
    // The file is there on the disk, yet asking for it by its exact name gets the same answer as a
    // name that does not exist. HEAD and the form with a trailing slash must not give it away
    // either.
    EXPECT_EQ(Get(server_->port(), "/" + partial).status, 404);
    EXPECT_EQ(Request(server_->port(), "HEAD", "/" + partial).status, 404);
    EXPECT_EQ(Get(server_->port(), "/" + partial + "/").status, 404);
}

TEST_F(ResumableUploadTest, TheGateAsksProgramsToLogInAndThePageToLogInAgain)
{
    Start({"user=anna", "password=secret"});
    // The test client names no browser, so it is taken for a program and gets the usual login
    // challenge.
    const HttpResponse program = client_->Create("/", "a.bin", 1);
    EXPECT_EQ(program.status, 401);
    EXPECT_TRUE(program.HasHeader("WWW-Authenticate"));
    EXPECT_EQ(program.Header("Tus-Resumable"), kVersion);

    // The same request with a browser's User-Agent gets a plain 403. A challenge or a redirect
    // would not help the page's script, which needs an answer it can show.
    const HttpResponse page = client_->Create("/", "a.bin", 1, {{"User-Agent", kBrowser}});
    EXPECT_EQ(page.status, 403);
    EXPECT_EQ(page.body, "please log in again\r\n");
    EXPECT_FALSE(page.HasHeader("WWW-Authenticate"));
    EXPECT_FALSE(page.HasHeader("Location"));

    // A browser's request of another kind still goes to the login page.
    EXPECT_EQ(Get(server_->port(), "/", {{"User-Agent", kBrowser}}).status, 307);
    // Neither refused creation left a file or a partial in the share.
    EXPECT_EQ(TreeOf(share_.path()), std::set<std::string>{});

    const TusClient withLogin(server_->port(), {{"Authorization", "Basic " + Base64("anna:secret")}});
    const HttpResponse created = withLogin.Create("/", "a.bin", 1, {}, "z");
    EXPECT_EQ(created.status, 201) << created.raw;
    EXPECT_EQ(ReadFileText(share_.path() / "a.bin"), "z");
}

TEST_F(ResumableUploadTest, UnfinishedUploadsAreLimitedPerAddressAndInAll)
{
    Start();
    // Each call begins an upload of 10 bytes and sends none of them, so it stays unfinished. The
    // number picks the loopback address it comes from: createFrom(2) sends from 127.0.0.2.
    const auto createFrom = [this](int address) {
        const std::string request = BuildRequest(
            server_->port(), "POST", "/",
            {{"Tus-Resumable", kVersion}, {"Upload-Length", "10"}, {"Upload-Metadata", "filename " + Base64("f")}}, "");
        return SendRaw(server_->port(), request, 15, "127.0.0." + std::to_string(address));
    };
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(createFrom(1).status, 201) << i;
    }
    const HttpResponse refused = createFrom(1);
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body, "too many unfinished uploads\r\n");
    EXPECT_EQ(refused.Header("Tus-Resumable"), kVersion);
    // The refused creation left no partial behind. All 64 uploads ask for the same name, which is
    // no conflict while they are unfinished.
    EXPECT_EQ(PartialsIn(share_.path()).size(), 64u);

    // Other addresses go on until the server holds 1024 in all.
    std::string last;
    // Fifteen more addresses with 64 uploads each make 960, and with the first 64 that is 1024.
    for (int address = 2; address <= 16; ++address) {
        for (int i = 0; i < 64; ++i) {
            const HttpResponse created = createFrom(address);
            ASSERT_EQ(created.status, 201) << address << " " << i;
            last = created.Header("Location");
        }
    }
    // Address 17 has no uploads yet, so only the total can be what refuses it.
    EXPECT_EQ(createFrom(17).status, 429);
    EXPECT_EQ(PartialsIn(share_.path()).size(), 1024u);

    // An upload that ends makes room again.
    EXPECT_EQ(client_->Delete(last).status, 204);
    // The upload that ended came from address 16, and its place goes to address 17, because it was
    // the total that was full.
    EXPECT_EQ(createFrom(17).status, 201);
}

TEST_F(ResumableUploadTest, TwoServersOnOneShareKeepToTheirOwnUploads)
{
    SKIP_ON_WINDOWS_SERVER("two servers on one state folder the test chose");
    Start();
    const std::string address = TusClient::AddressOf(client_->Create("/", "first.bin", 4, {}, "ab"));
    ServerOptions options = Publishing(share_.path());
    options.env["XDG_STATE_HOME"] = state_.path().string();
    // Runs beside the first server, on the same share and the same state folder, while the upload
    // is unfinished.
    ServerProcess second(std::move(options));
    const TusClient secondClient(second.port());
    EXPECT_EQ(secondClient.Head(address).status, 404);
    // The offset is the right one, so the refusal is about the id and not about a mismatch. Had
    // the second server taken these bytes, the first one's PATCH at offset 2 would no longer fit.
    EXPECT_EQ(secondClient.Patch(address, 2, "cd").status, 404);
    EXPECT_EQ(client_->Patch(address, 2, "cd").Header("Velmora-Saved-As"), "/first.bin");
    EXPECT_EQ(ReadFileText(share_.path() / "first.bin"), "abcd");
}

// A small file system of its own, unmounted at the end of the scope.
class SmallDisk {
public:
    explicit SmallDisk(const fs::path& at) : path_(at)
    {
        fs::create_directories(at);
        // Mounting needs privileges that a test run often lacks. A failure is only remembered, and
        // the test asks mounted() and skips itself.
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~SmallDisk()
    {
        // MNT_DETACH takes the mount out of the tree even while it is in use. That is needed
        // because the disk is a local of the test body and goes before the fixture's server, which
        // is still running and may hold files open there.
        if (mounted_) {
            ::umount2(path_.c_str(), MNT_DETACH);
        }
    }
    // A copy would unmount the same path a second time.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }

private:
    fs::path path_;
    bool mounted_ = false;
};

TEST_F(ResumableUploadTest, AFullDiskKeepsWhatWasWrittenAndTheUploadGoesOnOnceThereIsRoom)
{
    SKIP_ON_WINDOWS_SERVER("mounts a small tmpfs");
    // Mounted before the server starts, so the server sees the small disk from the beginning.
    const SmallDisk disk(share_.path() / "small");
    if (!disk.mounted()) {
        GTEST_SKIP() << "cannot mount a small file system here";
    }
    Start();
    const std::string content = PatternBytes(800 * 1024, 5);
    const std::string address = TusClient::AddressOf(client_->Create("/small/", "video.mp4", content.size()));
    // Written only after the creation, since an upload larger than the free space is refused at
    // once with 413. The 800 KiB fit on the empty disk of 1 MiB; with 600 KiB of filler at most
    // 424 KiB are left.
    share_.WriteFile("small/filler.bin", std::string(600 * 1024, 'f'));

    const HttpResponse full = client_->Patch(address, 0, content);
    EXPECT_EQ(full.status, 507) << full.raw;
    EXPECT_EQ(full.body, "disk full\r\n");
    const std::string kept = client_->Head(address).Header("Upload-Offset");
    ASSERT_FALSE(kept.empty());
    const std::uint64_t offset = std::stoull(kept);
    // Some data must have been kept, but not all of it: the disk filled up in the middle of the
    // chunk.
    EXPECT_GT(offset, 0u);
    EXPECT_LT(offset, content.size());

    // With the filler gone the whole 800 KiB fit again, and the upload goes on from the kept
    // offset without sending the first part twice.
    fs::remove(share_.path() / "small" / "filler.bin");
    const HttpResponse rest = client_->Patch(address, offset, content.substr(offset));
    EXPECT_EQ(rest.status, 204) << rest.raw;
    EXPECT_TRUE(ReadFileText(share_.path() / "small" / "video.mp4") == content);
}

}  // namespace
