// Request heads of every size, in the shapes clients send them, on new and on kept-alive
// connections: each is answered as usual or refused with 431 (414 for a long request line),
// never met with a connection closed without an answer.
#include "http_client.h"
#include "server_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {
namespace {

constexpr std::size_t kMaxHead = 32 * 1024;  // the largest head that is answered
const std::string kFileBody = "the file";

enum class Shape {
    OneLine,     // one long header line
    ManyLines,   // header lines of 100 bytes
    Cookies,     // one Cookie header of 40-byte cookies, as browsers send them
    LongTarget,  // a long request target, the rest short
};

// A request for /a.txt whose head, from the request line through the empty line, is exactly
// size bytes (at least 200).
std::string HeadOfSize(Shape shape, std::size_t size, bool keepAlive = false, const std::string& method = "GET")
{
    const std::string target = "/a.txt";
    const std::string version = " HTTP/1.1\r\n";
    const std::string fixed = "Host: x\r\n" + std::string(keepAlive ? "" : "Connection: close\r\n");
    if (shape == Shape::LongTarget) {
        const std::size_t padding = size - (method.size() + 1 + target.size() + version.size() + fixed.size() + 2);
        return method + " " + target + std::string(padding, 'a') + version + fixed + "\r\n";
    }
    std::string head = method + " " + target + version + fixed;
    std::size_t room = size - head.size() - 2;  // the empty line ends the head
    if (shape == Shape::OneLine) {
        head += "X-Long: " + std::string(room - 10, 'a') + "\r\n";
    } else if (shape == Shape::ManyLines) {
        for (int i = 0; room > 0; ++i) {
            const std::size_t line = room < 200 ? room : 100;
            const std::string name = "X-" + std::to_string(i) + ": ";
            head += name + std::string(line - name.size() - 2, 'b') + "\r\n";
            room -= line;
        }
    } else {
        std::string cookies;
        for (int i = 0; cookies.size() < room - 10; ++i) {
            const std::string name = "c" + std::to_string(i) + "=";
            cookies += (i > 0 ? "; " : "") + name + std::string(38 - name.size(), 'v');
        }
        head += "Cookie: " + cookies.substr(0, room - 10) + "\r\n";
    }
    return head + "\r\n";
}

int StatusOf(const std::string& raw)
{
    return raw.size() >= 12 && raw.starts_with("HTTP/1.") ? std::atoi(raw.c_str() + 9) : 0;
}

// Reads one answer (its head and a body of Content-Length bytes) from an open connection.
std::string ReadOneAnswer(Connection& connection)
{
    std::string raw;
    char buffer[65536];
    while (const std::size_t n = connection.Receive(buffer, sizeof(buffer), 15)) {
        raw.append(buffer, n);
        const std::size_t headEnd = raw.find("\r\n\r\n");
        const std::size_t length = raw.find("Content-Length: ");
        if (headEnd != std::string::npos && length != std::string::npos
            && raw.size() >= headEnd + 4 + std::stoul(raw.substr(length + 16))) {
            break;
        }
    }
    return raw;
}

// How the connection that carries the head begins: new, or kept alive after a browser's
// request that the server keeps with its small block of memory, or with its large one, or
// after a request with a large body, which the server reads through a block larger still.
enum class Opening { New, AfterSmallHead, AfterLargeHead, AfterLargeBody };

// A request for the file with a body of 100 KB: answered with the file, so the connection
// stays open (an upload's answer would end it).
std::string LargeBodyRequest()
{
    return "GET /a.txt HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\nContent-Length: 100000\r\n\r\n"
        + std::string(100000, 'u');
}

std::string FirstRequest(Opening opening)
{
    switch (opening) {
    case Opening::AfterSmallHead:
        return HeadOfSize(Shape::ManyLines, 600, true);
    case Opening::AfterLargeHead:
        return HeadOfSize(Shape::Cookies, 5000, true);
    default:
        return LargeBodyRequest();
    }
}

// Everything received for bytes, sent as the last request of a connection opened that way.
std::string Ask(std::uint16_t port, Opening opening, const std::string& bytes)
{
    Connection connection(port);
    if (opening != Opening::New) {
        connection.Send(FirstRequest(opening));
        const std::string answer = ReadOneAnswer(connection);
        if (StatusOf(answer) != 200) {
            return "first request: " + answer;
        }
    }
    connection.Send(bytes);
    std::string raw;
    char buffer[65536];
    while (const std::size_t n = connection.Receive(buffer, sizeof(buffer), 15)) {
        raw.append(buffer, n);
    }
    return raw;
}

class RequestHead : public ::testing::Test {
protected:
    RequestHead() : server_(Publishing(share_.path())) { share_.WriteFile("a.txt", kFileBody); }

