#include "serving/file_answer.h"

#include "http/byte_range.h"
#include "http/error_answers.h"
#include "http/http_date.h"
#include "platform/files.h"
#include "serving/mime_types.h"
#include "serving/text_charset.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace {

// What the open file is; it must still be a regular file, whatever the path named when the
// request was routed.
NodeInfo RegularFileInfo(const FileHandle& file, const std::string& path)
{
    const std::optional<NodeInfo> info = LookAt(file);
    if (!info) {
        throw std::system_error(errno, std::generic_category(), "fstat(" + path + ")");
    }
    if (info->kind != NodeKind::File) {
        throw std::runtime_error("open(" + path + "): not a regular file");
    }
    return *info;
}

// What tells one version of the file from another: a strong ETag from its size, its time of
// change to the nanosecond and its inode (a file replaced by another one gets a new inode),
// and its time of change in seconds for the dates.
struct Validators {
    std::string etag;
    std::time_t modified = 0;
};

void AppendHex(std::string& text, unsigned long long value)
{
    std::array<char, 16> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value, 16);
    text.append(digits.data(), end);
}

// Written by hand, not by a printf, which would take a few KB of the stack of the connection's
// thread for every file answer.
Validators ValidatorsOf(const NodeInfo& info)
{
    std::string etag = "\"";
    AppendHex(etag, info.size);
    etag += '-';
    AppendHex(etag, static_cast<unsigned long long>(info.modified));
    etag += '.';
    // The nanoseconds in nine digits, so that the tag reads as a time in seconds.
    std::array<char, 24> nanoseconds{};
    const auto [end, error] = std::to_chars(nanoseconds.data(), nanoseconds.data() + nanoseconds.size(),
                                            info.modifiedNanoseconds);
    const auto written = static_cast<std::size_t>(end - nanoseconds.data());
    etag.append(written < 9 ? 9 - written : 0, '0');
    etag.append(nanoseconds.data(), end);
    etag += '-';
    AppendHex(etag, info.inode);
    etag += '"';
    return {etag, info.modified};
}

// Whether an If-None-Match list ("*" or entity tags, weak or strong) names our version.
// Weak comparison, as this header asks: "W/" is ignored on both sides.
bool ListNamesVersion(std::string_view list, const std::string& etag)
{
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string_view tag = TrimBlanks(list.substr(0, comma));
        if (tag.substr(0, 2) == "W/") {
            tag.remove_prefix(2);
        }
        if (tag == "*" || tag == etag) {
            return true;
        }
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
    }
    return false;
}

// Whether the client holds this version already. If-None-Match wins over If-Modified-Since;
// a date in the future is no date the client can have had from us, and counts for nothing.
bool ClientHasVersion(const Request& request, const Validators& validators)
{
    if (const auto noneMatch = request.Header("If-None-Match")) {
        return ListNamesVersion(*noneMatch, validators.etag);
    }
    const auto modifiedSince = request.Header("If-Modified-Since");
    const std::optional<std::time_t> since = modifiedSince ? ParseHttpDate(TrimBlanks(*modifiedSince)) : std::nullopt;
    return since && *since <= std::time(nullptr) && validators.modified <= *since;
}

// Whether a range may be sent: without If-Range always; with it, only when it names this very
// version (the same strong ETag, or the same date), so that a resume never splices two
// versions of a file that changed meanwhile.
bool RangeStillFits(const Request& request, const Validators& validators)
{
    const auto ifRange = request.Header("If-Range");
    if (!ifRange) {
        return true;
    }
    const std::string_view validator = TrimBlanks(*ifRange);
    if (!validator.empty() && (validator.front() == '"' || validator.substr(0, 2) == "W/")) {
        return validator == validators.etag;
    }
    const std::optional<std::time_t> date = ParseHttpDate(validator);
    return date && *date == validators.modified;
}

// Only GET has range semantics.
RangeRequest RequestedRange(const Request& request, std::uint64_t size, const Validators& validators)
{
    if (request.method != "GET" || !RangeStillFits(request, validators)) {
        return {};
    }
    return ParseRange(request.Header("Range"), size);
}

// The type by the name; a text type also names its charset when the start of the file tells
// it, so that the browser does not guess a wrong one.
std::string ContentTypeOf(const FileHandle& file, std::uint64_t size, const std::string& path)
{
    std::string type = MimeTypeOf(path);
    if (type.rfind("text/", 0) != 0) {
        return type;
    }
    std::string start(kCharsetSniffBytes, '\0');
    try {
        start.resize(ReadAt(file, 0, start.data(), start.size()));
    } catch (const std::system_error&) {
        return type;  // the type by the name is still right; the sending will tell the error
    }
    const std::string_view charset = SniffedCharset(start, size <= start.size());
    if (!charset.empty()) {
        type += "; charset=";
        type += charset;
    }
    return type;
}

Answer NotModified()
{
    Answer answer;
    answer.status = 304;
    answer.contentType.clear();
    return answer;
}

Answer WholeFile(FileHandle file, std::uint64_t size, const std::string& contentType)
{
    Answer answer;
    answer.contentType = contentType;
    answer.file = FileBody{std::move(file), 0, size};
    return answer;
}

Answer PartOfFile(FileHandle file, const RangeRequest& range, std::uint64_t size, const std::string& contentType)
{
    Answer answer;
    answer.status = 206;
    answer.contentType = contentType;
    answer.headers = {
        {"Content-Range", "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
                              std::to_string(size)},
        {"Accept-Ranges", "bytes"},
    };
    answer.file = FileBody{std::move(file), range.first, range.last - range.first + 1};
    return answer;
}

Answer RangeNotSatisfiable(std::uint64_t size)
{
    Answer answer = ErrorAnswer(416);
    answer.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return answer;
}

Answer ChooseAnswer(FileHandle file, const RangeRequest& range, std::uint64_t size, const std::string& contentType)
{
    switch (range.kind) {
    case RangeRequest::Kind::Single:
        return PartOfFile(std::move(file), range, size, contentType);
    case RangeRequest::Kind::Unsatisfiable:
        return RangeNotSatisfiable(size);
    case RangeRequest::Kind::None:
    case RangeRequest::Kind::Multiple:
        break;
    }
    return WholeFile(std::move(file), size, contentType);
}

// Everything of a file answer but its log line. Out of line, so that its frame (the file's
// details, its validators, the range) is gone by the time the log line is written, which
// reaches deepest into the stack of the connection's thread.
[[gnu::noinline]] Answer FileAnswer(const Request& request, const std::string& targetPath)
{
    // Links are followed on purpose: publishing a folder publishes what its links reach.
    FileHandle file = OpenFileForReading(targetPath);
    const NodeInfo info = RegularFileInfo(file, targetPath);
    const std::uint64_t size = info.size;
    const Validators validators = ValidatorsOf(info);
    Answer answer = NotModified();
    if (!ClientHasVersion(request, validators)) {
        const std::string contentType = ContentTypeOf(file, size, targetPath);
        answer = ChooseAnswer(std::move(file), RequestedRange(request, size, validators), size, contentType);
    }
    answer.headers.emplace_back("ETag", validators.etag);
    answer.headers.emplace_back("Last-Modified", FormatHttpDate(validators.modified));
    return answer;
}

}  // namespace

Answer SendFile(const ServerContext& context, const Request& request, const std::string& targetPath)
{
    Answer answer = FileAnswer(request, targetPath);
    // Every answer that names the file is logged, a 304 and a 416 too: the log records who
    // asked for what.
    context.log.LogEvent(LogLevel::Info, request.clientAddress, context.texts.GotFileText, targetPath);
    return answer;
}
