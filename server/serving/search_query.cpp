/*
 * Turns a raw request target into search words and tests names against them. QueryTextOf extracts
 * the text, SearchWordsOf cuts it, and PrepareWords brings the pieces into the form NameMatches
 * compares. An empty list from PrepareWords stands for a query that matches nothing. NameMatches
 * folds no case itself, so its caller must pass the name in upper case.
 */
#include "serving/search_query.h"

#include "common/ascii_case.h"
#include "http/request_path.h"

namespace {

constexpr std::string_view kQueryField = "?q=";

bool IsBlankOrControl(char c)
{
    // Without the cast, bytes from 128 up would be negative where char is signed, and parts of
    // UTF-8 letters would be trimmed.
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlankOrControl(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlankOrControl(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string FoldBlankRuns(std::string_view text)
{
    std::string folded;
    folded.reserve(text.size());
    for (const char c : text) {
        if (c == ' ' && !folded.empty() && folded.back() == ' ') {
            continue;
        }
        folded += c;
    }
    return folded;
}

}  // namespace

std::string QueryTextOf(std::string_view rawTarget)
{
    const std::string decoded = DecodeLoosely(rawTarget);
    const std::string_view target = Trimmed(decoded);
    const std::size_t field = target.find(kQueryField);
    if (field == std::string_view::npos) {
        return {};
    }
    return FoldBlankRuns(target.substr(field + kQueryField.size()));
}

std::vector<std::string> SearchWordsOf(std::string_view queryText)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    for (;;) {
        const std::size_t blank = queryText.find(' ', start);
        // For the last piece blank is npos, and substr clips the oversized count to the rest. An
        // empty text gives one empty word.
        words.emplace_back(queryText.substr(start, blank - start));
        if (blank == std::string_view::npos) {
            return words;
        }
        start = blank + 1;
    }
}

std::vector<std::string> PrepareWords(const std::vector<std::string>& words)
{
    std::vector<std::string> prepared;
    for (const std::string& word : words) {
        const std::string_view trimmed = Trimmed(word);
        if (trimmed.empty()) {
            // An empty word would be found in every name, so one voids the whole query: "?q=+a"
            // leaves " a", cut into "" and "a".
            return {};
        }
        prepared.emplace_back();
        UpperCaseAscii(trimmed, prepared.back());
    }
    return prepared;
}

bool NameMatches(std::string_view upperCaseName, const std::vector<std::string>& preparedWords)
{
    if (preparedWords.empty()) {
        return false;
    }
    for (const std::string& word : preparedWords) {
        if (upperCaseName.find(word) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}