    TempFolder share_;
    ServerProcess server_;
};

// Sizes in steps through every boundary: the limit of 32 KiB, where the memory a head takes
// (its cookies above all) leaves no room for the answer, and, on kept-alive connections,
// where the library's block of memory for the connection is full (about 12 and 64 KiB).
TEST_F(RequestHead, EverySizeIsAnsweredOrRefusedWith431)
{
    struct Sweep {
        Shape shape;
        Opening opening;
        std::size_t from, to, step;
        std::size_t answeredUpTo;  // heads up to this size get the file
    };
    const std::vector<Sweep> sweeps = {
        {Shape::OneLine, Opening::New, 1000, 100000, 997, kMaxHead},
        {Shape::OneLine, Opening::New, kMaxHead - 300, kMaxHead + 300, 7, kMaxHead},
        {Shape::ManyLines, Opening::New, 1000, 100000, 997, kMaxHead},
        {Shape::ManyLines, Opening::New, kMaxHead - 300, kMaxHead + 300, 7, kMaxHead},
        {Shape::Cookies, Opening::New, 1000, 100000, 997, 16 * 1024},
        {Shape::Cookies, Opening::New, 15500, 18500, 11, 16 * 1024},
        {Shape::LongTarget, Opening::New, 1000, 100000, 997, kMaxHead},
        {Shape::OneLine, Opening::AfterSmallHead, 2000, 13000, 19, 8 * 1024},
        {Shape::ManyLines, Opening::AfterSmallHead, 2000, 13000, 19, 4 * 1024},
        {Shape::Cookies, Opening::AfterSmallHead, 2000, 13000, 19, 2 * 1024},
        {Shape::OneLine, Opening::AfterLargeHead, 63000, 67000, 13, 0},
        {Shape::ManyLines, Opening::AfterLargeHead, 63000, 67000, 13, 0},
        {Shape::Cookies, Opening::AfterLargeHead, 63000, 67000, 13, 0},
    };
    for (const Sweep& sweep : sweeps) {
        for (std::size_t size = sweep.from; size <= sweep.to; size += sweep.step) {
            const std::string raw = Ask(server_.port(), sweep.opening, HeadOfSize(sweep.shape, size));
            const int status = StatusOf(raw);
            const std::string where = "shape " + std::to_string(static_cast<int>(sweep.shape)) + ", opening "
                + std::to_string(static_cast<int>(sweep.opening)) + ", head of " + std::to_string(size) + " bytes";
            const int refused = sweep.shape == Shape::LongTarget ? 414 : 431;
            if (sweep.shape == Shape::LongTarget && size <= kMaxHead) {
                ASSERT_EQ(status, 404) << where;  // the long target names no file
            } else if (size <= sweep.answeredUpTo) {
                ASSERT_EQ(status, 200) << where << ": " << raw.substr(0, 200);
                ASSERT_TRUE(raw.ends_with("\r\n\r\n" + kFileBody)) << where;
            } else if (size > kMaxHead) {
                ASSERT_EQ(status, refused) << where << ": " << raw.substr(0, 200);
            } else {
                ASSERT_TRUE(status == 200 || status == 431) << where << ": " << raw.substr(0, 200);
            }
        }
    }
    EXPECT_TRUE(server_.Running());
}

// A later head on a large body's connection has the room of a large first head, no more, though
// the connection's block of memory is larger: the same head gets the same answer on both.
TEST_F(RequestHead, HeadsAfterALargeBodyAreJudgedAsOnANewConnection)
{
    for (const Shape shape : {Shape::OneLine, Shape::ManyLines, Shape::Cookies}) {
        for (const std::size_t size : {2000UL, 12000UL, 16000UL, 17000UL, 20000UL, 30000UL, kMaxHead, kMaxHead + 1}) {
            const std::string head = HeadOfSize(shape, size);
            const int onNew = StatusOf(Ask(server_.port(), Opening::New, head));
            const std::string afterLargeBody = Ask(server_.port(), Opening::AfterLargeBody, head);
            ASSERT_TRUE(onNew == 200 || onNew == 431) << size;
            EXPECT_EQ(StatusOf(afterLargeBody), onNew)
                << "shape " << static_cast<int>(shape) << ", head of " << size << ": " << afterLargeBody.substr(0, 200);
        }
    }
    EXPECT_TRUE(server_.Running());
}

// A refusal is a whole answer that closes the connection: a HEAD request gets no body.
TEST_F(RequestHead, RefusalsAreWholeAnswers)
{
    struct Case {
        Opening opening;
        std::string bytes;
        int status;
        bool withBody;
    };
    const std::vector<Case> cases = {
        {Opening::New, HeadOfSize(Shape::OneLine, 40000), 431, true},
        {Opening::New, HeadOfSize(Shape::OneLine, 40000, false, "HEAD"), 431, false},
        {Opening::New, HeadOfSize(Shape::LongTarget, 40000), 414, true},
        {Opening::AfterSmallHead, HeadOfSize(Shape::OneLine, 11000), 431, true},
        {Opening::AfterSmallHead, HeadOfSize(Shape::OneLine, 11000, false, "HEAD"), 431, false},
    };
    for (const Case& c : cases) {
        const std::string raw = Ask(server_.port(), c.opening, c.bytes);
        const std::string reason = c.status == 414 ? "URI Too Long" : "Request Header Fields Too Large";
        const std::string title = std::to_string(c.status) + " " + reason;
        ASSERT_TRUE(raw.starts_with("HTTP/1.1 " + title + "\r\n")) << raw.substr(0, 200);
        const std::size_t headEnd = raw.find("\r\n\r\n");
        ASSERT_NE(headEnd, std::string::npos);
        const std::string head = raw.substr(0, headEnd + 4);
        const std::string body = raw.substr(headEnd + 4);
        EXPECT_NE(head.find("\r\nConnection: close\r\n"), std::string::npos) << head;
        const std::string page =
            "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1></body></html>\r\n";
        EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(page.size()) + "\r\n"), std::string::npos) << head;
        EXPECT_EQ(body, c.withBody ? page : "") << head;
    }
}

