// Routing of the real server: the fixed answers, the not-found answer and hostile requests.
#include "http_client.h"
#include "multipart.h"
#include "server_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <fstream>

namespace velmora::test {
namespace {

using namespace std::string_literals;

// The whole body is compared with this text, so the CR LF after the closing tag counts too.
const std::string kNotFoundBody =
    "<html><head><title>404 Not Found</title></head><body><h1>404 Not Found</h1></body></html>\r\n";

// gtest builds a new fixture for each test, so each one gets a fresh folder and a server of its
// own.
class Routing : public ::testing::Test {
protected:
    // The server is given the path of share_, so share_ must stay declared before server_: members
    // are built in that order and destroyed in reverse, which also ends the server before its
    // folder goes.
    Routing() : server_(Publishing(share_.path())) {}

    TempFolder share_;
    ServerProcess server_;
};

TEST_F(Routing, FolderPictureIsBuiltIn)
{
    // The planted text differs from the real picture, so the body comparison below fails if the
    // server reads the published folder for this path.
    share_.WriteFile("images/folder.png", "not the picture");
    const std::string picture = ReadFileText(fs::path(VELMORA_TEST_SOURCE_DIR) / "../server/pages/resources/folder.png");
    for (const std::string method : {"GET", "POST"}) {
        const HttpResponse response = Request(server_.port(), method, "/images/folder.png");
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.Header("Content-Type"), "image/png");
        EXPECT_EQ(response.body, picture);
    }
    // Another letter case is an ordinary path: here the file written above, which Windows
    // finds whatever the letter case, and nothing on Linux.
    const HttpResponse other = Get(server_.port(), "/images/Folder.png");
    if (WindowsServerMode()) {
        EXPECT_EQ(other.body, "not the picture");
    } else {
        EXPECT_EQ(other.status, 404);
    }
}

TEST_F(Routing, NotFoundAnswerAndItsLogLine)
{
    // The request carries "%20" while the log line below shows a blank: the path is logged after
    // decoding.
    const HttpResponse response = Get(server_.port(), "/nothing%20here.txt");
    EXPECT_EQ(response.statusLine, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(response.Header("Content-Type"), "text/html");
    EXPECT_EQ(response.body, kNotFoundBody);
    EXPECT_TRUE(server_.WaitForLog("WARN 127.0.0.1 got 404 File Not Found: " + ServerPath(share_.path() / "nothing here.txt") + "\r\n"));
}

TEST_F(Routing, DotDotNeverLeavesThePublishedFolder)
{
    // The secret sits beside the published folder.
    share_.WriteFile("inside.txt", "inside");
    // The file lies outside share_, so the test has to remove it itself. The checks in the loop
    // are EXPECT_ ones for that reason: an ASSERT_ would return early and leave the file behind.
    const fs::path secret = share_.path().parent_path() / "secret-beside.txt";
    std::ofstream(secret) << "SECRET";
    // The targets mix plain and escaped dots ("%2e"), slashes ("%2f") and backslashes ("%5c"). The
    // last one steps into "inside.txt", back to the published folder and then out of it, so a
    // check of the first segment alone would miss it.
    for (const std::string target : {"/../secret-beside.txt", "/%2e%2e/secret-beside.txt", "/..%2fsecret-beside.txt",
                                     "/..%5csecret-beside.txt", "/a/..%5c..%5csecret-beside.txt",
                                     "/%2E%2E%2Fsecret-beside.txt", "/..\\secret-beside.txt", "/inside.txt/../../secret-beside.txt"}) {
        const HttpResponse response = Get(server_.port(), target);
        EXPECT_EQ(response.status, 404) << target;
        // The search covers the raw answer, so a leak in a header would show as well as one in the
        // body.
        EXPECT_EQ(response.raw.find("SECRET"), std::string::npos) << target;
    }
    fs::remove(secret);
}

TEST_F(Routing, HostileRequestsGetAClearAnswer)
{
    struct Case {
        std::string name;
        std::string bytes;
        // One match is enough: {400, 0} accepts an answer of 400 as well as a connection closed in
        // silence.
        std::vector<int> statuses;  // 0: the connection was closed without an answer
    };
    // One text serves two limits: as the target it must give 414, as a header value 431.
    const std::string longPath(100000, 'a');
    // The requests with a raw NUL need the "s" suffix. A plain literal turned into a std::string
    // would end at the NUL, and the server would get a cut request instead of the one meant here.
    const std::vector<Case> cases = {
        {"malformed escape", "GET /%zz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", {404}},
        {"cut escape", "GET /abc% HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", {404}},
        {"NUL", "GET /a%00b HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", {404}},
        {"invalid UTF-8", "GET /%ff%fe HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", {404}},
        {"very long path", "GET /" + longPath + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", {414}},
        {"very long header", "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + longPath + "\r\nConnection: close\r\n\r\n",
         {431}},
        {"unknown method", "BREW /nothing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", {405}},
        {"garbage request line", "\x01\x02\x03 garbage\r\n\r\n", {400, 0}},
        {"no version", "GET /\r\n\r\n", {400, 0}},
        {"no target", "GET \r\n\r\n", {400, 0}},
        {"only blanks after the method", "GET    \r\nHost: x\r\n\r\n", {400, 0}},
        {"body on GET", "GET /nothing HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello", {404}},
        {"chunked body on GET",
         "GET /nothing HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         {404}},
        {"absolute target", "GET http://x/nothing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", {404, 400}},
        // The library cuts a target at a raw NUL: answering for what is left would serve another path.
        {"raw NUL", "GET /\0x HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"s, {400}},
        {"raw NUL before a version", "GET /\0HTTP/1.1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"s,
         {400}},
        {"raw NUL in the query", "GET /?q=\0x HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"s, {400}},
        {"raw control byte", "GET /a\x01b HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", {400}},
        {"raw DEL", "GET /a\x7f HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", {400}},
    };
    for (const Case& c : cases) {
        const HttpResponse response = SendRaw(server_.port(), c.bytes);
        EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), response.status), c.statuses.end())
            << c.name << ": " << response.statusLine;
    }
    // A living process is not enough, so one more ordinary request must be answered after the
    // whole table.
    EXPECT_TRUE(server_.Running());
    EXPECT_EQ(Get(server_.port(), "/still-serving").status, 404);
}

// Random paths built from the pieces that matter to decoding, and random bytes as whole
// requests: every one ends in an answer or a closed connection, and the server stays up.
TEST_F(Routing, RandomRequestsNeverStopTheServer)
{
    share_.WriteFile("a b/c.txt", "c");
    // The seed is fixed, so a path that fails comes up again in the next run.
    std::mt19937 random(20240002);
    const std::vector<std::string> pieces = {"/", "%", "%2", "%2e", "%2E%2e", "..", ".", "\\", "%5c", "%00", "%ff",
                                             "%c3%a9", "+", "a", "a%20b", "c.txt", "?", "#", "%%", "%e4%b8"};
    for (int i = 0; i < 200; ++i) {
        std::string path = "/";
        // Between 0 and 7 pieces follow the slash; with none the request is for "/". Neighbours
        // can join into something new: "%2" before "a" reads as the valid escape "%2a", while "%2"
        // at the end is a cut one.
        const int length = static_cast<int>(random() % 8);
        for (int j = 0; j < length; ++j) {
            path += pieces[random() % pieces.size()];
        }
        const HttpResponse response = Get(server_.port(), path);
        EXPECT_TRUE(response.status == 200 || response.status == 404 || response.status == 400) << path;
    }
    for (int i = 0; i < 50; ++i) {
        // The length runs from 0 to 299 bytes, so a request can also be nothing but the blank line
        // added below.
        std::string bytes(static_cast<std::size_t>(random() % 300), '\0');
        for (char& c : bytes) {
            c = static_cast<char>(random() % 256);
        }
        // The added blank line ends the request head, so the server need not wait for more. The
        // answer is not looked at, and the wait is cut to 5 seconds because a silent connection is
        // acceptable here.
        SendRaw(server_.port(), bytes + "\r\n\r\n", 5);
    }
    EXPECT_TRUE(server_.Running());
    EXPECT_EQ(Get(server_.port(), "/a%20b/c.txt").body, "c");
}

// Each case sends a first request and a second one in a single piece and counts the answers. Two
// mean that the connection was kept; one means that the server ended it and the second request
// went unanswered.
TEST_F(Routing, FilesKeepTheirConnectionAndWhatTheServerWritesEndsIt)
{
    share_.WriteFile("f.txt", "file");
    share_.WriteFile("sub/g.txt", "g");
    // This request asks for the close itself, so a kept connection also comes to an end after the
    // second answer.
    const std::string next = "GET /f.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    struct Case {
        std::string first;
        std::size_t answers;
    };
    const FormBody form = MultipartForm({{"up.bin", "uploaded"}});
    // The length must match the body exactly, because the second request follows directly behind
    // it on the same connection.
    const std::string upload = "POST / HTTP/1.1\r\nHost: x\r\nContent-Type: " + form.contentType
        + "\r\nContent-Length: " + std::to_string(form.body.size()) + "\r\n\r\n" + form.body;
    const std::vector<Case> cases = {
        {"GET /f.txt HTTP/1.1\r\nHost: x\r\n\r\n", 2},
        {"GET /sub/g.txt HTTP/1.1\r\nHost: x\r\nRange: bytes=0-0\r\n\r\n", 2},
        // A page, a missing file, the built-in picture: a browser would send its upload on
        // such a connection, so it ends.
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", 1},
        {"GET /sub HTTP/1.1\r\nHost: x\r\n\r\n", 1},
        {"GET /missing HTTP/1.1\r\nHost: x\r\n\r\n", 1},
        {"GET /images/folder.png HTTP/1.1\r\nHost: x\r\n\r\n", 1},
        {upload, 1},
    };
    for (const Case& c : cases) {
        const HttpResponse response = SendRaw(server_.port(), c.first + next);
        std::size_t answers = 0;
        // The search text leaves out the status, so an answer to the range request counts whatever
        // its success code. The step by one moves past the match just found.
        for (std::size_t at = 0; (at = response.raw.find("HTTP/1.1 ", at)) != std::string::npos; ++at) {
            ++answers;
        }
        EXPECT_EQ(answers, c.answers) << c.first;
        // True only if the close header stands in the first answer's head, before its blank line.
        // With two answers it belongs to the second head and is found later; if it is missing,
        // npos is not smaller than any position. Both give false, as a count of 2 expects.
        EXPECT_EQ(response.raw.find("\r\nConnection: close\r\n") < response.raw.find("\r\n\r\n"), c.answers == 1)
            << c.first;
    }
    // Several files on one connection.
    const std::string file = "GET /f.txt HTTP/1.1\r\nHost: x\r\n\r\n";
    // All three requests are sent before an answer is read, so the server must take them one after
    // another from what has already arrived.
    const HttpResponse three = SendRaw(server_.port(), file + file + next);
    std::size_t answers = 0;
    for (std::size_t at = 0; (at = three.raw.find("HTTP/1.1 200", at)) != std::string::npos; ++at) {
        ++answers;
    }
    EXPECT_EQ(answers, 3u);
}

}  // namespace
}  // namespace velmora::test
