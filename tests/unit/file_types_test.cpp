/*
 * Pins down two decisions about a file to be sent: the content type its name gives, and which
 * bytes a Range header asks for. Both tests are tables run through a function whose result depends
 * here only on the arguments, so rows are independent and their order does not matter. The range
 * table sorts each header into one of four outcomes: no range, a single range, several ranges, or
 * a range the file cannot satisfy. Only the single outcome carries offsets, and both of its ends
 * are inclusive.
 */
#include "http/byte_range.h"
#include "serving/mime_types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// Exact comparison: a charset parameter appended to any type fails the table too.
TEST(MimeTypeOf, ChoosesTheTypeByTheLastExtensionWithoutCase)
{
    struct Case {
        std::string name;
        std::string type;
    };
    // An extension outside the known set falls back to application/octet-stream, even where a
    // relative is known: "page.html" is text/html but "page.htm" is not. The last extension alone
    // decides, so "notes.txt.bak" falls back although ".txt" stands before it.
    const std::vector<Case> cases = {
        {"notes.txt", "text/plain"},
        {"page.html", "text/html"},
        {"page.htm", "application/octet-stream"},
        {"Report.PDF", "application/pdf"},
        {"photo.JPEG", "image/jpeg"},
        {"photo.jpg", "image/jpeg"},
        {"icon.Png", "image/png"},
        {"letter.doc", "application/msword"},
        {"letter.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"sheet.xls", "application/vnd.ms-excel"},
        {"sheet.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"slides.ppt", "application/vnd.ms-powerpoint"},
        {"slides.pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"song.mp3", "audio/mpeg"},
        {"sound.WAV", "audio/x-wav"},
        {"clip.avi", "video/x-msvideo"},
        {"clip.mp4", "video/mp4"},
        {"clip.webm", "video/webm"},
        {"README", "application/octet-stream"},
        {"archive.tar.gz", "application/octet-stream"},
        {"movie.mkv", "application/octet-stream"},
        {"anim.gif", "application/octet-stream"},
        {"notes.txt.bak", "application/octet-stream"},
        {"backup.tar.txt", "text/plain"},
        {"trailing.", "application/octet-stream"},
        {".txt", "text/plain"},
        {"", "application/octet-stream"},
        // A path: only the name counts, a dot in a folder name gives no extension.
        {"/srv/share/Photos/May.jpg", "image/jpeg"},
        {"/srv/share.txt/README", "application/octet-stream"},
        {"/srv/share.txt/", "application/octet-stream"},
        // Non-ASCII letters are not folded: the Turkish dotted capital I is not an "i".
        {"song.MP\xc4\xb0", "application/octet-stream"},
        {"name.t\xc3\xa9xt", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        // The label before the name keeps a failure readable for the row whose name is empty.
        EXPECT_EQ(MimeTypeOf(c.name), c.type) << "name: " << c.name;
    }
}

using Kind = RangeRequest::Kind;

TEST(ParseRange, TableOfHeaderValues)
{
    // The header is optional so that a missing one and an empty one are separate rows; both must
    // lead to the whole file.
    struct Case {
        std::optional<std::string> header;
        std::uint64_t size;
        RangeRequest expected;
    };
    // This is 5368709120, above the 32-bit limit of 4294967296, so an offset cut to 32 bits would
    // show as a wrong number. The ULL suffix matters: 5 << 30 does not fit in a 32-bit int.
    constexpr std::uint64_t kFiveGiB = 5ULL << 30;
    // These three outcomes carry no offsets, so both ends are expected to be zero.
    const RangeRequest whole{Kind::None, 0, 0};
    const RangeRequest multiple{Kind::Multiple, 0, 0};
    const RangeRequest unsatisfiable{Kind::Unsatisfiable, 0, 0};
    // With size 100, "bytes=-30" means the last 30 bytes: 100 - 30 = 70, so 70 to 99. A suffix
    // longer than the file starts at 0, and an end past the file is cut to 99. A start at or past
    // the size is unsatisfiable, as is "-0" or any range here on an empty file. Syntax comes
    // first: one reversed range, as in "0-1,9-5", discards the whole header. Several valid ranges
    // count as multiple even when they are equal or all lie past the end.
    const std::vector<Case> cases = {
        // No header, or nothing this server understands: the whole file.
        {std::nullopt, 100, whole},
        {"", 100, whole},
        {"bytes", 100, whole},
        {"bytes=", 100, whole},
        {"bytes=-", 100, whole},
        {"bytes=abc", 100, whole},
        {"bytes=5", 100, whole},
        {"bytes=a-5", 100, whole},
        {"bytes=5-a", 100, whole},
        {"bytes=+5-9", 100, whole},
        {"bytes=-+5", 100, whole},
        {"bytes=0x10-20", 100, whole},
        {"bytes=1-2-3", 100, whole},
        {"bytes=9-5", 100, whole},
        {"bytes=0-1,9-5", 100, whole},
        {"items=0-5", 100, whole},
        {"bytesx=0-5", 100, whole},
        {"bytes:0-5", 100, whole},
        {",", 100, whole},
        {"bytes=,", 100, whole},
        // Numbers beyond 64 bits are a syntax error, never a wrapped value.
        {"bytes=18446744073709551616-", 100, whole},
        {"bytes=0-18446744073709551616", 100, whole},
        {"bytes=-99999999999999999999999", 100, whole},
        // One range.
        {"bytes=0-0", 100, {Kind::Single, 0, 0}},
        {"bytes=10-19", 100, {Kind::Single, 10, 19}},
        {"bytes=0-99", 100, {Kind::Single, 0, 99}},
        {"bytes=90-200", 100, {Kind::Single, 90, 99}},
        {"bytes=0-18446744073709551615", 100, {Kind::Single, 0, 99}},
        {"bytes=99-", 100, {Kind::Single, 99, 99}},
        {"bytes=50-", 100, {Kind::Single, 50, 99}},
        {"bytes=-1", 100, {Kind::Single, 99, 99}},
        {"bytes=-30", 100, {Kind::Single, 70, 99}},
        {"bytes=-100", 100, {Kind::Single, 0, 99}},
        {"bytes=-500", 100, {Kind::Single, 0, 99}},
        {"bytes=-18446744073709551615", 100, {Kind::Single, 0, 99}},
        // Unit without case, blanks around the tokens, empty list elements.
        {"Bytes=1-2", 100, {Kind::Single, 1, 2}},
        {"BYTES=1-2", 100, {Kind::Single, 1, 2}},
        {"  bytes = 1 - 2  ", 100, {Kind::Single, 1, 2}},
        {"bytes=\t3-4\t", 100, {Kind::Single, 3, 4}},
        {"bytes=1-2,", 100, {Kind::Single, 1, 2}},
        {"bytes=, ,1-2", 100, {Kind::Single, 1, 2}},
        // Beyond 4 GiB: 64-bit offsets throughout.
        {"bytes=5368709000-", kFiveGiB, {Kind::Single, 5368709000, kFiveGiB - 1}},
        {"bytes=-1", kFiveGiB, {Kind::Single, kFiveGiB - 1, kFiveGiB - 1}},
        {"bytes=4294967296-4294967305", kFiveGiB, {Kind::Single, 4294967296, 4294967305}},
        // Unsatisfiable.
        {"bytes=100-", 100, unsatisfiable},
        {"bytes=100-200", 100, unsatisfiable},
        {"bytes=18446744073709551615-", 100, unsatisfiable},
        {"bytes=-0", 100, unsatisfiable},
        {"bytes=0-", 0, unsatisfiable},
        {"bytes=0-0", 0, unsatisfiable},
        {"bytes=-5", 0, unsatisfiable},
        // More than one range: the whole file.
        {"bytes=0-1,5-6", 100, multiple},
        {"bytes=0-1, -5", 100, multiple},
        {"bytes=0-1,0-1", 100, multiple},
        {"bytes=200-300,400-500", 100, multiple},
    };
    for (const auto& c : cases) {
        const RangeRequest got = ParseRange(c.header, c.size);
        // The message spells out the fields, with the kind as its number, and "(none)" tells a
        // missing header from an empty one.
        EXPECT_EQ(got, c.expected) << "header: " << c.header.value_or("(none)") << ", size " << c.size
                                   << ": got kind " << static_cast<int>(got.kind) << " " << got.first << "-"
                                   << got.last;
    }
}

}  // namespace
