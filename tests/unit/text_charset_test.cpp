#include "serving/text_charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

const std::string kChinese = "\xE4\xB8\xAD\xE6\x96\x87";  // two letters, three bytes each

TEST(TextCharset, NamedOnlyWhenTheBytesTellIt)
{
    struct Case {
        std::string start;
        bool wholeFile;
        std::string charset;
    };
    const std::vector<Case> cases = {
        {"plain ASCII\r\n", true, ""},
        {"", true, ""},
        {"\xEF\xBB\xBFplain", true, "utf-8"},            // a UTF-8 mark, even before ASCII
        {"\xEF\xBB\xBF", true, "utf-8"},
        {"\xFF\xFEh\0i\0"s, true, "utf-16"},               // little-endian mark
        {"\xFE\xFF\0h\0i"s, true, "utf-16"},               // big-endian mark
        {"\xFF\xFE\0\0"s, true, "utf-16"},
        {"hello " + kChinese + "\n", true, "utf-8"},
        {kChinese, false, "utf-8"},
        {"\xD6\xD0\xCE\xC4", true, ""},                    // GBK for the same two letters
        {"abc \xD6\xD0\xCE\xC4", false, ""},
        {"caf\xE9", true, ""},                             // Latin-1
        {kChinese + "\xE9", true, ""},                     // valid, then a broken byte
        {"\xC0\xAF", true, ""},                            // overlong
        {"\xED\xA0\x80", true, ""},                        // a surrogate
        {"\xF4\x90\x80\x80", true, ""},                    // above U+10FFFF
        {"\xEF\xBB", true, ""},                            // half a mark, then the file ends
        // The window may cut the last letter; the file may not.
        {kChinese + "\xE4", false, "utf-8"},
        {kChinese + "\xE4\xB8", false, "utf-8"},
        {"abc\xE4\xB8", false, "utf-8"},
        {kChinese + "\xF0\x9F\x98", false, "utf-8"},
        {kChinese + "\xE4", true, ""},
        {kChinese + "\xE4\xB8", true, ""},
        {"abc\xE4", false, ""},                            // a lone lead byte alone is no evidence
        {kChinese + "\xE4\x41", false, ""},                // not a continuation
        {kChinese + "\xE0\x80", false, ""},                // could only become overlong
        {kChinese + "\xF4\x90", false, ""},                // could only go above U+10FFFF
        {kChinese + "\xF5", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SniffedCharset(c.start, c.wholeFile), c.charset) << testing::PrintToString(c.start) << " whole "
                                                                   << c.wholeFile;
    }
}

}  // namespace
