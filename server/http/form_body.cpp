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
// What comes before the boundary in the line that ends a part's data.
constexpr std::string_view kBeforeBoundary = "\r\n--";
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
    return std::string(kBeforeBoundary) + std::string(boundary);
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

// Longer lines of a part's head make the form malformed anyway; the scan keeps no more of one.
constexpr std::size_t kLongestLine = kParserBuffer + 256;

// Where the first prefix in text begins, letters in any case; npos when there is none.
std::size_t FindIgnoringCase(std::string_view text, std::string_view prefix)
{
    for (std::size_t at = 0; at + prefix.size() <= text.size(); ++at) {
        if (StartsWithIgnoringCase(text.substr(at), prefix)) {
            return at;
        }
    }
    return std::string_view::npos;
}

// Whether the library reads a value of key from text, the rest of a Content-Disposition line:
// the first key that begins the text or follows a space and is followed by "=" decides, and
// its value must be quoted.
bool LibraryReadsValue(std::string_view text, std::string_view key)
{
    for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
        const std::size_t equals = at + key.size();
        if (equals >= text.size() || text[equals] != '=' || (at != 0 && text[at - 1] != ' ')) {
            continue;
        }
        return equals + 1 < text.size() && text[equals + 1] == '"'
            && text.find('"', equals + 2) != std::string_view::npos;
    }
    return false;
}

// The file name of a Content-Disposition line (in any letter case) when a NUL comes before
// its end, so that the library, which stops at the NUL, cannot read it.
std::optional<std::string> UnreadableFileName(std::string_view line)
{
    constexpr std::string_view kDisposition = "content-disposition:";
    constexpr std::string_view kFileName = "filename=";
    if (line.find('\0') == std::string_view::npos || !StartsWithIgnoringCase(line, kDisposition)) {
        return std::nullopt;
    }
    const std::size_t nameAt = FindIgnoringCase(line, kFileName);
    if (nameAt == std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t valueStart = nameAt + kFileName.size();
    std::size_t valueEnd = line.size();
    if (valueStart < line.size() && line[valueStart] == '"') {
        ++valueStart;
        valueEnd = std::min(line.size(), line.find('"', valueStart));
    }
    // A NUL after the name leaves the name readable.
    if (line.find('\0') >= valueEnd) {
        return std::nullopt;
    }
    return std::string(line.substr(valueStart, valueEnd - valueStart));
}

}  // namespace

UnreadableNameScan::UnreadableNameScan(std::string_view boundary)
    : outer_("--" + std::string(boundary)), pattern_(outer_)
{
}

void UnreadableNameScan::Feed(std::string_view piece)
{
    // Data is searched, not copied: the data of a large upload passes through without a copy.
    while (!piece.empty() && stage_ != Stage::Over) {
        if (stage_ == Stage::Preamble || stage_ == Stage::Data) {
            const std::size_t after = AfterPattern(piece);
            if (after == std::string_view::npos) {
                KeepTail(piece);
                return;
            }
            piece.remove_prefix(after);
            if (stage_ == Stage::Preamble) {
                BoundaryFound(false, OnNextHead::Keep);
            } else {
                BoundaryFound(nested_, nested_ ? OnNextHead::ForgetNestedPart : OnNextHead::ForgetPart);
            }
            continue;
        }
        Step(piece.front());
        piece.remove_prefix(1);
    }
}

// One byte of what lies between the parts' data, read as the library's parser reads it.
void UnreadableNameScan::Step(char c)
{
    switch (stage_) {
    case Stage::BoundaryEnd:
        if (c == '-') {
            stage_ = Stage::SecondDash;
        } else {
            LineBreak(c);
        }
        break;
    case Stage::SecondDash:
        if (c != '-' || dashEndsForm_) {
            Enter(Stage::Over);
            break;
        }
        // The nested parts are over: the library goes on with the next outer boundary, on the
        // next line, and forgets nothing of the last nested part's head.
        nested_ = false;
        onNextHead_ = OnNextHead::Keep;
        expectNested_ = false;
        afterBreak_ = Stage::ExactBoundary;
        stage_ = Stage::LineBreak;
        break;
    case Stage::LineBreak:
        LineBreak(c);
        break;
    case Stage::AfterCr:
        if (c == '\n') {
            Enter(afterBreak_);
        } else if (c == '-') {
            stage_ = Stage::SecondDash;
        } else if (c != '\r') {
            Enter(Stage::Over);
        }
        break;
    case Stage::Head:
        if (c == '\r' || c == '\n') {
            if (line_.empty()) {
                EndOfHead();
            } else {
                ReadLine();
                afterBreak_ = Stage::Head;
            }
            LineBreak(c);
        } else if (line_.size() < kLongestLine) {
            line_ += c;
        } else {
            Enter(Stage::Over);
        }
        break;
    case Stage::ExactBoundary: {
        const std::string& boundary = expectNested_ ? inner_ : outer_;
        if (c != boundary[matched_]) {
            Enter(Stage::Over);
        } else if (++matched_ == boundary.size()) {
            BoundaryFound(expectNested_, expectNested_ ? OnNextHead::KeepOuterFileName : OnNextHead::Keep);
        }
        break;
    }
    case Stage::Preamble:
    case Stage::Data:
    case Stage::Over:
        break;
    }
}

