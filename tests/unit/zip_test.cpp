// The zip of a folder without a server: each record as long as planned, zip64 exactly where a
// value does not fit, a small archive read back by following its own offsets, the archive's
// name and its Content-Disposition, and the query that asks for it.
#include "http/content_disposition.h"
#include "http/request_query.h"
#include "serving/zip_plan.h"
#include "serving/zip_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace {

// Four of these are 0x100000000, one more than a 32-bit field can hold.
constexpr std::uint64_t kGiB = 1ULL << 30;

// Zip numbers are little-endian. The casts to unsigned char keep a byte of 0x80 or more from being
// sign-extended over the higher bits, and at() throws on an offset outside the record instead of
// reading past it.
std::uint64_t Read16(const std::string& bytes, std::uint64_t at)
{
    return static_cast<unsigned char>(bytes.at(at)) | static_cast<std::uint64_t>(static_cast<unsigned char>(bytes.at(at + 1))) << 8;
}

std::uint64_t Read32(const std::string& bytes, std::uint64_t at)
{
    // The shift binds tighter than "|", so the second half moves up before the two are joined.
    return Read16(bytes, at) | Read16(bytes, at + 2) << 16;
}

std::uint64_t Read64(const std::string& bytes, std::uint64_t at)
{
    return Read32(bytes, at) | Read32(bytes, at + 4) << 32;
}

// Time and checksum are fixed, so record lengths vary with the name, size and offset alone. The
// checksum does not belong to any data; tests compare it just as a stored value.
ZipMember File(std::string name, std::uint64_t size, std::uint64_t offset = 0)
{
    ZipMember member;
    member.name = std::move(name);
    member.size = size;
    member.offset = offset;
    member.modified = 1714566896;  // 2024-05-01 12:34:56 UTC
    // The high half 0x58A1 holds year 44 after 1980, month 5 and day 1; the low half 0x645C holds
    // hour 12, minute 34 and 28 units of two seconds.
    member.dosDateTime = 0x58A1645C;
    member.crc = 0x12345678;
    return member;
}

// The caller supplies the trailing "/" of the name. A folder has no data, hence size and checksum
// 0.
ZipMember Folder(std::string name)
{
    ZipMember member = File(std::move(name), 0);
    member.folder = true;
    member.crc = 0;
    return member;
}

TEST(ZipDateTime, PacksTheLocalCalendarAndClampsToTheYearsAZipHolds)
{
    struct Case {
        LocalTime time;
        std::uint32_t expected;
    };
    // Years before 1980 become the first moment a zip can hold, 0x00210000, and years after 2107
    // the last, 0xFF9FBF7D, with the whole date and time replaced, not just the year. Second 60 is
    // stored as 29 units, which reads back as 58.
    const Case cases[] = {
        {{1980, 1, 1, 0, 0, 0, 0}, 0x00210000},
        {{2024, 5, 1, 12, 34, 56, 0}, 0x58A1645C},
        {{2024, 5, 1, 12, 34, 57, 0}, 0x58A1645C},  // even seconds only
        {{2107, 12, 31, 23, 59, 58, 0}, 0xFF9FBF7D},
        {{1979, 12, 31, 23, 59, 59, 0}, 0x00210000},
        {{1970, 1, 1, 0, 0, 0, 0}, 0x00210000},
        {{2200, 6, 1, 0, 0, 0, 0}, 0xFF9FBF7D},
        {{2000, 2, 29, 23, 59, 60, 0}, 0x285DBF7D},  // a leap second stays within the minute
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZipDateTime(c.time), c.expected) << c.time.year << "-" << c.time.month << "-" << c.time.day;
    }
}

