/*
 * Measures a request head and checks what is decided from the measurement. HeadLength finds where
 * the head ends, FootprintOf counts what it costs in memory, RefusalOf turns that cost into a
 * status or none, and AnnouncesLargeBody reads the headers for the size of what follows.
 * JudgeFirstHead is then tested on raw bytes for the combined outcome: wait, refuse or hand on.
 * The limit rows are built from kMaxHead and kAnswerRoom, so they stay on the boundary when those
 * constants change.
 */
#include "http/head_size_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HeadSizeRules, HeadLengthEndsAtTheFirstEmptyLine)
{
    struct Case {
        std::string bytes;
        std::size_t length;
    };
    const std::string get = "GET / HTTP/1.1\r\nHost: a\r\n\r\n";
    // Length 0 means that no complete head is there yet, so it also covers empty input and input
    // of blank lines alone. CR LF and bare LF may be mixed: 14 bytes of request line, CR LF and LF
    // make 17. Bytes after the empty line are not counted.
    const std::vector<Case> cases = {
        {"", 0},
        {"GET / HTTP/1.1\r\nHost: a\r\n", 0},
        {"GET / HTTP/1.1\r\nHost: a\r\n\r", 0},
        {get, get.size()},
        {get + "body bytes\r\n\r\n", get.size()},
        {"GET / HTTP/1.1\nHost: a\n\n", 24},
        {"GET / HTTP/1.1\r\n\n", 17},
        {"GET / HTTP/1.1\n\r\n", 17},
        // Blank lines before the request line belong to the head, they do not end it.
        {"\r\n\n\r\n" + get, 5 + get.size()},
        {"\r\n\r\n", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HeadLength(c.bytes), c.length) << c.bytes;
    }
}

TEST(HeadSizeRules, FootprintCountsHeadersArgumentsAndCookies)
{
    struct Case {
        std::string head;
        std::size_t values;
        std::optional<std::size_t> cookieBytes;
    };
    // The values are headers, query arguments and cookies added up: three arguments, one of them
    // without a value, and Host give 4. A line without a colon still counts as one. Cookie bytes
    // start after the blanks that follow the colon, so "x=1; y=2, z=3" is 13, and they are nullopt
    // without a Cookie header.
    const std::vector<Case> cases = {
        {"GET / HTTP/1.1\r\n\r\n", 0, std::nullopt},
        {"GET /?a=1&b=2&c HTTP/1.1\r\nHost: a\r\n\r\n", 4, std::nullopt},
        {"GET / HTTP/1.1\r\nHost: a\r\ncOOKIE: \t x=1; y=2, z=3\r\n\r\n", 2 + 3, 13},
        // Only the first Cookie header is copied and split by the library.
        {"GET / HTTP/1.1\r\nCookie: x=1\r\nCookie: y=2; z=3\r\n\r\n", 2 + 1, 3},
        {"\r\nGET / HTTP/1.1\r\nNo colon here\r\n\r\n", 1, std::nullopt},
    };
    for (const Case& c : cases) {
        const HeadFootprint footprint = FootprintOf(c.head);
        EXPECT_EQ(footprint.headBytes, c.head.size()) << c.head;
        EXPECT_EQ(footprint.values, c.values) << c.head;
        EXPECT_EQ(footprint.cookieBytes, c.cookieBytes) << c.head;
        // Only a lower bound, because a cookie's bytes are charged on top of the 64 for each
        // value.
        EXPECT_GE(footprint.MemoryUse(), footprint.headBytes + 64 * footprint.values) << c.head;
    }
}

TEST(HeadSizeRules, RefusalOfALineOrHeadOverTheLimitOrWithoutRoomForTheAnswer)
{
    struct Case {
        HeadFootprint head;
        std::size_t requestLine;
        std::size_t memory;
        std::optional<int> refusal;
    };
    // A head of exactly kMaxHead passes. When the request line alone is over the limit too, 414
    // wins over 431. The last two rows show that a cookie costs one byte more than its length:
    // 4095 bytes fill the 4096 set aside for them, 4096 do not fit.
    const std::vector<Case> cases = {
        {{100, 2, std::nullopt}, 20, 12 * 1024, std::nullopt},
        {{kMaxHead, 0, std::nullopt}, 20, 64 * 1024, std::nullopt},
        {{kMaxHead + 1, 0, std::nullopt}, 20, 1024 * 1024, 431},
        {{kMaxHead + 1, 0, std::nullopt}, kMaxHead + 1, 1024 * 1024, 414},
        // The answer needs its room: exactly enough is answered, one byte less is refused.
        {{4096, 32, std::nullopt}, 20, 4096 + 32 * 64 + kAnswerRoom, std::nullopt},
        {{4096, 32, std::nullopt}, 20, 4096 + 32 * 64 + kAnswerRoom - 1, 431},
        {{4096, 1, 4095}, 20, 4096 + 64 + 4096 + kAnswerRoom, std::nullopt},
        {{4096, 1, 4096}, 20, 4096 + 64 + 4096 + kAnswerRoom, 431},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RefusalOf(c.head, c.requestLine, c.memory), c.refusal)
            << c.head.headBytes << " bytes, " << c.head.values << " values, memory " << c.memory;
    }
}

