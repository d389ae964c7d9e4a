// Text files name their charset when their first bytes tell it, so that a browser shows
// Chinese letters in UTF-8 as they are; anything else is left to the browser's guess.
#include "http_client.h"
#include "server_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace velmora::test;

const std::string kChinese = "\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE4\xBB\xB6";  // 中文文件

TEST(Charset, TextTypesNameTheCharsetTheirStartTells)
{
    struct Case {
        std::string name;
        std::string content;
        std::string contentType;
    };
    // The letter that begins at byte 4095 is cut by the look at the start.
    std::string cutAtTheWindow = kChinese + std::string(4095 - kChinese.size(), 'a');
    for (int i = 0; i < 100; ++i) {
        cutAtTheWindow += kChinese;
    }
    std::string latinAfterTheWindow(5000, 'a');
    latinAfterTheWindow += "caf\xE9";
    const std::vector<Case> cases = {
        {"chinese.txt", "\xE7\xAC\x94\xE8\xAE\xB0: " + kChinese + "\r\n", "text/plain; charset=utf-8"},
        {"page.html", "<p>" + kChinese + "</p>", "text/html; charset=utf-8"},
        {"bom.txt", "\xEF\xBB\xBFplain after a mark", "text/plain; charset=utf-8"},
        {"utf16le.txt", std::string("\xFF\xFE\x2D\x4E\x87\x65", 6), "text/plain; charset=utf-16"},
        {"utf16be.txt", std::string("\xFE\xFF\x4E\x2D\x65\x87", 6), "text/plain; charset=utf-16"},
        {"gbk.txt", "\xD6\xD0\xCE\xC4\xCE\xC4\xBC\xFE", "text/plain"},  // 中文文件 in GBK
        {"ascii.txt", "plain ASCII\r\n", "text/plain"},
        {"empty.txt", "", "text/plain"},
        {"latin1.txt", "caf\xE9 cr\xE8me", "text/plain"},
        {"late.txt", latinAfterTheWindow, "text/plain"},
        {"cut.txt", cutAtTheWindow, "text/plain; charset=utf-8"},
        {"broken-end.txt", kChinese + "\xE4\xB8", "text/plain"},
        {"chinese.pdf", kChinese, "application/pdf"},
        {"chinese.bin", kChinese, "application/octet-stream"},
    };
    TempFolder share;
    for (const Case& c : cases) {
        share.WriteFile(c.name, c.content);
    }
    ServerProcess server(Publishing(share.path()));
    for (const Case& c : cases) {
        const HttpResponse answer = Get(server.port(), "/" + c.name);
        EXPECT_EQ(answer.status, 200) << c.name;
        EXPECT_EQ(answer.Header("Content-Type"), c.contentType) << c.name;
        EXPECT_EQ(answer.body, c.content) << c.name;
    }
    const HttpResponse part = Get(server.port(), "/cut.txt", {{"Range", "bytes=4095-4097"}});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.Header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(part.body, kChinese.substr(0, 3));
    EXPECT_EQ(Request(server.port(), "HEAD", "/chinese.txt").Header("Content-Type"), "text/plain; charset=utf-8");
}

}  // namespace