// Each record is as long as its size function says, so that the length announced before the
// first byte is the length sent; zip64 fields appear exactly at the limits.
TEST(ZipRecords, AreAsLongAsPlannedAndUseZip64OnlyWhereAValueDoesNotFit)
{
    // A zip64 field costs 4 bytes plus 8 for each value in it: both sizes make 20, an offset alone
    // 12, all three 28. The local header has no offset to store, so a small file beyond 4 GiB
    // keeps its plain length there. A descriptor is 16 bytes, or 24 when its two sizes take 8
    // bytes each.
    struct Case {
        const char* what;
        ZipMember member;
        std::uint64_t local;
        std::uint64_t descriptor;
        std::uint64_t central;
    };
    // Fixed parts: local 30, central 46; the name; the timestamp field 9.
    const Case cases[] = {
        {"a folder", Folder("photos/"), 30 + 7 + 9, 0, 46 + 7 + 9},
        {"an empty file", File("a", 0), 30 + 1 + 9, 16, 46 + 1 + 9},
        {"a file just under 4 GiB", File("big", 0xFFFFFFFE), 30 + 3 + 9, 16, 46 + 3 + 9},
        {"a file of 4 GiB - 1", File("big", 0xFFFFFFFF), 30 + 3 + 9 + 20, 24, 46 + 3 + 9 + 20},
        {"a file of 5 GiB", File("big", 5 * kGiB), 30 + 3 + 9 + 20, 24, 46 + 3 + 9 + 20},
        {"a small file beyond 4 GiB", File("late", 10, 5 * kGiB), 30 + 4 + 9, 16, 46 + 4 + 9 + 12},
        {"a large file beyond 4 GiB", File("late", 5 * kGiB, 5 * kGiB), 30 + 4 + 9 + 20, 24, 46 + 4 + 9 + 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LocalHeaderSize(c.member), c.local);
        EXPECT_EQ(DescriptorSize(c.member), c.descriptor);
        EXPECT_EQ(CentralHeaderSize(c.member), c.central);
        // The Append functions add to the string they get, so an empty one makes its final size
        // the record's length.
        std::string local;
        AppendLocalHeader(local, c.member);
        EXPECT_EQ(local.size(), c.local);
        std::string descriptor;
        AppendDescriptor(descriptor, c.member);
        EXPECT_EQ(descriptor.size(), c.descriptor);
        std::string central;
        AppendCentralHeader(central, c.member);
        ASSERT_EQ(central.size(), c.central);
        // Version needed: 4.5 wherever a zip64 field is; 2.0 otherwise.
        const bool zip64 = c.member.size >= 0xFFFFFFFF || c.member.offset >= 0xFFFFFFFF;
        // A large offset raises the version in the local header too, although that header then
        // carries no zip64 field itself.
        EXPECT_EQ(Read16(local, 4), zip64 ? 45u : 20u);
        EXPECT_EQ(Read16(central, 6), zip64 ? 45u : 20u);
        // UTF-8 names always; a descriptor after every file.
        EXPECT_EQ(Read16(local, 6), c.member.folder ? 0x0800u : 0x0808u);
        // 0xFFFFFFFF in a 32-bit field tells a reader to look in the zip64 field. A value of
        // exactly 0xFFFFFFFF must therefore go there as well, though it would fit.
        EXPECT_EQ(Read32(central, 20), c.member.size >= 0xFFFFFFFF ? 0xFFFFFFFFu : c.member.size);
        EXPECT_EQ(Read32(central, 42), c.member.offset >= 0xFFFFFFFF ? 0xFFFFFFFFu : c.member.offset);
    }
}