// A head that arrives in pieces is judged once it is whole, or once it is over the limit.
TEST_F(RequestHead, HeadsArrivingInPiecesAreReadWhole)
{
    struct Case {
        std::string bytes;
        std::vector<std::size_t> cuts;  // where the bytes are split into separate sends
        int status;
    };
    const std::vector<Case> cases = {
        {HeadOfSize(Shape::ManyLines, 600), {1, 20, 21, 300, 598}, 200},
        {HeadOfSize(Shape::Cookies, 15000), {5000, 10000, 14999}, 200},
        {HeadOfSize(Shape::OneLine, 40000), {8000, 30000, 33000}, 431},
        {HeadOfSize(Shape::LongTarget, 40000), {100, 32000, 32800}, 414},
    };
    for (const Case& c : cases) {
        Connection connection(server_.port());
        std::size_t from = 0;
        for (const std::size_t cut : c.cuts) {
            connection.Send(c.bytes.substr(from, cut - from));
            from = cut;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a separate arrival, not a timing
        }
        connection.Send(c.bytes.substr(from));
        std::string raw;
        char buffer[65536];
        while (const std::size_t n = connection.Receive(buffer, sizeof(buffer), 15)) {
            raw.append(buffer, n);
        }
        EXPECT_EQ(StatusOf(raw), c.status) << c.bytes.size() << " bytes: " << raw.substr(0, 200);
    }
}

}  // namespace
}  // namespace velmora::test
