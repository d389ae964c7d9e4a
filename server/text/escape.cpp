/*
 * Makes text fit for HTML, page scripts, URLs and log lines, one escaper for each. The HTML,
 * script and log escapers walk the text by Utf8SequenceLength, which tells them whether to take a
 * whole character or to deal with a single bad byte. The percent encoders work on plain bytes and
 * need no valid UTF-8. The functions share no state, and the Append forms add to what out already
 * holds.
 */
#include "text/escape.h"

#include "text/hex_digits.h"

namespace {

// U+FFFD in UTF-8: what a byte that is not valid UTF-8 becomes in a page.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

void AppendHexEscape(std::string& out, unsigned char byte, std::string_view prefix, bool lowerCase)
{
    const char* digits = lowerCase ? kLowerHexDigits : kUpperHexDigits;
    out += prefix;
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
        || c == '.' || c == '_' || c == '~';
}

}  // namespace

// The first byte fixes the length and narrows the range of the second; later bytes need only lie
// in 0x80 to 0xBF. A NUL byte counts as a valid character of length 1, so 0 means empty or invalid
// text alone.
std::size_t Utf8SequenceLength(std::string_view text)
{
    if (text.empty()) {
        return 0;
    }
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(0);
    if (first < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    // The usual range of a second byte, narrowed below for four first bytes: E0 80 AF is refused
    // because 80 is below A0, and ED A0 80 because A0 is above 9F.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        if (first == 0xE0) {
            low = 0xA0;  // overlong
        } else if (first == 0xED) {
            high = 0x9F;  // surrogates
        }
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        if (first == 0xF0) {
            low = 0x90;  // overlong
        } else if (first == 0xF4) {
            high = 0x8F;  // above U+10FFFF
        }
    } else {
        // A continuation byte without a start, C0 or C1 (which could only begin overlong forms),
        // or F5 and above.
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    if (byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

bool IsValidUtf8(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t length = Utf8SequenceLength(text);
        if (length == 0) {
            return false;
        }
        text.remove_prefix(length);
    }
    return true;
}

std::string HtmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    AppendHtmlEscaped(out, text);
    return out;
}

// Adds to out, which may move its memory while growing, so text must not be a view into out
// itself.
void AppendHtmlEscaped(std::string& out, std::string_view text)
{
    // Runs of bytes that need nothing are copied at once.
    std::size_t runStart = 0;
    // Copies the untouched run before the replaced bytes, then starts the next run after them: for
    // "a<b" it adds "a" and "&lt;" and sets runStart to 2, and the append at the end brings "b".
    const auto replace = [&](std::size_t at, std::size_t length, std::string_view replacement) {
        out.append(text.substr(runStart, at - runStart));
        out += replacement;
        runStart = at + length;
    };
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x80) {
            const std::size_t length = Utf8SequenceLength(text.substr(at));
            if (length == 0) {
                // Only the one bad byte is replaced, so a "<" right after a cut-off sequence is
                // still seen and escaped.
                replace(at, 1, kReplacementCharacter);
                ++at;
            } else {
                at += length;
            }
            continue;
        }
        switch (byte) {
        case '&': replace(at, 1, "&amp;"); break;
        case '<': replace(at, 1, "&lt;"); break;
        case '>': replace(at, 1, "&gt;"); break;
        case '"': replace(at, 1, "&quot;"); break;
        case '\'': replace(at, 1, "&#39;"); break;
        case '\r': replace(at, 1, "&#13;"); break;
        case '\n': replace(at, 1, "&#10;"); break;
        default: break;
        }
        ++at;
    }
    out.append(text.substr(runStart));
}

std::string ScriptStringEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = Utf8SequenceLength(text);
        if (length == 0) {
            out += kReplacementCharacter;
            text.remove_prefix(1);
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[0]);
        // Tests single-byte characters only; longer sequences are copied whole.
        const bool special = length == 1
            && (byte < 0x20 || byte == 0x7F || std::string_view("\\\"'&<>").find(text[0]) != std::string_view::npos);
        if (special) {
            AppendHexEscape(out, byte, "\\u00", false);
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

std::string PercentEncode(std::string_view segment)
{
    std::string out;
    out.reserve(segment.size() * 3);
    AppendPercentEncoded(out, segment);
    return out;
}

void AppendPercentEncoded(std::string& out, std::string_view segment)
{
    // Written through a pointer into room made up front: names are often all escapes.
    const std::size_t start = out.size();
    // Three bytes for each input byte is the most that can be needed, so next stays within the
    // string and no growth moves it. "a b" gets 9 bytes and uses 5 for "a%20b".
    out.resize(start + 3 * segment.size());
    char* next = out.data() + start;
    for (const char c : segment) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte)) {
            *next++ = c;
        } else {
            *next++ = '%';
            *next++ = kUpperHexDigits[byte >> 4];
            *next++ = kUpperHexDigits[byte & 0x0F];
        }
    }
    // Cuts off the room that was not used.
    out.resize(static_cast<std::size_t>(next - out.data()));
}

std::string PercentEncodePath(std::string_view path)
{
    std::string out;
    out.reserve(path.size() * 3);
    for (;;) {
        const std::size_t slash = path.find('/');
        // Without a further slash, substr takes the whole rest. Empty segments stay empty, so "/a
        // b//c" becomes "/a%20b//c" with every slash in place.
        out += PercentEncode(path.substr(0, slash));
        if (slash == std::string_view::npos) {
            return out;
        }
        out += '/';
        path.remove_prefix(slash + 1);
    }
}

std::string EscapeForLog(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = Utf8SequenceLength(text);
        const auto first = static_cast<unsigned char>(text.front());
        // The length is tested along with the value, as a byte of 0x80 or above with length 0 is
        // escaped as well.
        if (length == 0 || (length == 1 && (first < 32 || first == 127))) {
            AppendHexEscape(out, first, "\\x", true);
            text.remove_prefix(1);
            continue;
        }
        // U+0080 to U+009F are controls as well: terminals take U+009B for the start of a
        // command, as they take ESC "[".
        if (length == 2 && first == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) {
            // Both bytes are written out, so U+009B shows as \xc2\x9b; from U+00A0 on, characters
            // are copied as they are.
            AppendHexEscape(out, first, "\\x", true);
            AppendHexEscape(out, static_cast<unsigned char>(text[1]), "\\x", true);
            text.remove_prefix(2);
            continue;
        }
        out.append(text.substr(0, length));
        text.remove_prefix(length);
    }
    return out;
}
