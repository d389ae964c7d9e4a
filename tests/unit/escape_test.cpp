/*
 * Checks the text escapers against fixed tables: each row gives an input and the exact bytes that
 * must come out. One escaper serves each destination, and they treat the same byte differently. A
 * bad byte such as 0xFF becomes U+FFFD in HTML and script text, but stays visible as %FF in a URL
 * and \xff in a log line.
 */
#include "text/escape.h"

#include <gtest/gtest.h>

namespace {

TEST(Escape, Html)
{
    // Input is escaped without looking for existing entities, so "&amp;" becomes "&amp;amp;" and
    // calling twice escapes twice. Each bad byte gets its own U+FFFD: the overlong pair C0 AF
    // gives two.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain name.txt", "plain name.txt"},
        {"<b>&\"'", "&lt;b&gt;&amp;&quot;&#39;"},
        {"a\nb\rc", "a&#10;b&#13;c"},
        {"\xE4\xB8\xAD.txt", "\xE4\xB8\xAD.txt"},
        {"bad\xFF.txt", "bad\xEF\xBF\xBD.txt"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"&amp;", "&amp;amp;"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(HtmlEscape(input), expected) << input;
    }
}

// A text in a page script can neither end its string nor the script element around it.
TEST(Escape, ScriptStrings)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Done", "Done"},
        {"\xE5\xA4\xB1\xE8\xB4\xA5\xEF\xBC\x9A", "\xE5\xA4\xB1\xE8\xB4\xA5\xEF\xBC\x9A"},
        {"a\"b'c\\d", "a\\u0022b\\u0027c\\u005Cd"},
        {"</script><b>&", "\\u003C/script\\u003E\\u003Cb\\u003E\\u0026"},
        {"line\r\nend\x7F", "line\\u000D\\u000Aend\\u007F"},
        {"bad\xFF", "bad\xEF\xBF\xBD"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(ScriptStringEscape(input), expected) << input;
    }
}

TEST(Escape, PercentEncoding)
{
    EXPECT_EQ(PercentEncode("a-b_c.d~e"), "a-b_c.d~e");
    EXPECT_EQ(PercentEncode("a b#%+?&/\\'\""), "a%20b%23%25%2B%3F%26%2F%5C%27%22");
    // Encoding works byte by byte with upper-case hex, so 0xFF, which is not valid UTF-8, still
    // survives as %FF.
    EXPECT_EQ(PercentEncode("\xE4\xB8\xAD\n\xFF"), "%E4%B8%AD%0A%FF");
    EXPECT_EQ(PercentEncodePath("/Photos 2024/a#b"), "/Photos%202024/a%23b");
    EXPECT_EQ(PercentEncodePath(""), "");
}

TEST(Escape, LogLinesStayOneLine)
{
    // The NUL row needs the explicit length 5, since a plain literal would end at the NUL. The
    // literal after \x9B is split so that the "2" is not read as another hex digit.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/srv/a.txt", "/srv/a.txt"},
        {"line\nbreak\r\ttab", "line\\x0abreak\\x0d\\x09tab"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"esc\x1b[31m", "esc\\x1b[31m"},
        {"csi\xC2\x9B" "2J nel\xC2\x85 nbsp\xC2\xA0", "csi\\xc2\\x9b2J nel\\xc2\\x85 nbsp\xC2\xA0"},
        {"\xE4\xB8\xAD", "\xE4\xB8\xAD"},
        {"bad\xFF", "bad\\xff"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(EscapeForLog(input), expected);
    }
}

TEST(Escape, Utf8Validation)
{
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_TRUE(IsValidUtf8("\xF0\x9F\x98\x80 \xE4\xB8\xAD \xC3\xA9"));
    // In order: a lone continuation byte, two overlong forms, a surrogate (U+DFFF), a value above
    // U+10FFFF, a five-byte form and a cut-off sequence.
    for (const std::string bad : {"\x80", "\xC1\xBF", "\xE0\x80\xAF", "\xED\xBF\xBF", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80",
                                  "\xE4\xB8"}) {
        EXPECT_FALSE(IsValidUtf8(bad));
    }
}

}  // namespace