TEST(HeadSizeRules, LargeBodiesAreThoseAnnouncedLargeOrOfUnknownLength)
{
    struct Case {
        std::string headers;
        bool large;
    };
    // Large starts at 65536 itself. Leading zeros do not change the number, and one too big for
    // any integer type still counts as large instead of wrapping round to something small. A value
    // that is not all digits, such as 1e9 or -70000, announces nothing.
    const std::vector<Case> cases = {
        {"", false},
        {"Content-Length: 65535\r\n", false},
        {"Content-Length: 65536\r\n", true},
        {"content-length:\t 1073741824 \r\n", true},
        {"Content-Length: 0000000000000000000000065536\r\n", true},
        {"Content-Length: 99999999999999999999999999\r\n", true},
        {"Content-Length: 1e9\r\n", false},
        {"Content-Length: -70000\r\n", false},
        {"Content-Length:\r\n", false},
        {"Transfer-Encoding: chunked\r\n", true},
        {"TRANSFER-ENCODING: gzip, chunked\r\n", true},
        // The first Content-Length counts, as the library reads it.
        {"Content-Length: 10\r\nContent-Length: 100000\r\n", false},
        {"X-Content-Length: 100000\r\n", false},
        {"Content-Length 100000\r\n", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnnouncesLargeBody("POST /up HTTP/1.1\r\nHost: a\r\n" + c.headers + "\r\n"), c.large) << c.headers;
    }
    // Only headers announce a body; a head with its end missing still tells.
    EXPECT_FALSE(AnnouncesLargeBody("POST /Content-Length:%20999999 HTTP/1.1\r\n\r\n"));
    EXPECT_TRUE(AnnouncesLargeBody("POST / HTTP/1.1\r\nContent-Length: 999999\r\n"));
}

TEST(HeadSizeRules, FirstHeadIsAwaitedRefusedOrHandedOn)
{
    using Kind = FirstHead::Kind;
    constexpr std::size_t kMemory = 64 * 1024;
    const std::string over(kMaxHead + 1, 'a');
    std::string manyHeaders;  // 6 KB, but a record of 64 bytes each in the library
    // The 1000 headers take 6000 bytes as text but 64000 as records, together more than the 65536
    // of kMemory, so this head is refused for its footprint and not for its length.
    for (int i = 0; i < 1000; ++i) {
        manyHeaders += "A: b\r\n";
    }
    // The defaults let a row name just what its kind is judged by: status and withBody matter for
    // a refusal, largeBody for an answered head.
    struct Case {
        std::string bytes;
        Kind kind;
        int status = 0;
        bool withBody = true;
        bool largeBody = false;
    };
    const std::vector<Case> cases = {
        {"", Kind::incomplete},
        {"GET / HTTP/1.1\r\nHost: a\r\n", Kind::incomplete},
        {std::string(kMaxHead, 'a'), Kind::incomplete},
        {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", Kind::answered},
        {"\r\nGET / HTTP/1.1\r\n\r\n", Kind::answered},
        {"POST / HTTP/1.1\r\nContent-Length: 70000\r\n\r\n" + std::string(70000, 'x'), Kind::answered, 0, true, true},
        {"POST / HTTP/1.1\r\nContent-Length: 70\r\n\r\n" + std::string(70, 'x'), Kind::answered},
        // More than the limit without the end of a head: a request line that has ended makes
        // it a head too large (431), one that has not a target too long (414).
        {"GET / HTTP/1.1\r\nX: " + over, Kind::refused, 431},
        {"HEAD / HTTP/1.1\r\nX: " + over, Kind::refused, 431, false},
        {"GET /" + over, Kind::refused, 414},
        {over, Kind::refused, 414},
        // A head within the limit whose headers leave no room for the answer.
        {"GET / HTTP/1.1\r\n" + manyHeaders + "\r\n", Kind::refused, 431},
    };
    for (const Case& c : cases) {
        const FirstHead head = JudgeFirstHead(c.bytes, kMemory);
        // Some inputs run to 70000 bytes, so a message shows no more than their beginning.
        const std::string where = c.bytes.substr(0, 60);
        // The fields compared below have a meaning that depends on the kind, so a wrong kind ends
        // the test here.
        ASSERT_EQ(head.kind, c.kind) << where;
        if (c.kind == Kind::refused) {
            EXPECT_EQ(head.status, c.status) << where;
            EXPECT_EQ(head.withBody, c.withBody) << where;
        }
        if (c.kind == Kind::answered) {
            EXPECT_EQ(head.largeBody, c.largeBody) << where;
            // The body must stay out of the footprint: of the 70042 bytes in the row with a large
            // body, 42 are head.
            EXPECT_EQ(head.footprint.headBytes, HeadLength(c.bytes)) << where;
        }
    }
}

}  // namespace
