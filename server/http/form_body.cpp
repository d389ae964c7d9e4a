#include "http/form_body.h"

#include "common/ascii_case.h"
#include "text/hex_digits.h"

#include <microhttpd.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Also the longest line of a part's head that can be read: longer heads make the form malformed.
constexpr std::size_t kParserBuffer = 16 * 1024;
// Bytes after an empty start within which the parser hands over data that continues it.
constexpr std::size_t kBytesToGoOn = 5;

MHD_Result OnFormPiece(void* cls, MHD_ValueKind, const char* key, const char* fileName, const char*,
                       const char*, const char* data, std::uint64_t offset, std::size_t size)
{
    try {
        return static_cast<FormBody*>(cls)->OnPiece(key, fileName, data, offset, size) ? MHD_YES : MHD_NO;
    } catch (...) {
        return MHD_NO;
    }
}

const char* OrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

std::string_view ContentType(MHD_Connection* connection)
{
    const char* type = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
    return type != nullptr ? type : "";
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// The line that ends a part of a multipart body, found the way the library finds it: the rest
// of the Content-Type after the first "boundary=", without the quotes around it. Empty for
// any other body.
std::string PartDelimiter(std::string_view contentType)
{
    constexpr std::string_view kMultipart = MHD_HTTP_POST_ENCODING_MULTIPART_FORMDATA;
    constexpr std::string_view kBoundary = "boundary=";
    if (!StartsWithIgnoringCase(contentType, kMultipart)) {
        return {};
    }
    const std::size_t at = contentType.find(kBoundary, kMultipart.size());
    if (at == std::string_view::npos) {
        return {};
    }
    std::string_view boundary = contentType.substr(at + kBoundary.size());
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') {
        boundary = boundary.substr(1, boundary.size() - 2);
    }
    return "\r\n--" + std::string(boundary);
}

// The length of the longest end of text that begins delimiter (and is shorter than it).
std::size_t DelimiterStartAtEnd(std::string_view text, std::string_view delimiter)
{
    for (std::size_t length = std::min(text.size(), delimiter.size() - 1); length > 0; --length) {
        if (text.substr(text.size() - length) == delimiter.substr(0, length)) {
            return length;
        }
    }
    return 0;
}

// Longer part heads make the form malformed anyway; the scan keeps no more of one.
constexpr std::size_t kLongestHead = kParserBuffer + 256;

// Where the line that begins at start ends (its CR LF or the end of text).
std::size_t LineEnd(std::string_view text, std::size_t start)
{
    const std::size_t end = text.find("\r\n", start);
    return end == std::string_view::npos ? text.size() : end;
}

}  // namespace

void UnreadableNameScan::Feed(std::string_view piece)
{
    // Only heads are copied: the data of a large upload passes through without a copy.
    while (!piece.empty()) {
        if (inHead_) {
            const std::size_t before = head_.size();
            const std::size_t take = std::min(piece.size(), kLongestHead - std::min(before, kLongestHead));
            head_.append(piece.substr(0, take));
            const std::size_t end = head_.find("\r\n\r\n", before < 3 ? 0 : before - 3);
            if (end == std::string::npos) {
                return;  // the head goes on in the next piece (or is too long to matter)
            }
            piece.remove_prefix(end + 4 - before);
            head_.resize(end);
            EndOfHead();
            inHead_ = false;
            tail_.clear();
            continue;
        }
        const std::size_t after = AfterDelimiter(piece);
        if (after == std::string_view::npos) {
            KeepTail(piece);
            return;
        }
        piece.remove_prefix(after);
        inHead_ = true;
        head_.clear();
    }
}

std::size_t UnreadableNameScan::AfterDelimiter(std::string_view piece)
{
    if (!tail_.empty()) {
        // Only a delimiter that begins in the kept bytes and ends in this piece is new here.
        // The buffer keeps its room: no allocation for each piece of a long upload.
        joined_.assign(tail_);
        joined_.append(piece.substr(0, delimiter_.size() - 1));
        if (const std::size_t found = joined_.find(delimiter_); found != std::string::npos) {
            return found + delimiter_.size() - tail_.size();
        }
    }
    const std::size_t found = piece.find(delimiter_);
    return found == std::string_view::npos ? found : found + delimiter_.size();
}

void UnreadableNameScan::KeepTail(std::string_view piece)
{
    const std::size_t keep = delimiter_.size() - 1;
    if (piece.size() >= keep) {
        tail_.assign(piece.substr(piece.size() - keep));
        return;
    }
    tail_.append(piece);
    if (tail_.size() > keep) {
        tail_.erase(0, tail_.size() - keep);
    }
}

