#pragma once

#include <string>
#include <string_view>

// The one escaper for each kind of output. Every text from outside (paths, names, queries,
// user names, error texts) goes through the one that fits where it is written.

// For HTML text and attribute values: & < > " ' become character references, CR and LF
// become numeric references (a name with a line break stays one line of the page), and bytes
// that are not valid UTF-8 become U+FFFD so a page is always valid UTF-8.
std::string HtmlEscape(std::string_view text);
void AppendHtmlEscaped(std::string& out, std::string_view text);

// For the inside of a double-quoted string in a page script: \ " ' & < > and control
// characters become \u escapes (no text can end the string or the script element), and bytes
// that are not valid UTF-8 become U+FFFD.
std::string ScriptStringEscape(std::string_view text);

// Percent-encodes every byte but the RFC 3986 unreserved characters: one path segment.
std::string PercentEncode(std::string_view segment);
void AppendPercentEncoded(std::string& out, std::string_view segment);

// Percent-encodes each "/"-separated segment of a path and keeps the "/" between them.
std::string PercentEncodePath(std::string_view path);

// For log and console lines: control characters (below 32, 127, and U+0080 to U+009F) and
// bytes that are not valid UTF-8 become visible escapes such as \x0a, so one event is always
// one line and no name can steer the terminal.
std::string EscapeForLog(std::string_view text);

// Whether text is entirely valid UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Length of the valid UTF-8 sequence at the start of text, 0 when it does not start with one.
std::size_t Utf8SequenceLength(std::string_view text);
