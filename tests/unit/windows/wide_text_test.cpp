// The one UTF-8/UTF-16 converter of the Windows programs, and the system's error text built on it.
#include "common/platform/windows/system_message.h"
#include "common/platform/windows/wide_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(WideText, ValidTextGoesBothWaysUnchanged)
{
    // The last letter needs four bytes in UTF-8 and a surrogate pair in UTF-16. The case with a
    // null byte carries its length, because a plain literal would stop at "a".
    const std::vector<std::pair<std::string, std::wstring>> cases = {
        {"", L""},
        {"May.jpg", L"May.jpg"},
        {"\xC3\xA9", L"\u00E9"},
        {"\xE4\xB8\xAD\xE6\x96\x87", L"\u4E2D\u6587"},
        {"\xF0\x9F\x98\x80", L"\U0001F600"},
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const auto& [utf8, wide] : cases) {
        SCOPED_TRACE(utf8);
        // The strict converters return an optional, so a refusal compares unequal to the expected
        // text and fails too.
        EXPECT_EQ(WideFromUtf8(utf8), wide);
        EXPECT_EQ(Utf8FromWide(wide), utf8);
        EXPECT_EQ(WideFromUtf8Lossy(utf8), wide);
        EXPECT_EQ(Utf8FromWideLossy(wide), utf8);
    }
}

// Each literal is split before "b", which is a hex digit and would otherwise be read as part of
// the escape.
TEST(WideText, BrokenUtf8IsRefusedAsANameAndReplacedInAText)
{
    // How many U+FFFD a broken sequence gives is the system's choice; the letters around it stay.
    const std::vector<std::string> cases = {"a\xFF" "b", "a\xC3" "b", "a\xC0\xAF" "b", "a\xED\xA0\x80" "b"};
    for (const std::string& utf8 : cases) {
        SCOPED_TRACE(utf8);
        EXPECT_EQ(WideFromUtf8(utf8), std::nullopt);
        const std::wstring shown = WideFromUtf8Lossy(utf8);
        // The least possible result is "a", one replacement and "b".
        ASSERT_GE(shown.size(), 3u);
        EXPECT_EQ(shown.front(), L'a');
        EXPECT_EQ(shown.back(), L'b');
        // Searching from index 1, the first letter that is not U+FFFD must be the final "b", so
        // nothing but replacements lies between.
        EXPECT_EQ(shown.find_first_not_of(L'\uFFFD', 1), shown.size() - 1);
    }
}

TEST(WideText, UnpairedSurrogatesAreRefusedAsANameAndReplacedInAText)
{
    const std::vector<std::pair<std::wstring, std::string>> cases = {
        {std::wstring(1, wchar_t(0xD800)), "\xEF\xBF\xBD"},
        {L"x" + std::wstring(1, wchar_t(0xDC00)) + L"y", "x\xEF\xBF\xBDy"},
        {std::wstring(1, wchar_t(0xDBFF)) + L"z", "\xEF\xBF\xBDz"},
    };
    for (const auto& [wide, shown] : cases) {
        SCOPED_TRACE(shown);
        EXPECT_EQ(Utf8FromWide(wide), std::nullopt);
        EXPECT_EQ(Utf8FromWideLossy(wide), shown);
    }
}

TEST(SystemMessage, KnownCodesGiveTheSystemTextWithoutItsEnding)
{
    const std::string message = SystemMessage(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(message.empty());
    // "error 2" is the form used for a code without a text, so getting it would mean the lookup
    // failed.
    EXPECT_NE(message, "error 2");
    for (const char ending : {'.', '\n', '\r'}) {
        EXPECT_NE(message.back(), ending);
    }
}

TEST(SystemMessage, UnknownCodesGiveTheirNumber)
{
    // 0x2FFFFFFF is 805306367 in decimal; the number is shown in decimal and without a sign.
    EXPECT_EQ(SystemMessage(0x2FFFFFFF), "error 805306367");
}

}  // namespace
