#pragma once

#include <string>
#include <string_view>
#include <vector>

// What a search looks for, read from the request target.

// The query text: the whole target decoded ("%" escapes and "+" as a blank), trimmed of
// blanks and control characters at both ends, everything after the first "?q=" (an "&"
// and what follows included), every run of blanks made one blank. A target without "?q="
// asks for nothing and gives "".
std::string QueryTextOf(std::string_view rawTarget);

// The words of a query text: it cut at every blank, empty pieces kept.
std::vector<std::string> SearchWordsOf(std::string_view queryText);

// The words as names are compared with them: trimmed of blanks and control characters,
// ASCII letters in upper case. Empty when any word is empty after trimming: such a query
// finds nothing.
std::vector<std::string> PrepareWords(const std::vector<std::string>& words);

// Whether the name, ASCII letters in upper case, holds every prepared word as a contiguous
// run of bytes; other letters are compared exactly.
bool NameMatches(std::string_view upperCaseName, const std::vector<std::string>& preparedWords);
