#include "common/ascii_case.h"
#include "serving/search_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(QueryTextOf, TakesTheFieldFromTheDecodedTargetWithBlanksFolded)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/SEARCH/Photos?q=cat", "cat"},
        {"/SEARCH?q=cat+dog", "cat dog"},
        {"/SEARCH?q=cat%20%20dog", "cat dog"},
        {"/SEARCH?q=cat++++dog", "cat dog"},
        {"/SEARCH?q=+cat", " cat"},           // a leading blank stays: it makes an empty word
        {"/SEARCH?q=cat+++", "cat"},          // trailing blanks go with the target's end
        {"/SEARCH?q=", ""},
        {"/SEARCH", ""},                      // no field: nothing asked for
        {"/SEARCH?x=1&q=cat", ""},
        {"/SEARCH?q=a&b=c", "a&b=c"},         // the form has one field: the rest belongs to it
        {"/SEARCH/%E4%B8%AD?q=%E6%96%87", "\xE6\x96\x87"},
        {"/SEARCH?q=%zz", "%zz"},             // a malformed escape stays as typed
        {"/SEARCH?q=%3Fq%3Dx", "?q=x"},
        {"/SEARCH%3Fq%3Dx", "x"},             // decoded first, as the whole target
    };
    for (const auto& [target, query] : cases) {
        EXPECT_EQ(QueryTextOf(target), query) << target;
    }
}

TEST(SearchWordsOf, CutsAtEveryBlankAndKeepsEmptyPieces)
{
    EXPECT_EQ(SearchWordsOf("cat dog"), (std::vector<std::string>{"cat", "dog"}));
    EXPECT_EQ(SearchWordsOf(" cat"), (std::vector<std::string>{"", "cat"}));
    EXPECT_EQ(SearchWordsOf(""), (std::vector<std::string>{""}));
}

TEST(NameMatches, EveryWordAnywhereInTheNameAsciiWithoutCase)
{
    struct Case {
        std::string query;
        std::string name;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"MAY jpg", "May-2024.JPG", true},
        {"MAY jpg", "holiday_may.jpg", true},
        {"MAY jpg", "May.png", false},
        {"jpg MAY", "holiday_may.jpg", true},    // any order
        {"aba bab", "ABAB", true},               // words may overlap
        {"cat", "concatenate.txt", true},
        {"", "anything", false},                 // an empty query finds nothing
        {" cat", "cat.txt", false},              // nor does one with an empty word
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89.txt", false},  // non-ASCII letters keep their case
        {"\xC3\xA9t\xC3\xA9", "L'\xC3\xA9t\xC3\xA9.txt", true},
    };
    for (const Case& c : cases) {
        std::string upper;
        UpperCaseAscii(c.name, upper);
        EXPECT_EQ(NameMatches(upper, PrepareWords(SearchWordsOf(c.query))), c.matches) << c.query << " / " << c.name;
    }
}

}  // namespace
