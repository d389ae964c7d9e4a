#include "serving/text_charset.h"

#include "text/escape.h"

#include <string>

namespace {

// Whether tail, shorter than one sequence, begins a valid UTF-8 sequence that the window cut:
// some continuation bytes after it would complete it.
bool IsCutSequence(std::string_view tail)
{
    if (tail.empty() || tail.size() > 3) {
        return false;
    }
    // The second byte's range depends on the first (E0, ED, F0, F4); one of these fits each.
    for (const char second : {'\x80', '\x90', '\xA0'}) {
        std::string completed(tail);
        if (tail.size() == 1) {
            completed += second;
        }
        completed += "\x80\x80\x80";
        if (Utf8SequenceLength(completed) > tail.size()) {
            return true;
        }
    }
    return false;
}

bool IsUtf8WithNonAscii(std::string_view text, bool wholeFile)
{
    bool nonAscii = false;
    while (!text.empty()) {
        const std::size_t length = Utf8SequenceLength(text);
        if (length == 0) {
            // A lone cut lead byte is weak evidence (legacy encodings use such bytes too).
            return !wholeFile && IsCutSequence(text) && (nonAscii || text.size() >= 2);
        }
        nonAscii = nonAscii || length > 1;
        text.remove_prefix(length);
    }
    return nonAscii;
}

}  // namespace

std::string_view SniffedCharset(std::string_view start, bool wholeFile)
{
    if (start.substr(0, 3) == "\xEF\xBB\xBF") {
        return "utf-8";
    }
    if (start.substr(0, 2) == "\xFF\xFE" || start.substr(0, 2) == "\xFE\xFF") {
        return "utf-16";
    }
    return IsUtf8WithNonAscii(start, wholeFile) ? "utf-8" : "";
}
