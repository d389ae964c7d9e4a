/*
 * Turns the raw header and query text of a resumable upload request into checked values. The
 * functions keep no state and work on their arguments alone; malformed input comes back as an
 * empty optional or as false, and the caller picks the answer. A new file's name takes two steps:
 * ParseUploadMetadata cuts the header into decoded pairs, then ClientNameOf chooses among them.
 * The number and id checks also serve ParseRecord, which reads stored records by the same rules.
 */
#include "upload/resumable_protocol.h"

#include "common/ascii_case.h"
#include "text/base64.h"
#include "text/decimal.h"

#include <limits>

namespace {


std::string_view Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsKeyByte(char c)
{
    // Bytes from 128 up fail in either case: they are negative where char is signed and above 126
    // where it is not.
    return c > ' ' && c < 127 && c != ',';
}

// One pair of Upload-Metadata: the key, and the value decoded when one is given.
std::optional<std::pair<std::string, std::string>> ParsePair(std::string_view pair)
{
    pair = Trimmed(pair);
    const std::size_t blank = pair.find(' ');
    // Without a blank, find gives npos and the key is the whole pair. "filename YS50eHQ=" splits
    // into "filename" and the decoded "a.txt".
    const std::string_view key = pair.substr(0, blank);
    if (key.empty()) {
        return std::nullopt;
    }
    for (const char c : key) {
        if (!IsKeyByte(c)) {
            return std::nullopt;
        }
    }
    if (blank == std::string_view::npos) {
        return std::make_pair(std::string(key), std::string());
    }
    std::optional<std::string> value = DecodeBase64(pair.substr(blank + 1));
    if (!value) {
        return std::nullopt;
    }
    return std::make_pair(std::string(key), std::move(*value));
}

const std::string* ValueOf(const UploadMetadata& metadata, std::string_view key)
{
    for (const auto& [name, value] : metadata) {
        if (name == key) {
            return &value;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<std::uint64_t> ParseUploadNumber(std::string_view text)
{
    return ParseDecimal(Trimmed(text), static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
}

std::optional<UploadMetadata> ParseUploadMetadata(std::string_view text)
{
    UploadMetadata metadata;
    // A blank header is valid and holds no pairs. Past this point an empty piece fails in
    // ParsePair, so "a,,b" and a trailing comma are refused.
    if (Trimmed(text).empty()) {
        return metadata;
    }
    for (;;) {
        const std::size_t comma = text.find(',');
        std::optional<std::pair<std::string, std::string>> pair = ParsePair(text.substr(0, comma));
        if (!pair || ValueOf(metadata, pair->first) != nullptr) {
            return std::nullopt;
        }
        metadata.push_back(std::move(*pair));
        if (comma == std::string_view::npos) {
            return metadata;
        }
        text.remove_prefix(comma + 1);
    }
}

std::optional<std::string> ClientNameOf(const UploadMetadata& metadata)
{
    // An empty "relativePath" falls through to "filename", while an empty "filename" is returned
    // as it is.
    if (const std::string* relative = ValueOf(metadata, "relativePath"); relative != nullptr && !relative->empty()) {
        return *relative;
    }
    if (const std::string* name = ValueOf(metadata, "filename"); name != nullptr) {
        return *name;
    }
    return std::nullopt;
}

bool IsUploadId(std::string_view text)
{
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::optional<std::string_view> UploadQueryValue(std::string_view target)
{
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view query = target.substr(question + 1);
    query = query.substr(0, query.find('#'));
    for (;;) {
        const std::size_t amp = query.find('&');
        const std::string_view parameter = query.substr(0, amp);
        const std::size_t equals = parameter.find('=');
        // The first parameter of this name wins: "/a/?x=1&upload=7f" gives "7f". The result is a
        // view into target and lives no longer than its text.
        if (parameter.substr(0, equals) == "upload") {
            return equals == std::string_view::npos ? std::string_view() : parameter.substr(equals + 1);
        }
        if (amp == std::string_view::npos) {
            return std::nullopt;
        }
        query.remove_prefix(amp + 1);
    }
}

bool IsOffsetStream(std::optional<std::string_view> contentType)
{
    if (!contentType) {
        return false;
    }
    return EqualsIgnoringAsciiCase(Trimmed(contentType->substr(0, contentType->find(';'))), kOffsetStreamType);
}
