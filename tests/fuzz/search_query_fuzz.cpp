// Search queries: the query text has no blank runs and no blank at its end, words put back
// together give the query, a query finds nothing when a word is empty, and a file name is
// always found by a query typed from that name, whatever the letter case.
//
// Input: the request target, a line break, then a file name.
#include "fuzz_check.h"
#include "serving/search_query.h"
#include "common/ascii_case.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using velmora::fuzz::Require;

bool IsBlankOrControl(char c)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
    // blanks, which would break names in UTF-8.
    return static_cast<unsigned char>(c) <= 32;
}

std::string Upper(std::string_view text)
{
    std::string upper;
    UpperCaseAscii(text, upper);
    return upper;
}

// Changes only the 26 ASCII letters, so the bytes of longer UTF-8 characters stay as they are.
std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

// Every byte escaped, as a browser may send it.
std::string EscapeAll(std::string_view text)
{
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        escaped += '%';
        // The high four bits give the first digit: "&" (0x26) becomes "%26" and so cannot end the
        // parameter. The unsigned byte keeps both indexes within 0 to 15.
        escaped += kHex[byte >> 4];
        escaped += kHex[byte & 15];
    }
    return escaped;
}

// Empty words keep their blank, so that the split can be undone exactly: "" and "a" give " a".
std::string JoinedByBlanks(const std::vector<std::string>& words)
{
    std::string joined;
    for (std::size_t i = 0; i < words.size(); ++i) {
        joined += (i == 0 ? "" : " ") + words[i];
    }
    return joined;
}

// Runs the same three steps that the entry point takes one at a time, from target to prepared
// words.
std::vector<std::string> PreparedQueryOf(std::string_view target)
{
    return PrepareWords(SearchWordsOf(QueryTextOf(target)));
}

void CheckQueryText(std::string_view target, const std::string& query)
{
    Require(query.find("  ") == std::string::npos, "a query has no run of blanks");
    // Only the end is checked: a blank in front may remain and then makes an empty first word.
    Require(query.empty() || !IsBlankOrControl(query.back()), "a query does not end in a blank or control byte");
    Require(query.size() <= target.size(), "a query is no longer than its target");
}

void CheckWords(const std::string& query, const std::vector<std::string>& words)
{
    for (const std::string& word : words) {
        Require(word.find(' ') == std::string::npos, "a word holds no blank");
    }
    // Together with the check above this fixes the split: "a b" can only be "a" and "b", since one
    // word "a b" would hold a blank.
    Require(JoinedByBlanks(words) == query, "the words joined by blanks give the query");
}

void CheckPrepared(const std::vector<std::string>& words, const std::vector<std::string>& prepared)
{
    // A word of control bytes alone, such as a tab, counts as empty like "", for which all_of is
    // true as well.
    const bool anyEmpty = std::any_of(words.begin(), words.end(), [](const std::string& word) {
        return std::all_of(word.begin(), word.end(), IsBlankOrControl);
    });
    // One empty word voids the whole query rather than being skipped. An empty list of words
    // cannot pass either: anyEmpty would be false, and the sizes compared below would differ.
    Require(prepared.empty() == anyEmpty, "a query is nothing exactly when one of its words is empty");
    if (prepared.empty()) {
        return;
    }
    // Must come before the loop, which uses one index for both lists.
    Require(prepared.size() == words.size(), "every word is kept");
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = prepared[i];
        Require(!IsBlankOrControl(word.front()) && !IsBlankOrControl(word.back()), "a prepared word is trimmed");
        // The prepared word may be shorter, as its ends are trimmed: a tab followed by "ab" gives
        // "AB", which is found in the upper-case form.
        Require(Upper(words[i]).find(word) != std::string::npos, "a prepared word comes from its word");
        Require(std::none_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; }),
                "a prepared word has no lower-case ASCII letter");
    }
    Require(PrepareWords(SearchWordsOf(LowerAscii(JoinedByBlanks(words)))) == prepared,
            "the letter case of a query does not matter");
}

void CheckMatching(std::string_view name, const std::vector<std::string>& prepared)
{
    const std::string upper = Upper(name);
    // Prepared words have no lower-case ASCII letters, so the name is put in upper case before it
    // is compared.
    const bool matches = NameMatches(upper, prepared);
    Require(!prepared.empty() || !matches, "an empty query finds nothing");
    Require(NameMatches(Upper(LowerAscii(name)), prepared) == matches, "the letter case of a name does not matter");
    // With a single word, dropping it would leave the empty query, which finds nothing by the rule
    // above.
    if (matches && prepared.size() > 1) {
        const std::vector<std::string> fewer(prepared.begin(), prepared.end() - 1);
        Require(NameMatches(upper, fewer), "fewer words find at least as much");
    }

    // A query typed from the name finds it, unless one of its words is empty.
    const std::vector<std::string> fromName = PreparedQueryOf("/SEARCH?q=" + EscapeAll(name));
    // A name of blanks alone gives an empty query and is excused. Otherwise each word must occur
    // in the name: "A b.txt" is searched for as "A" and "B.TXT".
    Require(fromName.empty() || NameMatches(upper, fromName), "a query typed from a name finds that name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    const std::string_view target = input.substr(0, lineEnd);
    // Without a line break lineEnd + 1 would wrap to 0 and make the whole input the name, so that
    // case is given an empty name.
    const std::string_view name = lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);

    const std::string query = QueryTextOf(target);
    CheckQueryText(target, query);
    const std::vector<std::string> words = SearchWordsOf(query);
    // The words are checked before they are prepared, because CheckPrepared joins them again to
    // stand for the query.
    CheckWords(query, words);
    const std::vector<std::string> prepared = PrepareWords(words);
    CheckPrepared(words, prepared);
    CheckMatching(name, prepared);
    return 0;
}