void UnreadableNameScan::LineBreak(char c)
{
    if (c == '\r') {
        stage_ = Stage::AfterCr;
    } else if (c == '\n') {
        Enter(afterBreak_);
    } else {
        Enter(Stage::Over);
    }
}

void UnreadableNameScan::Enter(Stage stage)
{
    stage_ = stage;
    switch (stage) {
    case Stage::Head:
        // Only once the line break is whole: "--" in its place leaves the head's values held.
        if (onNextHead_ == OnNextHead::ForgetPart) {
            libraryHasFileName_ = false;
            outerFileNameKept_ = false;
            contentType_.reset();
        } else if (onNextHead_ == OnNextHead::ForgetNestedPart) {
            libraryHasFileName_ = outerFileNameKept_;
            contentType_.reset();
        } else if (onNextHead_ == OnNextHead::KeepOuterFileName) {
            outerFileNameKept_ = libraryHasFileName_;
        }
        onNextHead_ = OnNextHead::Keep;
        break;
    case Stage::Data:
        pattern_ = "\r\n" + (nested_ ? inner_ : outer_);
        tail_.clear();
        break;
    case Stage::ExactBoundary:
        matched_ = 0;
        break;
    default:
        break;
    }
}

void UnreadableNameScan::BoundaryFound(bool nested, OnNextHead onNextHead)
{
    nested_ = nested;
    dashEndsForm_ = !nested;
    onNextHead_ = onNextHead;
    afterBreak_ = Stage::Head;
    line_.clear();
    unreadable_.reset();
    stage_ = Stage::BoundaryEnd;
}

std::size_t UnreadableNameScan::AfterPattern(std::string_view piece)
{
    if (!tail_.empty()) {
        // Only a pattern that begins in the kept bytes and ends in this piece is new here.
        // The buffer keeps its room: no allocation for each piece of a long upload.
        joined_.assign(tail_);
        joined_.append(piece.substr(0, pattern_.size() - 1));
        if (const std::size_t found = joined_.find(pattern_); found != std::string::npos) {
            return found + pattern_.size() - tail_.size();
        }
    }
    const std::size_t found = piece.find(pattern_);
    return found == std::string_view::npos ? found : found + pattern_.size();
}

void UnreadableNameScan::KeepTail(std::string_view piece)
{
    const std::size_t keep = pattern_.size() - 1;
    if (piece.size() >= keep) {
        tail_.assign(piece.substr(piece.size() - keep));
        return;
    }
    tail_.append(piece);
    if (tail_.size() > keep) {
        tail_.erase(0, tail_.size() - keep);
    }
}

// A line of a head as the library reads it, up to its first NUL, and as sent.
void UnreadableNameScan::ReadLine()
{
    constexpr std::string_view kDisposition = "Content-disposition: ";
    constexpr std::string_view kContentType = "Content-type: ";
    const std::string_view line = line_;
    const std::string_view read = line.substr(0, line.find('\0'));
    if (StartsWithIgnoringCase(read, kDisposition)) {
        libraryHasFileName_ = libraryHasFileName_ || LibraryReadsValue(read.substr(kDisposition.size()), "filename");
    } else if (!contentType_) {
        if (const std::size_t at = FindIgnoringCase(read, kContentType); at != std::string_view::npos) {
            contentType_.emplace(read.substr(at + kContentType.size()));
        }
    }
    if (!unreadable_) {
        unreadable_ = UnreadableFileName(line);
    }
    line_.clear();
}

void UnreadableNameScan::EndOfHead()
{
    if (unreadable_ && !libraryHasFileName_) {
        names_.push_back(std::move(*unreadable_));
    }
    unreadable_.reset();
    afterBreak_ = Stage::Data;
    if (nested_ || !contentType_ || !StartsWithIgnoringCase(*contentType_, "multipart/mixed")) {
        return;
    }
    // The part's data are parts of their own, which begin right away with their boundary.
    constexpr std::string_view kBoundary = "boundary=";
    const std::size_t at = contentType_->find(kBoundary);
    if (at == std::string::npos) {
        afterBreak_ = Stage::Over;
        return;
    }
    inner_ = "--" + contentType_->substr(at + kBoundary.size());
    contentType_.reset();
    expectNested_ = true;
    afterBreak_ = Stage::ExactBoundary;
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
        unreadableNames_.emplace(std::string_view(delimiter_).substr(kBeforeBoundary.size()));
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
