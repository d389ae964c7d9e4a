#pragma once

#include "http_types.h"

#include <memory>
#include <string>

struct MHD_Connection;
struct MHD_PostProcessor;

// Feeds a request body through libmicrohttpd's form parser and hands its parts, in body order
// and as they arrive, to a FormReceiver.
class FormBody {
public:
    // A body that is not a form (no multipart or url-encoded content type) gives no parts.
    FormBody(MHD_Connection* connection, FormReceiver& receiver);
    ~FormBody();
    FormBody(const FormBody&) = delete;
    FormBody& operator=(const FormBody&) = delete;

    // The next piece of the body. Once the form turns out malformed the rest is skipped.
    void Feed(const char* data, std::size_t size);
    // The body is over: true when it was a whole, well-formed form (or no form at all).
    bool Finish();

    // Called by the parser for each piece of each part.
    bool OnPiece(const char* key, const char* fileName, const char* data, std::uint64_t offset,
                 std::size_t size);

private:
    struct ParserCloser {
        void operator()(MHD_PostProcessor* parser) const;
    };

    bool IsNewPart(const char* key, const char* fileName, std::uint64_t offset, std::size_t size) const;

    FormReceiver& receiver_;
    std::unique_ptr<MHD_PostProcessor, ParserCloser> parser_;
    bool malformed_ = false;
    // The parser tells a new part only by an offset of 0, and may open a part with an empty
    // piece before its data: an empty piece followed by data of the same names is one part.
    bool lastWasEmptyStart_ = false;
    std::string lastKey_;
    std::string lastFileName_;
};