TEST(ZipRecords, TheCentralZip64FieldHoldsTheSizesThenTheOffset)
{
    const ZipMember member = File("x", 5 * kGiB + 7, 6 * kGiB + 3);
    std::string central;
    AppendCentralHeader(central, member);
    // That is byte 56: the fixed part, the one-letter name and the timestamp field.
    const std::uint64_t extra = 46 + 1 + 9;  // after the name and the timestamp field
    EXPECT_EQ(Read16(central, extra), 0x0001u);
    // The length counts the three 8-byte values but not the 4 bytes of tag and length before them.
    EXPECT_EQ(Read16(central, extra + 2), 24u);
    // The two sizes are equal because members are stored without compression.
    EXPECT_EQ(Read64(central, extra + 4), member.size);
    EXPECT_EQ(Read64(central, extra + 12), member.size);
    EXPECT_EQ(Read64(central, extra + 20), member.offset);
    std::string descriptor;
    AppendDescriptor(descriptor, member);
    EXPECT_EQ(Read32(descriptor, 0), 0x08074b50u);
    EXPECT_EQ(Read32(descriptor, 4), member.crc);
    // The sizes follow a 4-byte signature and a 4-byte checksum, and end the descriptor at byte
    // 24.
    EXPECT_EQ(Read64(descriptor, 8), member.size);
    EXPECT_EQ(Read64(descriptor, 16), member.size);
}

TEST(ZipRecords, TheEndTakesZip64FromTheMemberCountOrTheDirectorysPlace)
{
    struct Case {
        std::uint64_t members;
        std::uint64_t centralOffset;
        std::uint64_t centralSize;
        bool zip64;
    };
    // The pairs sit on both sides of each limit: 65534 members still fit and 65535 do not, as that
    // is the marker value; the same holds for offsets 0xFFFFFFFE and 0xFFFFFFFF.
    const Case cases[] = {
        {0, 0, 0, false},
        {65534, 100, 5000000, false},
        {65535, 100, 5000000, true},
        {70000, 100, 5000000, true},
        {3, 0xFFFFFFFE, 100, false},
        {3, 0xFFFFFFFF, 100, true},
        {3, 5 * kGiB, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.members) + " members at " + std::to_string(c.centralOffset));
        std::string end;
        AppendCentralEnd(end, c.members, c.centralOffset, c.centralSize);
        ASSERT_EQ(end.size(), CentralEndSize(c.members, c.centralOffset, c.centralSize));
        // With zip64, a 56-byte end record and a 20-byte locator come before the plain 22-byte
        // end.
        ASSERT_EQ(end.size(), c.zip64 ? 22u + 56 + 20 : 22u);
        // The plain end is last, so it starts at byte 0 without zip64 and at byte 76 with it.
        const std::uint64_t plain = end.size() - 22;
        EXPECT_EQ(Read32(end, plain), 0x06054b50u);
        EXPECT_EQ(Read16(end, plain + 10), c.members >= 0xFFFF ? 0xFFFFu : c.members);
        EXPECT_EQ(Read32(end, plain + 16), c.centralOffset >= 0xFFFFFFFF ? 0xFFFFFFFFu : c.centralOffset);
        if (c.zip64) {
            EXPECT_EQ(Read32(end, 0), 0x06064b50u);
            // The record's length leaves out its signature and the length field itself: 56 - 12 =
            // 44.
            EXPECT_EQ(Read64(end, 4), 44u);
            EXPECT_EQ(Read64(end, 32), c.members);
            EXPECT_EQ(Read64(end, 40), c.centralSize);
            EXPECT_EQ(Read64(end, 48), c.centralOffset);
            // The locator names where the zip64 end record begins: right after the directory.
            EXPECT_EQ(Read32(end, 56), 0x07064b50u);
            // The locator starts at byte 56 and its offset field 8 bytes later. The offset counts
            // from the start of the archive, not of this string.
            EXPECT_EQ(Read64(end, 64), c.centralOffset + c.centralSize);
        }
    }
}

