/*
 * Turns a client's name into checked folders and a file name, and builds numbered variants of a
 * file name. Checks on the whole name run before it is split, then each segment is judged on its
 * own. One bad segment refuses the entire name.
 */
#include "upload/upload_name.h"

#include "platform/names.h"
#include "site/temporary_names.h"
#include "text/escape.h"

#include <algorithm>

namespace {

// The longest name one folder entry can have on the usual file systems, in bytes.
constexpr std::size_t kMaxSegmentBytes = 255;

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool HasControlCharacter(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Without the cast, UTF-8 bytes above 127 would be negative where char is signed and would
        // count as below 32.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 32 || byte == 127;
    });
}

std::vector<std::string_view> Segments(std::string_view name)
{
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    // Runs one step past the end so that the last segment is added too: "a//b/" gives "a", "", "b"
    // and "".
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || IsSeparator(name[i])) {
            segments.push_back(name.substr(start, i - start));
            start = i + 1;
        }
    }
    return segments;
}

}  // namespace

std::optional<UploadName> ParseUploadName(std::string_view clientName)
{
    if (clientName.empty() || IsSeparator(clientName.front()) || clientName.find(':') != std::string_view::npos
        || HasControlCharacter(clientName) || !IsValidUtf8(clientName)) {
        return std::nullopt;
    }
    const std::vector<std::string_view> segments = Segments(clientName);
    UploadName name;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::string_view segment = segments[i];
        if (segment == ".." || segment.size() > kMaxSegmentBytes) {
            return std::nullopt;
        }
        const bool last = i + 1 == segments.size();
        const bool skipped = segment.empty() || segment == ".";
        // Empty and "." segments are dropped among the folders but refused at the end:
        // "a//./b.txt" gives folder a and file b.txt, while "a/" is refused.
        if ((last && skipped) || (!skipped && (IsRefusedName(segment) || IsTemporaryName(segment)))) {
            return std::nullopt;
        }
        if (last) {
            name.fileName = segment;
        } else if (!skipped) {
            name.folders.emplace_back(segment);
        }
    }
    return name;
}

std::string NumberedName(std::string_view fileName, unsigned n)
{
    if (n == 0) {
        return std::string(fileName);
    }
    // Without a dot, firstDot is npos and the stem is the whole name, so README becomes README(1);
    // .profile has an empty stem and becomes (1).profile.
    const std::size_t firstDot = fileName.find('.');
    const std::size_t lastDot = fileName.rfind('.');
    const std::string_view stem = fileName.substr(0, firstDot);
    const std::string_view extension = lastDot == std::string_view::npos ? std::string_view{} : fileName.substr(lastDot);
    std::string numbered(stem);
    numbered += '(';
    numbered += std::to_string(n);
    numbered += ')';
    numbered += extension;
    return numbered;
}