void UnreadableNameScan::EndOfHead()
{
    if (head_.find('\0') == std::string::npos) {
        return;
    }
    constexpr std::string_view kDisposition = "content-disposition:";
    constexpr std::string_view kFileName = "filename=";
    for (std::size_t start = 0; start < head_.size();) {
        const std::size_t end = LineEnd(head_, start);
        const std::string_view line = std::string_view(head_).substr(start, end - start);
        start = end + 2;
        if (!StartsWithIgnoringCase(line, kDisposition)) {
            continue;
        }
        const std::string lower = LowerCaseAscii(line);
        const std::size_t nameAt = lower.find(kFileName);
        if (nameAt == std::string::npos) {
            continue;
        }
        std::size_t valueStart = nameAt + kFileName.size();
        std::size_t valueEnd = line.size();
        if (valueStart < line.size() && line[valueStart] == '"') {
            ++valueStart;
            valueEnd = std::min(line.size(), line.find('"', valueStart));
        }
        // A NUL after the name leaves the name readable.
        if (line.find('\0') < valueEnd) {
            names_.emplace_back(line.substr(valueStart, valueEnd - valueStart));
        }
    }
}

void FormBody::ParserCloser::operator()(MHD_PostProcessor* parser) const
{
    MHD_destroy_post_processor(parser);
}

FormBody::FormBody(MHD_Connection* connection, FormReceiver& receiver)
    : receiver_(receiver), parser_(MHD_create_post_processor(connection, kParserBuffer, OnFormPiece, this)),
      urlEncoded_(StartsWithIgnoringCase(ContentType(connection), MHD_HTTP_POST_ENCODING_FORM_URLENCODED)),
      delimiter_(PartDelimiter(ContentType(connection)))
{
    if (!delimiter_.empty()) {
        unreadableNames_.emplace(delimiter_);
    }
}

FormBody::~FormBody() = default;

void FormBody::Feed(const char* data, std::size_t size)
{
    if (!parser_ || malformed_) {
        return;
    }
    if (urlEncoded_ && !urlEncoding_.Accepts(std::string_view(data, size))) {
        malformed_ = true;
        return;
    }
    if (unreadableNames_) {
        unreadableNames_->Feed(std::string_view(data, size));
    }
    for (; size > 0 && bytesToTell_ > 0; ++data, --size) {
        --bytesToTell_;
        if (!Parse(data, 1)) {  // a piece handed over sets bytesToTell_ anew
            return;
        }
        if (bytesToTell_ == 0) {
            mayContinue_ = false;  // nothing went on: it was an empty part
        }
    }
    if (size > 0) {
        Parse(data, size);
    }
}

bool FormBody::Parse(const char* data, std::size_t size)
{
    const std::size_t before = pieces_;
    if (MHD_post_process(parser_.get(), data, size) != MHD_YES) {
        malformed_ = true;
        return false;
    }
    if (!delimiter_.empty()) {
        recent_.append(data, size);
        recent_.erase(0, recent_.size() - std::min(recent_.size(), delimiter_.size()));
    }
    if (pieces_ != before) {
        mayContinue_ = lastWasEmptyStart_ && (!delimiter_.empty() || urlEncoding_.InsideEscape());
        bytesToTell_ = mayContinue_ && !delimiter_.empty() ? BytesToTell() : 0;
    }
    return true;
}

// The parser goes on with a part's data once it holds kBytesToGoOn bytes of it, or, when what
// it holds may begin the delimiter, once the whole delimiter can be compared.
std::size_t FormBody::BytesToTell() const
{
    return std::max(kBytesToGoOn, delimiter_.size() - DelimiterStartAtEnd(recent_, delimiter_));
}

bool FormBody::Finish()
{
    if (!parser_) {
        return true;
    }
    // The parser says whether it saw the closing boundary.
    const bool whole = MHD_destroy_post_processor(parser_.release()) == MHD_YES;
    const bool complete = whole && !malformed_ && !urlEncoding_.InsideEscape();
    if (complete && unreadableNames_) {
        for (const std::string& name : unreadableNames_->Names()) {
            receiver_.BeginFile(name);
        }
    }
    return complete;
}

bool FormBody::UrlEncodingCheck::Accepts(std::string_view piece)
{
    for (const char c : piece) {
        if (pendingDigits_ > 0) {
            if (!IsHexDigit(c)) {
                return false;
            }
            --pendingDigits_;
        } else if (c == '%') {
            pendingDigits_ = 2;
        } else if (c == '\0') {
            return false;
        }
    }
    return true;
}

bool FormBody::IsNewPart(const char* key, const char* fileName, std::uint64_t offset, std::size_t size) const
{
    if (offset != 0) {
        return false;
    }
    return !mayContinue_ || size == 0 || lastKey_ != OrEmpty(key) || lastFileName_ != fileName;
}

bool FormBody::OnPiece(const char* key, const char* fileName, const char* data, std::uint64_t offset,
                       std::size_t size)
{
    ++pieces_;
    const bool isFile = fileName != nullptr && *fileName != '\0';
    const char* partFileName = isFile ? fileName : "";
    if (IsNewPart(key, partFileName, offset, size)) {
        if (isFile) {
            receiver_.BeginFile(fileName);
        } else {
            receiver_.BeginField(OrEmpty(key));
        }
    }
    mayContinue_ = false;
    lastWasEmptyStart_ = offset == 0 && size == 0;
    if (lastWasEmptyStart_) {
        lastKey_ = OrEmpty(key);
        lastFileName_ = partFileName;
    }
    if (size > 0) {
        const std::string_view piece(data, size);
        if (isFile) {
            receiver_.FileData(piece);
        } else {
            receiver_.FieldData(piece);
        }
    }
    return true;
}
