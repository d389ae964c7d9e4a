/*
 * Turns a request target into a place on disk: the text is cut at "?", decoded strictly, checked,
 * then joined to the published folder. The checks run on the decoded text, so "%2e%2e" is refused
 * just as ".." is. A path that fails can still be decoded loosely for a log.
 */
#include "http/request_path.h"

#include "platform/names.h"
#include "text/escape.h"
#include "text/hex_digits.h"

namespace {

// Decodes escapes and "+"; a malformed escape gives nothing when strict, else stays as it is.
std::optional<std::string> PercentDecode(std::string_view raw, bool strict)
{
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // An escape cut off by the end of raw counts as malformed. "%2F" gives 2 and 15, so
            // the byte is 2 * 16 + 15 = 47, a "/".
            const int h = i + 1 < raw.size() ? HexDigitValue(raw[i + 1]) : -1;
            const int l = i + 2 < raw.size() ? HexDigitValue(raw[i + 2]) : -1;
            if (h < 0 || l < 0) {
                if (strict) {
                    return std::nullopt;
                }
                // Only the "%" is copied; what follows takes its own turn, so "%+" becomes "% ".
                out += c;
                continue;
            }
            out += static_cast<char>(h * 16 + l);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

bool HasDotDotSegment(std::string_view path)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        // The extra step at path.size() closes the last segment, so "/a/.." is found too.
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (path.substr(start, i - start) == "..") {
                return true;
            }
            start = i + 1;
        }
    }
    return false;
}

std::string RawRequestPath(std::string_view target)
{
    std::string path(target.substr(0, target.find('?')));
    if (path.empty() || path.front() != '/') {
        path.insert(path.begin(), '/');
    }
    if (path == "/") {
        path.clear();
    }
    return path;
}

std::optional<std::string> DecodeRequestPath(std::string_view rawPath)
{
    std::optional<std::string> decoded = PercentDecode(rawPath, true);
    if (!decoded || decoded->find('\0') != std::string::npos || !IsValidUtf8(*decoded)
        || HasDotDotSegment(*decoded) || decoded->find("//") != std::string::npos || IsForeignPath(*decoded)) {
        return std::nullopt;
    }
    return decoded;
}

std::string DecodeLoosely(std::string_view raw)
{
    // Without strict, PercentDecode never returns nullopt, so the dereference always has a value.
    return *PercentDecode(raw, false);
}

std::string TargetPathOf(const std::string& serveFolder, const std::string& requestPath)
{
    const std::string below = SystemPathOf(requestPath);
    // A lone separator as the folder would double the one that starts the path below it.
    if (serveFolder == std::string(1, PathSeparator()) && !below.empty()) {
        return below;
    }
    return serveFolder + below;
}
