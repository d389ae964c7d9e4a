// FormBody: the library's form parser hands over a part's data in pieces that depend on how
// the body arrived; the parts that come out must not.
#include "http/form_body.h"

#include "library_connection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_literals;
using velmora::test::LibraryConnection;

struct Part {
    bool file = false;
    std::string name;  // the field name, or the file name of a file part
    std::string data;

    bool operator==(const Part&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Part& part)
{
    return out << (part.file ? "file [" : "field [") << part.name << "] [" << part.data << "]";
}

class Recorder final : public FormReceiver {
public:
    void BeginFile(std::string_view fileName) override { parts.push_back({true, std::string(fileName), {}}); }
    void FileData(std::string_view data) override { parts.back().data += data; }
    void BeginField(std::string_view name) override { parts.push_back({false, std::string(name), {}}); }
    void FieldData(std::string_view data) override { parts.back().data += data; }
    Answer End(bool) override { return {}; }

    std::vector<Part> parts;
};

struct Result {
    std::vector<Part> parts;
    bool complete = false;
};

Result Parse(MHD_Connection* connection, const std::vector<std::string_view>& pieces)
{
    Recorder recorder;
    FormBody body(connection, recorder);
    for (const std::string_view piece : pieces) {
        body.Feed(piece.data(), piece.size());
    }
    const bool complete = body.Finish();
    return {recorder.parts, complete};
}

// The body whole, cut in two at every place, and byte by byte, each with a name for messages.
std::vector<std::pair<std::string, std::vector<std::string_view>>> EveryCut(std::string_view body)
{
    std::vector<std::pair<std::string, std::vector<std::string_view>>> cuts;
    cuts.push_back({"whole", {body}});
    for (std::size_t at = 1; at < body.size(); ++at) {
        cuts.push_back({"cut at " + std::to_string(at), {body.substr(0, at), body.substr(at)}});
    }
    std::vector<std::string_view> bytes;
    for (std::size_t at = 0; at < body.size(); ++at) {
        bytes.push_back(body.substr(at, 1));
    }
    cuts.push_back({"byte by byte", bytes});
    return cuts;
}

struct Case {
    std::string title;
    std::string contentType;
    std::string body;
    std::optional<std::vector<Part>> parts;  // nothing: a malformed form
};

void ExpectSameHoweverCut(const std::vector<Case>& cases)
{
    LibraryConnection library;
    for (const Case& c : cases) {
        const bool handled = library.WithPost(c.contentType, [&](MHD_Connection* connection) {
            for (const auto& [cut, pieces] : EveryCut(c.body)) {
                const Result result = Parse(connection, pieces);
                EXPECT_EQ(result.complete, c.parts.has_value()) << c.title << ", " << cut;
                if (c.parts) {
                    EXPECT_EQ(result.parts, *c.parts) << c.title << ", " << cut;
                }
            }
        });
        EXPECT_TRUE(handled) << c.title;
    }
}

TEST(FormBody, MultipartPartsDoNotDependOnHowTheBodyIsCut)
{
    const std::string content = "multipart/form-data; boundary=XyZ";
    ExpectSameHoweverCut({
        {"a file and a field", content,
         "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a b.txt\"\r\n"
         "Content-Type: text/plain\r\n\r\nhello\r\n--Xy\r\n--XyZ\r\n"
         "Content-Disposition: form-data; name=\"note\"\r\n\r\nvalue\r\n--XyZ--\r\n",
         std::vector<Part>{{true, "a b.txt", "hello\r\n--Xy"}, {false, "note", "value"}}},
        // An empty file is all of its part: the data of the next part, of the same names,
        // is a file of its own.
        {"an empty file, then one of the same name", content,
         "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n\r\n\r\n"
         "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n\r\nsecond\r\n"
         "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n\r\n\r\n--XyZ--\r\n",
         std::vector<Part>{{true, "a.txt", ""}, {true, "a.txt", "second"}, {true, "a.txt", ""}}},
        {"parts without names, the middle one empty", "multipart/form-data\xbb boundar-data; boundary=XyZ",
         "2--XyZ\r\nboundary=ontent-Dit/plain\r\n\r\nh\x9e\x9e\x9e\x9e"
         "el|o\r\n--XyZ\r\nC+oZ\n1--XyZ\r\n!Content-Dit/plain\r\n\r\n\r\n--XyZ\r\n"
         "Confffffffffffffff\x01\x00\x00\x00=\"b\"\r\n\r\nval\ne\r\n--XyZ--\r\n"s,
         std::vector<Part>{{false, "", "h\x9e\x9e\x9e\x9e" "el|o"}, {false, "", ""}, {false, "", "val\ne"}}},
        {"data that begins like the boundary", content,
         "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n\r\n\r\n--XyZ\r\n"
         "Content-Disposition: foe=\"a.txt\"\r\n\r\n\r\n--Xy\"; filename=\"a.txt\"\r\n\r\nsecond\r\n--XyZ\r\n"
         "Content-Disposition: form-data; name=\"file\"; filenam\x9b\xc2\xdd\x96.txt\"\r\n\r\n\r\n--XyZ--\r\n",
         std::vector<Part>{{true, "a.txt", ""},
                           {false, "", "\r\n--Xy\"; filename=\"a.txt\"\r\n\r\nsecond"},
                           {false, "file", ""}}},
        {"no closing boundary", content,
         "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n\r\nhalf", std::nullopt},
    });
}

// The library reads a part's head as C strings: a NUL before the end of the file name loses
// the name, so the part is handed on at the end as a file whose name holds the NUL, which
// every receiver refuses. A NUL after the name leaves it readable.
TEST(FormBody, FileNamesTheLibraryCannotReadAreHandedOnWithTheirNul)
{
    const std::string content = "multipart/form-data; boundary=XyZ";
    ExpectSameHoweverCut({
        {"a NUL inside the file name", content,
         "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a\0b.txt\"\r\n\r\nhello\r\n"
         "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"c.txt\"\r\n\r\nc\r\n--XyZ--\r\n"s,
         std::vector<Part>{{false, "file", "hello"}, {true, "c.txt", "c"}, {true, "a\0b.txt"s, ""}}},
        {"a NUL before the file name, in a lower-case head", content,
         "--XyZ\r\ncontent-disposition: form-data; name=\"fi\0le\"; FILENAME=\"d.txt\"\r\n\r\nd\r\n--XyZ--\r\n"s,
         std::vector<Part>{{false, "", "d"}, {true, "d.txt", ""}}},
        {"a NUL after the file name", content,
         "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"e.txt\"; x=\"\0\"\r\n\r\ne\r\n"
         "--XyZ--\r\n"s,
         std::vector<Part>{{true, "e.txt", "e"}}},
        {"a NUL in the data", content,
         "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"f.txt\"\r\n\r\n\0\r\n\r\n\0\r\n"
         "--XyZ--\r\n"s,
         std::vector<Part>{{true, "f.txt", "\0\r\n\r\n\0"s}}},
    });
}

// File names are sought only in what the library reads as part heads: a head ends at its
// first empty line, whatever mix of CR and LF ends its lines; nested parts have a boundary of
// their own; what comes before the first boundary is no head. Data is never read as a head,
// and a head gives one part.
TEST(FormBody, UnreadableFileNamesAreSoughtOnlyInTheHeadsTheLibraryReads)
{
    const std::string content = "multipart/form-data; boundary=XyZ";
    ExpectSameHoweverCut({
        {"a head whose lines end in LF alone, its file name unquoted", content,
         "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=a\0b\n\nhello\r\n\r\nmore\r\n"
         "--XyZ--\r\n"s,
         std::vector<Part>{{false, "file", "hello\r\n\r\nmore"}, {true, "a\0b"s, ""}}},
        {"a head ended by CR LF LF", content,
         "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"c\0d\"\r\n\n"
         "x\r\nContent-Disposition: form-data; filename=\"e\0f\"\r\n\r\ny\r\n--XyZ--\r\n"s,
         std::vector<Part>{
             {false, "file", "x\r\nContent-Disposition: form-data; filename=\"e\0f\"\r\n\r\ny"s},
             {true, "c\0d"s, ""}}},
        {"the outer delimiter inside a nested part's data", content,
         "--XyZ\r\nContent-Disposition: form-data; name=\"files\"\r\n"
         "Content-Type: multipart/mixed; boundary=In\r\n\r\n"
         "--In\r\nContent-Disposition: file; filename=\"n.txt\"\r\n\r\n"
         "x\r\n--XyZ\r\nContent-Disposition: form-data; filename=\"g\0h\"\r\n\r\ny\r\n"
         "--In\r\nContent-Disposition: file; filename=\"i\0j\"\r\n\r\nz\r\n--In--\r\n--XyZ--\r\n"s,
         std::vector<Part>{
             {true, "n.txt", "x\r\n--XyZ\r\nContent-Disposition: form-data; filename=\"g\0h\"\r\n\r\ny"s},
             {false, "files", "z"},
             {true, "i\0j"s, ""}}},
        {"a head before the first boundary", content,
         "Content-Disposition: form-data; filename=\"k\0l\"\r\n\r\n--XyZ\r\n"
         "Content-Disposition: form-data; name=\"file\"; filename=\"m\0n\"\r\n\r\nm\r\n--XyZ--\r\n"s,
         std::vector<Part>{{false, "file", "m"}, {true, "m\0n"s, ""}}},
        {"a second disposition line after one whose file name the library read", content,
         "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"o.txt\"\r\n"
         "Content-Disposition: form-data; filename=\"p\0q\"\r\n\r\no\r\n--XyZ--\r\n"s,
         std::vector<Part>{{true, "o.txt", "o"}}},
    });
}

TEST(FormBody, UrlEncodedFieldsDoNotDependOnHowTheBodyIsCut)
{
    const std::string content = "application/x-www-form-urlencoded";
    ExpectSameHoweverCut({
        {"escapes and empty values", content, "a=&a=%41%e4%b8%ad+b&c=1",
         std::vector<Part>{{false, "a", ""}, {false, "a", "A\xe4\xb8\xad b"}, {false, "c", "1"}}},
        {"a login", content, "user=anna&Password=Secret+1%21",
         std::vector<Part>{{false, "user", "anna"}, {false, "Password", "Secret 1!"}}},
        // The library reads these differently depending on where the body was cut.
        {"a raw NUL", content,
         "user=a\xff\xff_`\x00\x00\x06 nn&Pwasasord=Secret+\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf"
         "\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf"
         "\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdfO\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf"
         "\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf"
         "\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf"
         "\xdf\xdf\xdf\xdf\xdf" "0%21"s,
         std::nullopt},
        {"a malformed escape", content,
         "t+\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x7f\xff\xff\xff\xffn&d=Secrn&d=crn&d='ecr\xff\xff\xff\xff"
         "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xef\xff\xff\xff\xff" "ann&d=St+\xff\xff\xff\xff\xff\xff\xff\xff"
         "\xff\xffn&d=Secrn&d=crn&d='ecr\xda\xda*%%%\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda"
         "\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xff\xff"
         "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xef\xff\xff\xff\xff" "ann&d=Secreu\xfft+\xff\xff\xff\xff"
         "\xff\xff\xff\xff" "c",
         std::nullopt},
        {"an escape cut short at the end", content, "user=anna&Password=100%", std::nullopt},
        {"an escape of one digit", content, "user=a%4&Password=x", std::nullopt},
    });
}

}  // namespace
