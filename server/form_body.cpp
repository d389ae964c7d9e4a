/*
 * Turns the pieces a form parser finds in a request body into Begin and Data calls on a
 * FormReceiver. Feed pushes raw bytes into the parser, which calls back through OnFormPiece into
 * OnPiece. Finish destroys the parser to learn whether the form was complete, so it comes after
 * the last Feed.
 */
#include "form_body.h"

#include <microhttpd.h>

#include <cstring>

namespace {

// Also the longest line of a part's head that can be read: longer heads make the form malformed.
constexpr std::size_t kParserBuffer = 16 * 1024;

// The parser is C code, so an exception from the receiver must not pass through it. It becomes
// MHD_NO here, which tells the parser to stop.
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

}  // namespace

void FormBody::ParserCloser::operator()(MHD_PostProcessor* parser) const
{
    MHD_destroy_post_processor(parser);
}

FormBody::FormBody(MHD_Connection* connection, FormReceiver& receiver)
    : receiver_(receiver), parser_(MHD_create_post_processor(connection, kParserBuffer, OnFormPiece, this))
{
}

FormBody::~FormBody() = default;

void FormBody::Feed(const char* data, std::size_t size)
{
    if (!parser_ || malformed_) {
        return;
    }
    if (MHD_post_process(parser_.get(), data, size) != MHD_YES) {
        malformed_ = true;
    }
}

bool FormBody::Finish()
{
    if (!parser_) {
        return true;
    }
    // The parser says whether it saw the closing boundary.
    const bool whole = MHD_destroy_post_processor(parser_.release()) == MHD_YES;
    return whole && !malformed_;
}

// An empty piece followed by five bytes at offset 0 under the same names is one part, while two
// empty pieces in a row are two empty parts.
bool FormBody::IsNewPart(const char* key, const char* fileName, std::uint64_t offset, std::size_t size) const
{
    if (offset != 0) {
        return false;
    }
    // The parser gives at most one empty piece per part, at its start.
    return !lastWasEmptyStart_ || size == 0 || lastKey_ != OrEmpty(key) || lastFileName_ != fileName;
}

bool FormBody::OnPiece(const char* key, const char* fileName, const char* data, std::uint64_t offset,
                       std::size_t size)
{
    // An empty file name counts as none, so such a part reaches the receiver as a field.
    const bool isFile = fileName != nullptr && *fileName != '\0';
    const char* partFileName = isFile ? fileName : "";
    if (IsNewPart(key, partFileName, offset, size)) {
        if (isFile) {
            receiver_.BeginFile(fileName);
        } else {
            receiver_.BeginField(OrEmpty(key));
        }
    }
    // Updated only after IsNewPart has compared this piece with the one before it.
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
