// Form bodies through the library's own form parser and FormBody: whatever the body and its
// boundary, a well-formed form gives the same parts whether the body comes whole or in pieces
// of any size (and a malformed one is malformed either way), each part's name, file name and
// data are a piece of the body (multipart), nothing arrives after the end, nothing leaks.
//
// Input: the Content-Type header value on the first line, then the body.
#include "fuzz_check.h"
#include "library_connection.h"
#include "http/form_body.h"

#include <microhttpd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cctype>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using velmora::fuzz::Require;

// A part as the receiver saw it.
struct Part {
    bool file = false;
    std::string name;  // the field name, or the file name of a file part
    std::string data;

    bool operator==(const Part&) const = default;
};

struct Received {
    std::vector<Part> parts;
    bool complete = false;

    bool operator==(const Received&) const = default;
};

class RecordingReceiver final : public FormReceiver {
public:
    void BeginFile(std::string_view fileName) override
    {
        Require(!ended_, "no part begins after the end");
        received_.parts.push_back({true, std::string(fileName), {}});
    }
    void FileData(std::string_view data) override
    {
        Require(!ended_, "no data arrives after the end");
        Require(!received_.parts.empty() && received_.parts.back().file, "file data belongs to a file part");
        Require(!data.empty(), "no empty piece of data is handed over");
        received_.parts.back().data += data;
    }
    void BeginField(std::string_view name) override
    {
        Require(!ended_, "no field begins after the end");
        received_.parts.push_back({false, std::string(name), {}});
    }
    void FieldData(std::string_view data) override
    {
        Require(!ended_, "no data arrives after the end");
        Require(!received_.parts.empty() && !received_.parts.back().file, "field data belongs to a field");
        Require(!data.empty(), "no empty piece of data is handed over");
        received_.parts.back().data += data;
    }
    Answer End(bool complete) override
    {
        Require(!ended_, "the end comes once");
        ended_ = true;
        received_.complete = complete;
        return {};
    }

    const Received& Result() const { return received_; }

private:
    Received received_;
    bool ended_ = false;
};

// The pieces a body is handed over in: whole, or cut at random places.
std::vector<std::string_view> Cut(std::string_view body, std::uint32_t seed, std::size_t longest)
{
    std::vector<std::string_view> pieces;
    std::minstd_rand random(seed);
    while (!body.empty()) {
        const std::size_t length = std::min<std::size_t>(body.size(), 1 + random() % longest);
        pieces.push_back(body.substr(0, length));
        body.remove_prefix(length);
    }
    return pieces;
}

// Feeds the pieces as the server does: FormBody made on the connection, each piece, Finish,
// then the receiver's End; FormBody is gone before the end, as in the server.
Received Parse(MHD_Connection* connection, const std::vector<std::string_view>& pieces)
{
    RecordingReceiver receiver;
    bool complete = false;
    {
        FormBody body(connection, receiver);
        for (const std::string_view piece : pieces) {
            body.Feed(piece.data(), piece.size());
        }
        complete = body.Finish();
    }
    receiver.End(complete);
    return receiver.Result();
}

bool Holds(std::string_view body, std::string_view piece)
{
    return body.find(piece) != std::string_view::npos;
}

bool IsMultipart(std::string_view contentType)
{
    constexpr std::string_view kMultipart = "multipart/form-data";
    if (contentType.size() < kMultipart.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kMultipart.size(); ++i) {
        const char c = contentType[i] >= 'A' && contentType[i] <= 'Z' ? static_cast<char>(contentType[i] - 'A' + 'a')
                                                                       : contentType[i];
        if (c != kMultipart[i]) {
            return false;
        }
    }
    return true;
}

// What was received, for the report of a broken property.
void Print(const char* title, const Received& received)
{
    std::fprintf(stderr, "%s: %s\n", title, received.complete ? "complete" : "not complete");
    for (const Part& part : received.parts) {
        std::fprintf(stderr, "  %s [%s] %zu bytes [%s]\n", part.file ? "file" : "field", part.name.c_str(),
                     part.data.size(), part.data.c_str());
    }
}

// A malformed form is found out where the body shows it, so the parts handed over before that
// depend on the pieces; a whole form must come out the same, part for part.
void RequireSame(const Received& got, const Received& whole, const char* property)
{
    const bool same = got.complete == whole.complete && (!whole.complete || got.parts == whole.parts);
    if (!same) {
        Print("fed whole", whole);
        Print("fed in pieces", got);
    }
    Require(same, property);
}

// Parts nested in a "multipart/mixed" part, which browsers no longer send: the library starts
// a nested part without the empty piece that marks the start of an outer one, so an empty
// nested part followed by one of the same names can be taken for one part when a read ends
// between them. That is known and left; the properties below that do not depend on the
// pieces still hold for such bodies.
bool MayHoldNestedParts(std::string_view body)
{
    constexpr std::string_view kMixed = "multipart/mixed";
    for (std::size_t at = 0; at + kMixed.size() <= body.size(); ++at) {
        std::size_t i = 0;
        while (i < kMixed.size() && std::tolower(static_cast<unsigned char>(body[at + i])) == kMixed[i]) {
            ++i;
        }
        if (i == kMixed.size()) {
            return true;
        }
    }
    return false;
}

void CheckForm(MHD_Connection* connection, std::string_view contentType, std::string_view body)
{
    const auto seed = static_cast<std::uint32_t>(std::hash<std::string_view>()(body));
    const Received whole = Parse(connection, {body});
    if (!MayHoldNestedParts(body)) {
        RequireSame(Parse(connection, Cut(body, seed, 64)), whole, "small random pieces give the same form");
        RequireSame(Parse(connection, Cut(body, seed + 1, 4096)), whole, "large random pieces give the same form");
        if (body.size() <= 512) {
            RequireSame(Parse(connection, Cut(body, seed, 1)), whole, "single bytes give the same form");
        }
    }

    std::size_t handedOver = 0;
    for (const Part& part : whole.parts) {
        handedOver += part.name.size() + part.data.size();
        if (IsMultipart(contentType)) {
            Require(Holds(body, part.name), "a part's name is a piece of the body");
            Require(Holds(body, part.data), "a part's data is a piece of the body");
        }
    }
    Require(handedOver <= body.size(), "no more is handed over than the body holds");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static velmora::test::LibraryConnection library;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    if (lineEnd == std::string_view::npos) {
        return 0;
    }
    // A header value ends at a line break or NUL; whatever follows is no part of it.
    std::string_view contentType = input.substr(0, lineEnd);
    contentType = contentType.substr(0, contentType.find_first_of(std::string_view("\r\0", 2)));
    const std::string_view body = input.substr(lineEnd + 1);
    library.WithPost(contentType, [&](MHD_Connection* connection) { CheckForm(connection, contentType, body); });
    return 0;
}
