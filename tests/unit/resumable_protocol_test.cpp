// The pure parts of resumable uploads: what a client sends in headers and query, the records
// kept between runs, and the one name test that hides the server's temporaries.
#include "site/temporary_names.h"
#include "text/base64.h"
#include "upload/resumable_protocol.h"
#include "upload/resumable_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(ResumableProtocol, UploadNumbersAreDecimalDigitsUpToTheLargestSignedValue)
{
    // The limit is 2^63 - 1, so the next number is refused although 64 unsigned bits could hold
    // it. 18446744073709551616 is 2^64, which would wrap to 0 if overflow went unnoticed. Blanks
    // around the digits are dropped, but not between them. The last case gives its length because
    // a plain literal would end at the NUL.
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
        {"0", 0},
        {"  42 ", 42},
        {"9223372036854775807", 9223372036854775807ULL},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1 2", std::nullopt},
        {"0x10", std::nullopt},
        {"1e3", std::nullopt},
        {std::string("1\0", 2), std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ParseUploadNumber(text), expected) << "[" << text << "]";
    }
}

TEST(ResumableProtocol, Base64IsStrict)
{
    // Two characters carry 12 bits, of which one byte uses 8. "Zg" is 011001 100000: the byte
    // 01100110 is "f" and the four bits left are zero. "Zh" leaves 0001 and is refused. Padding
    // may be missing altogether, but when present it has to be complete.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"", ""},
        {"Zg==", "f"},
        {"Zg", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"5Lit5paHLnR4dA==", "中文.txt"},
        {"AA==", std::string(1, '\0')},
        {"Zh==", std::nullopt},    // bits an encoder writes as zero
        {"Zg=", std::nullopt},     // padding short of a multiple of four
        {"Zg===", std::nullopt},
        {"Z", std::nullopt},       // one character is no encoding
        {"Zm9v!", std::nullopt},
        {"Zm 9v", std::nullopt},
        {"Zm9v-_", std::nullopt},  // the URL alphabet is not this one
        {"=Zm9", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(DecodeBase64(text), expected) << "[" << text << "]";
    }
}

TEST(ResumableProtocol, MetadataPairsAreReadAndCheckedWhole)
{
    // Pairs are parted by commas, with a blank between key and encoded value. A key alone has an
    // empty value, and a blank after the comma is allowed.
    const std::optional<UploadMetadata> read = ParseUploadMetadata("filename ZC50eHQ=,is_confidential, relativePath YS9kLnR4dA==");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (UploadMetadata{{"filename", "d.txt"}, {"is_confidential", ""}, {"relativePath", "a/d.txt"}}));
    // relativePath wins over filename because it carries the folders as well. When it is empty the
    // filename is used, and with neither there is no name.
    EXPECT_EQ(ClientNameOf(*read), "a/d.txt");
    EXPECT_EQ(ClientNameOf(*ParseUploadMetadata("filename ZC50eHQ=,relativePath")), "d.txt");
    EXPECT_EQ(ClientNameOf(*ParseUploadMetadata("type dGV4dA==")), std::nullopt);
    // An empty header is sound and holds no pairs, unlike a malformed one, which gives no value.
    EXPECT_EQ(ParseUploadMetadata(""), UploadMetadata{});

    // One bad pair refuses the whole header: a key given twice, a value that isn't Base64, an
    // empty pair, a comma at the end, a control character in a key, or two blanks before the
    // value.
    for (const std::string bad : {"filename ZC50eHQ=,filename ZA==", "filename !!", ",", "filename ZA==,",
                                  "fi\x01le ZA==", "filename  ZA=="}) {
        EXPECT_EQ(ParseUploadMetadata(bad), std::nullopt) << "[" << bad << "]";
    }
}

TEST(ResumableProtocol, UploadQueryAndIds)
{
    const std::string id = "0123456789abcdef0123456789abcdef";
    EXPECT_EQ(UploadQueryValue("/a/?upload=" + id), id);
    // The first of several upload fields counts.
    EXPECT_EQ(UploadQueryValue("/a?x=1&upload=abc&upload=def"), "abc");
    // A field without a value gives empty text, while a query without the field gives none, so a
    // caller can tell the two apart.
    EXPECT_EQ(UploadQueryValue("/a?upload"), "");
    EXPECT_EQ(UploadQueryValue("/a?upload="), "");
    EXPECT_EQ(UploadQueryValue("/a?uploads=1"), std::nullopt);
    EXPECT_EQ(UploadQueryValue("/a?x=upload"), std::nullopt);
    EXPECT_EQ(UploadQueryValue("/upload"), std::nullopt);

    EXPECT_TRUE(IsUploadId(id));
    // An id is exactly 32 hexadecimal digits in lower case. The bad ones are empty, in upper case,
    // one digit short, one too long, and one ending in "g".
    for (const std::string bad : {"", "0123456789ABCDEF0123456789ABCDEF", "0123456789abcdef0123456789abcde",
                                  "0123456789abcdef0123456789abcdef0", "0123456789abcdef0123456789abcdeg"}) {
        EXPECT_FALSE(IsUploadId(bad)) << bad;
    }
}

