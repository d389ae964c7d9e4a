#pragma once

#include "http/http_types.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct MHD_Connection;
struct MHD_PostProcessor;

// Follows a multipart body through its pieces and keeps the file names that the library
// cannot read: it reads a part's head as C strings, so a NUL byte in the Content-Disposition
// line before the end of the file name cuts the name off, and the part arrives as a field
// or not at all. The body is taken apart where the library's parser takes it apart (its line
// ends, the empty line that ends a head, the parts nested in a "multipart/mixed" part), so
// that no byte the library hands over as data is read here as a head, and a head whose file
// name the library did read gives no name here.
class UnreadableNameScan {
public:
    explicit UnreadableNameScan(std::string_view boundary);

    void Feed(std::string_view piece);
    // The names found so far, as sent, NUL bytes included.
    const std::vector<std::string>& Names() const { return names_; }

private:
    // Where the next byte is, as the library's parser sees it.
    enum class Stage {
        Preamble,       // anything up to the first "--" and the boundary
        BoundaryEnd,    // "--" (the end of the form, or of the nested parts) or a line break
        SecondDash,
        LineBreak,      // a CR or an LF
        AfterCr,        // further CRs, then an LF; or "--"
        Head,           // a line of a part's head; an empty one ends the head
        Data,           // a part's data, up to its delimiter
        ExactBoundary,  // "--" and the boundary, with nothing before it
        Over,           // after the end of the form, or a malformed one: nothing counts
    };
    // What the library does with the file name and type it holds once the next head begins.
    enum class OnNextHead { Keep, ForgetPart, ForgetNestedPart, KeepOuterFileName };

    void Step(char c);
    void LineBreak(char c);
    void Enter(Stage stage);
    void BoundaryFound(bool nested, OnNextHead onNextHead);
    void ReadLine();
    void EndOfHead();
    // Where the data goes on in piece after the first pattern_ that ends in it (one begun in
    // the bytes kept from before counts); npos when none does.
    std::size_t AfterPattern(std::string_view piece);
    // Keeps the last bytes seen, as many as could begin a pattern_ that ends later.
    void KeepTail(std::string_view piece);

    std::string outer_;  // "--" and the boundary of the form
    std::string inner_;  // "--" and the boundary of the parts nested in the current part
    Stage stage_ = Stage::Preamble;
    Stage afterBreak_ = Stage::Head;
    bool nested_ = false;        // in the parts nested in an outer part
    bool dashEndsForm_ = true;   // "--" after a boundary ends the form, else the nested parts
    bool expectNested_ = false;  // which boundary ExactBoundary expects
    OnNextHead onNextHead_ = OnNextHead::Keep;
    std::size_t matched_ = 0;    // bytes of the boundary ExactBoundary has seen

    std::string pattern_;  // what Preamble and Data look for
    std::string tail_;     // the last bytes of data, which may begin pattern_
    std::string joined_;   // the kept bytes and the start of the next piece

    // The head as the library reads it: what it holds stays until it forgets it.
    std::string line_;
    bool libraryHasFileName_ = false;
    bool outerFileNameKept_ = false;  // kept for the nested parts
    std::optional<std::string> contentType_;
    // The first name of the head that the library cannot read.
    std::optional<std::string> unreadable_;
    std::vector<std::string> names_;
};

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
    // The body is over: true when it was a whole, well-formed form (or no form at all). The
    // file parts whose names could not be read are then handed on as names with a NUL in
    // them, which no receiver accepts.
    bool Finish();

    // Called by the parser for each piece of each part.
    bool OnPiece(const char* key, const char* fileName, const char* data, std::uint64_t offset,
                 std::size_t size);

private:
    struct ParserCloser {
        void operator()(MHD_PostProcessor* parser) const;
    };

    // Follows a url-encoded body through its pieces: every "%" is followed by two hexadecimal
    // digits and no byte is NUL (sent as "%00"). The library reads malformed escapes and raw
    // NULs one way or another depending on where the body was cut, so such a form is malformed.
    class UrlEncodingCheck {
    public:
        // False once the body so far is malformed.
        bool Accepts(std::string_view piece);
        // Whether the body so far ends inside an escape.
        bool InsideEscape() const { return pendingDigits_ > 0; }

    private:
        int pendingDigits_ = 0;
    };

    // Hands a piece to the parser; false once the form is malformed.
    bool Parse(const char* data, std::size_t size);
    bool IsNewPart(const char* key, const char* fileName, std::uint64_t offset, std::size_t size) const;
    // How many bytes fed one at a time tell whether data continues an empty start.
    std::size_t BytesToTell() const;

    FormReceiver& receiver_;
    std::unique_ptr<MHD_PostProcessor, ParserCloser> parser_;
    bool urlEncoded_ = false;
    UrlEncodingCheck urlEncoding_;
    // Of a multipart body: "\r\n--" and the boundary, and the last bytes fed, as many.
    std::string delimiter_;
    std::string recent_;
    bool malformed_ = false;
    std::optional<UnreadableNameScan> unreadableNames_;  // of a multipart body

    // The parser tells a new part only by an offset of 0, and opens a part with an empty piece
    // when it has none of its data yet: then it goes on at offset 0, in a later call. An empty
    // piece is also all there is of an empty part, and the next part may have the same names.
    // So data at offset 0 continues an empty start only when that start ended a call and the
    // body left it open: a url-encoded body cut inside an escape. Of a multipart body the next
    // few bytes are fed one at a time, after which the parser has either gone on with the part's
    // data or opened the next part with an empty piece of its own.
    std::size_t pieces_ = 0;     // pieces the parser has handed over
    bool lastWasEmptyStart_ = false;
    bool mayContinue_ = false;   // data at offset 0 may continue the last empty start
    std::size_t bytesToTell_ = 0;
    std::string lastKey_;
    std::string lastFileName_;
};