// A whole small archive, assembled as the server sends it and read back through its own
// offsets: end record, central headers, local headers, data and descriptors.
TEST(PlanZip, AnArchiveAssembledFromThePlanIsAsLongAsPlannedAndItsOffsetsHold)
{
    const std::vector<std::pair<ZipMember, std::string>> parts = {
        {Folder("empty/"), ""},
        {File("a b.txt", 5), "hello"},
        {File("\xE4\xB8\xAD\xE6\x96\x87/\xF0\x9F\x98\x80.bin", 0), ""},
        {File("z", 3), "xyz"},
    };
    std::deque<ZipMember> members;
    for (const auto& [member, data] : parts) {
        members.push_back(member);
    }
    // The members go in with offset 0; the plan returns them in the same order with their offsets
    // filled in, which lets the loop below pair them with parts by index.
    const ZipPlan plan = PlanZip(members);
    std::string archive;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Checked before anything is appended: the archive's length so far is where this member
        // must begin.
        ASSERT_EQ(plan.members[i].offset, archive.size()) << i;
        AppendLocalHeader(archive, plan.members[i]);
        archive += parts[i].second;
        // Called for the folder too, where it adds nothing.
        AppendDescriptor(archive, plan.members[i]);
    }
    // The members take 45, 67, 70 and 59 bytes, so the directory starts at 241.
    ASSERT_EQ(plan.centralOffset, archive.size());
    for (const ZipMember& member : plan.members) {
        AppendCentralHeader(archive, member);
    }
    ASSERT_EQ(plan.centralSize, archive.size() - plan.centralOffset);
    AppendCentralEnd(archive, plan.members.size(), plan.centralOffset, plan.centralSize);
    // 241 bytes of members, 249 of directory and 22 of end record make 512.
    ASSERT_EQ(plan.length, archive.size());

    // The plain end has a fixed length here, since the archive is too small for zip64 and carries
    // no comment.
    const std::uint64_t end = archive.size() - 22;
    ASSERT_EQ(Read32(archive, end), 0x06054b50u);
    ASSERT_EQ(Read16(archive, end + 10), parts.size());
    std::uint64_t central = Read32(archive, end + 16);
    ASSERT_EQ(central, plan.centralOffset);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(parts[i].first.name);
        ASSERT_EQ(Read32(archive, central), 0x02014b50u);
        const std::uint64_t nameLength = Read16(archive, central + 28);
        const std::string name = archive.substr(central + 46, nameLength);
        EXPECT_EQ(name, parts[i].first.name);
        EXPECT_EQ(Read32(archive, central + 24), parts[i].second.size());
        const std::uint64_t local = Read32(archive, central + 42);
        ASSERT_EQ(Read32(archive, local), 0x04034b50u);
        EXPECT_EQ(archive.substr(local + 30, Read16(archive, local + 26)), name);
        // The data is found through the local header's own name and extra lengths, because its
        // extra part may differ from the one in the central header.
        const std::uint64_t data = local + 30 + Read16(archive, local + 26) + Read16(archive, local + 28);
        EXPECT_EQ(archive.substr(data, parts[i].second.size()), parts[i].second);
        if (!parts[i].first.folder) {
            EXPECT_EQ(Read32(archive, data + parts[i].second.size()), 0x08074b50u);
        }
        // The next central header follows the name, the extra part and the comment, whose lengths
        // stand at 28, 30 and 32.
        central += 46 + nameLength + Read16(archive, central + 30) + Read16(archive, central + 32);
    }
    // The walk must end exactly where the directory does; a wrong length in any header would show
    // here.
    EXPECT_EQ(central, plan.centralOffset + plan.centralSize);
}

TEST(PlanZip, AFileOf5GiBMovesEveryLaterMemberBeyondTheZip64Limit)
{
    const ZipPlan plan = PlanZip({File("big", 5 * kGiB), File("after", 1)});
    // The second member begins after a 62-byte local header with zip64 sizes, the data and a
    // 24-byte descriptor.
    EXPECT_EQ(plan.members[1].offset, 30 + 3 + 9 + 20 + 5 * kGiB + 24);
    // The first entry needs its sizes in zip64 form, the second just its offset: 78 + 72 = 150
    // bytes.
    EXPECT_EQ(plan.centralSize, (46 + 3 + 9 + 20) + (46 + 5 + 9 + 12));
    EXPECT_EQ(plan.length, plan.centralOffset + plan.centralSize + 22 + 56 + 20);
}