TEST(ResumableProtocol, OffsetStreamTypeAloneOpensABody)
{
    EXPECT_TRUE(IsOffsetStream("application/offset+octet-stream"));
    // Media types compare without regard to case, and parameters after the semicolon don't matter.
    EXPECT_TRUE(IsOffsetStream("Application/Offset+Octet-Stream; x=1"));
    EXPECT_FALSE(IsOffsetStream(std::nullopt));
    EXPECT_FALSE(IsOffsetStream("application/octet-stream"));
    EXPECT_FALSE(IsOffsetStream("application/offset+octet-streams"));
}

// A sound record for the tests to write, read back or spoil in one place. The share holds "%" and
// a line break, the two characters that need escaping in a format of one field per line. Two made
// folders is the most this name allows, as it has two levels, "trip" and "day 1".
UploadRecord SampleRecord()
{
    UploadRecord record;
    record.id = "0123456789abcdef0123456789abcdef";
    record.share = "/srv/a%b\nshare";
    record.folder = "/photos/2024";
    record.name = "trip/day 1/中文.mp4";
    record.partial = RandomPartialName();
    record.length = 123456789;
    record.created = 1766000000;
    record.client = "::1";
    record.madeFolders = 2;
    return record;
}

TEST(ResumableRecord, TextReadsBackAsTheSameRecord)
{
    const UploadRecord record = SampleRecord();
    const std::string text = RecordText(record);
    // The line break has to be written as "%0A", or the rest of the path would start a line of its
    // own; "%" becomes "%25" so that it isn't taken for an escape.
    EXPECT_EQ(text.find("\nshare=/srv/a%25b%0Ashare\n") != std::string::npos, true) << text;
    const std::optional<UploadRecord> read = ParseRecord(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id, record.id);
    EXPECT_EQ(read->share, record.share);
    EXPECT_EQ(read->folder, record.folder);
    EXPECT_EQ(read->name, record.name);
    EXPECT_EQ(read->partial, record.partial);
    EXPECT_EQ(read->length, record.length);
    EXPECT_EQ(read->created, record.created);
    EXPECT_EQ(read->client, record.client);
    EXPECT_EQ(read->madeFolders, record.madeFolders);
}

TEST(ResumableRecord, AnUnsoundRecordIsNone)
{
    // Alters one field of a sound record and writes it out, so a refusal can only be due to that
    // field.
    const auto changed = [](auto change) {
        UploadRecord record = SampleRecord();
        change(record);
        return RecordText(record);
    };
    const std::string whole = RecordText(SampleRecord());
    // Dropping just the final line break already counts as cut short, so a record whose writing
    // stopped early isn't taken for whole. Three made folders are one more than the two levels in
    // the name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"cut short", whole.substr(0, whole.size() - 1)},
        {"another format", "velmora resumable upload 2" + whole.substr(whole.find('\n'))},
        {"a field twice", whole + "client=x\n"},
        {"a bad escape", whole.substr(0, whole.size() - 1) + "%G\n"},
        {"a bad id", changed([](UploadRecord& r) { r.id = "../../etc"; })},
        {"a partial of another form", changed([](UploadRecord& r) { r.partial = "photo.jpg"; })},
        {"a refused name", changed([](UploadRecord& r) { r.name = "../x"; })},
        {"a folder above the share", changed([](UploadRecord& r) { r.folder = "/a/../.."; })},
        {"a relative folder", changed([](UploadRecord& r) { r.folder = "a"; })},
        {"more made folders than the name has", changed([](UploadRecord& r) { r.madeFolders = 3; })},
        {"no share", changed([](UploadRecord& r) { r.share.clear(); })},
    };
    for (const auto& [what, text] : cases) {
        EXPECT_EQ(ParseRecord(text), std::nullopt) << what;
    }
}

TEST(TemporaryNames, OneTestHidesEveryForm)
{
    const std::string upload = RandomTempName();
    const std::string partial = RandomPartialName();
    EXPECT_NE(upload, RandomTempName());
    EXPECT_TRUE(IsTempName(upload));
    EXPECT_FALSE(IsTempName(partial));
    EXPECT_TRUE(IsPartialName(partial));
    EXPECT_TRUE(IsTemporaryName(upload));
    EXPECT_TRUE(IsTemporaryName(partial));
    // Near misses stay visible: too few digits, digits in upper case, no leading dot, and ordinary
    // names that merely look alike.
    for (const std::string other : {".velmora-upload-0123456789abcdef.partial", ".velmora-resumable-0123.partial",
                                    ".velmora-resumable-0123456789ABCDEF.partial", "velmora-upload-0123456789abcdef.part",
                                    ".hidden", "report.part"}) {
        EXPECT_FALSE(IsTemporaryName(other)) << other;
    }
    // A whole segment of the path has to be a temporary name, with either slash parting segments.
    // In "/a/b" followed by the name, the extra "b" makes it an ordinary file.
    EXPECT_TRUE(NamesTemporary("/a/" + partial));
    EXPECT_TRUE(NamesTemporary("/" + upload + "/x"));
    EXPECT_TRUE(NamesTemporary("/a\\" + partial));
    EXPECT_FALSE(NamesTemporary("/a/b" + partial));
    EXPECT_FALSE(NamesTemporary(""));
}

}  // namespace
