#pragma once

#include "common/platform/unique_handle.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One request as the handlers see it: plain values, already taken from the library.
struct Request {
    std::string method;
    std::string version;       // "HTTP/1.1"
    std::string rawTarget;     // the whole request target, query included, exactly as sent
    std::string rawPath;       // the target before "?", exactly as sent
    std::string clientAddress; // dotted IPv4 or IPv6 text
    std::vector<std::pair<std::string, std::string>> headers;

    // The first header of that name (compared without case), if any.
    std::optional<std::string_view> Header(std::string_view name) const;
};

// text without the blanks and tabs around it, as header values and their parts are read.
std::string_view TrimBlanks(std::string_view text);

// A file body: sent by the library straight from the file.
struct FileBody {
    FileHandle file;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// A body made while it is sent, for pages too large to hold whole. The library calls Read on
// the connection's thread whenever it can send more; a client that goes away ends the
// calls and the stream is destroyed.
class BodyStream {
public:
    virtual ~BodyStream() = default;
    // Writes at most capacity bytes into buffer; 0 only at the end of the body. A Read that
    // works long without writing asks clientGone now and then, and ends the body when true.
    virtual std::size_t Read(char* buffer, std::size_t capacity, const std::function<bool()>& clientGone) = 0;
    // The body's exact length when it is known before the first byte, sent as Content-Length;
    // else nothing, and the body goes in chunks. A body of known length that ends early (Read
    // gives 0 before it is whole) ends its connection, so the client sees it cut short.
    virtual std::optional<std::uint64_t> Length() const { return std::nullopt; }
};

// One answer: a status, headers, and a text body, a file body or a body stream.
struct Answer {
    int status = 200;
    std::string contentType = "text/html";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<FileBody> file;
    std::unique_ptr<BodyStream> stream;
};

// Takes the parts of a form body in body order, as the library parses them, and gives
// the answer once the body is over. Destroyed without End when the client goes away.
class FormReceiver {
public:
    virtual ~FormReceiver() = default;
    // A new file part begins; fileName is the client's name for it, as sent.
    virtual void BeginFile(std::string_view fileName) = 0;
    // The next piece of the current file part.
    virtual void FileData(std::string_view data) = 0;
    // A new field (a part without a file name) begins, and the next piece of its value.
    // Fields are skipped unless a receiver wants them.
    virtual void BeginField(std::string_view) {}
    virtual void FieldData(std::string_view) {}
    // The body is over; complete is false when it was not a well-formed form (cut off, a
    // boundary that never closes, a part head too long to read).
    virtual Answer End(bool complete) = 0;
};

// Takes a body that is not a form, byte for byte as it arrives, and gives the answer once it
// is over. Destroyed without End when the client goes away or the receiver stops taking data.
class BodyReceiver {
public:
    virtual ~BodyReceiver() = default;
    // Called once, before any data: cut ends the connection from any thread (CutConnection) and
    // may be called until the receiver is destroyed, which happens before the library closes
    // the connection's socket.
    virtual void Attach(std::function<void()> cut) = 0;
    // The next piece of the body. False: the receiver takes no more, and the connection is
    // closed without an answer.
    virtual bool Data(std::string_view data) = 0;
    // The body is over, all of it received.
    virtual Answer End() = 0;
};

// What a handler gives back: the answer, or a receiver that reads the body and then answers.
struct Reply {
    Reply(Answer answer) : answer(std::move(answer)) {}  // implicit: every answer is a reply
    explicit Reply(std::unique_ptr<FormReceiver> form) : form(std::move(form)) {}
    explicit Reply(std::unique_ptr<BodyReceiver> body) : body(std::move(body)) {}

    Answer answer;
    std::unique_ptr<FormReceiver> form;
    std::unique_ptr<BodyReceiver> body;
};

// What the server calls for every request: one reply for each.
using RequestHandler = std::function<Reply(const Request&)>;