TEST(ZipFileName, IsTheFoldersOwnNameOrShareForARoot)
{
    struct Case {
        const char* serveFolder;
        const char* requestPath;
        const char* expected;
    };
    // The last segment of the request path gives the name, and with no segment there the serve
    // folder does. A root or a bare drive has no name of its own and becomes "share". A colon
    // inside a requested name is kept.
    const Case cases[] = {
        {"/srv/Music", "", "Music.zip"},
        {"/srv/Music", "/", "Music.zip"},
        {"/srv/Music", "/Live Sets", "Live Sets.zip"},
        {"/srv/Music", "/Live Sets/", "Live Sets.zip"},
        {"/srv/Music", "/a/\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87.zip"},
        {"/srv/Music", "/a:b", "a:b.zip"},
        {"/", "", "share.zip"},
        {"/", "/etc", "etc.zip"},
        {"C:\\Users\\anna\\Music", "", "Music.zip"},
        {"D:\\", "", "share.zip"},
        {"D:", "", "share.zip"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZipFileName(c.serveFolder, c.requestPath), c.expected) << c.serveFolder << " " << c.requestPath;
    }
}

TEST(FitsZipName, TakesUtf8NamesWithoutBackslashesThatFitTheRecord)
{
    EXPECT_TRUE(FitsZipName("a/b c#%&'\".txt"));
    EXPECT_TRUE(FitsZipName("\xE4\xB8\xAD/\xF0\x9F\x98\x80"));
    // The name's length is a 16-bit field, so 0xFFFF bytes is the longest that fits.
    EXPECT_TRUE(FitsZipName(std::string(0xFFFF, 'a')));
    EXPECT_FALSE(FitsZipName(std::string(0x10000, 'a')));
    EXPECT_FALSE(FitsZipName("\xFF.txt"));
    EXPECT_FALSE(FitsZipName("a/\xC0\xAF"));  // an overlong "/"
    EXPECT_FALSE(FitsZipName("back\\slash"));
}

TEST(AttachmentDisposition, GivesAnAsciiNameAndTheUtf8Name)
{
    EXPECT_EQ(AttachmentDisposition("Music.zip"), "attachment; filename=\"Music.zip\"; filename*=UTF-8''Music.zip");
    // In the plain name each quote, backslash and percent sign becomes "_", while the UTF-8 form
    // keeps them percent-encoded.
    EXPECT_EQ(AttachmentDisposition("a \"b\"\\%.zip"),
              "attachment; filename=\"a _b___.zip\"; filename*=UTF-8''a%20%22b%22%5C%25.zip");
    // The replacement works byte by byte, so one three-byte letter gives three underscores.
    EXPECT_EQ(AttachmentDisposition("\xE4\xB8\xAD.zip"), "attachment; filename=\"___.zip\"; filename*=UTF-8''%E4%B8%AD.zip");
    // Neither form lets the CR or LF through, as either would break the header line.
    EXPECT_EQ(AttachmentDisposition("new\r\nline.zip"),
              "attachment; filename=\"new__line.zip\"; filename*=UTF-8''new%0D%0Aline.zip");
}

TEST(HasQueryParameter, FindsTheNameAmongTheParameters)
{
    struct Case {
        const char* target;
        bool expected;
    };
    // The name must match whole and in the same case, ending at "=", "&" or the end. "zip" as a
    // value or in the path does not count, and empty parameters are skipped.
    const Case cases[] = {
        {"/a?zip", true},        {"/a?zip=1", true},   {"/a?x=1&zip", true}, {"/a?&zip", true},
        {"/?zip", true},         {"/a", false},        {"/a?", false},       {"/a?zipx", false},
        {"/a?x=zip", false},     {"/a?ZIP", false},    {"/zip", false},      {"/a?q=zip&", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasQueryParameter(c.target, "zip"), c.expected) << c.target;
    }
}

}  // namespace
