/*
 * Checks that a time is written in one fixed form and read back from three, with nullopt for any
 * other text tried here. Both directions share kNov6Of1994, so the accepted spellings of that
 * moment must agree with the written one.
 */
#include "http/http_date.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::time_t kNov6Of1994 = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT

TEST(HttpDate, WritesTheFixedForm)
{
    EXPECT_EQ(FormatHttpDate(kNov6Of1994), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(FormatHttpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
    EXPECT_EQ(FormatHttpDate(951782400), "Tue, 29 Feb 2000 00:00:00 GMT");
}

TEST(HttpDate, ReadsTheThreeFormsAndNothingElse)
{
    // The time is optional because 0 is a valid result, the first second of 1970, and must differ
    // from a text that is no date.
    struct Case {
        std::string text;
        std::optional<std::time_t> time;
    };
    const std::optional<std::time_t> none;
    // The leap second reads as the midnight after it, 1 January 2017. The year 2100 has no 29
    // February, since a century is a leap year only when 400 divides it.
    const std::vector<Case> cases = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", kNov6Of1994},
        {"Sunday, 06-Nov-94 08:49:37 GMT", kNov6Of1994},
        {"Sun Nov  6 08:49:37 1994", kNov6Of1994},
        {"Sun Nov 06 08:49:37 1994", kNov6Of1994},
        {"Mon, 06 Nov 1994 08:49:37 GMT", kNov6Of1994},  // the weekday is not checked
        {"Thursday, 01-Jan-70 00:00:00 GMT", 0},
        {"Saturday, 01-Jan-00 00:00:00 GMT", 946684800}, // a two-digit year below 70 is of the 2000s
        {"Tue, 29 Feb 2000 00:00:00 GMT", 951782400},
        {"Sat, 31 Dec 2016 23:59:60 GMT", 1483228800},   // a leap second
        {"Sun, 06 Nov 1994 08:49:37 UTC", none},
        {"Sun, 06 Nov 1994 08:49:37", none},
        {"Sun, 06 Nov 1994 08:49:37 GMT ", none},
        {"Sun, 6 Nov 1994 08:49:37 GMT", none},
        {"Sun, 06 nov 1994 08:49:37 GMT", none},
        {"Sun, 06 Nov 94 08:49:37 GMT", none},
        {"Mon, 29 Feb 2100 00:00:00 GMT", none},         // no such day
        {"Sun, 31 Apr 1994 00:00:00 GMT", none},
        {"Sun, 00 Nov 1994 00:00:00 GMT", none},
        {"Sun, 06 Nov 1994 24:00:00 GMT", none},
        {"Sun, 06 Nov 1994 08:60:00 GMT", none},
        {"Wed, 31 Dec 1969 23:59:59 GMT", none},
        {"784111777", none},
        {"", none},
        {"\"abc\"", none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseHttpDate(c.text), c.time) << c.text;
    }
}

}  // namespace
