#include "pages/entry_format.h"
#include "test_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(TypeNameOf, NamesKnownExtensionsWithoutCaseAndShowsOthersAsWritten)
{
    struct Case {
        std::string name;
        std::string type;
    };
    const std::vector<Case> cases = {
        {"report.pdf", "PDF"},
        {"letter.DOC", "Word"},
        {"letter.docx", "Word"},
        {"sheet.xls", "Excel"},
        {"sheet.XLSX", "Excel"},
        {"slides.ppt", "PowerPoint"},
        {"slides.pptx", "PowerPoint"},
        {"notes.TXT", "text/plain"},
        {"page.html", "text/html"},
        {"photo.jpg", "image/jpeg"},
        {"photo.JPEG", "image/jpeg"},
        {"icon.png", "image/png"},
        {"anim.gif", "image/gif"},
        {"scan.bmp", "image/bmp"},
        {"favicon.ico", "image/x-icon"},
        {"song.mp3", "audio/mpeg"},
        {"sound.wav", "audio/x-wav"},
        {"clip.avi", "video/x-msvideo"},
        {"film.mkv", "video/x-matroska"},
        {"clip.mp4", "video/mp4"},
        {"clip.webm", "video/webm"},
        {"bundle.zip", "zip"},
        {"bundle.rar", "RAR"},
        {"print.ps", "postscript"},
        {"table.csv", "text/csv"},
        {"app.js", "javascript"},
        {"data.xml", "xml"},
        {"book.epub", "epub+zip"},
        {"plan.dwg", "image/vnd.dwg"},
        {"part.stl", "sla/3D CAD Model"},
        {"mesh.obj", "x-tgif/3D Model"},
        {"setup.exe", "EXE"},
        // Unknown extensions keep the letter case of the name, without the dot.
        {"archive.TAR.GZ", "GZ"},
        {"Notes.MD", "MD"},
        {"page.htm", "htm"},
        {"notes.txt.Bak", "Bak"},
        {"<b>.a&b", "a&b"},
        // Only the last dot counts, and only in the name itself.
        {"backup.tar.txt", "text/plain"},
        {".pdf", "PDF"},
        {"README", ""},
        {"trailing.", ""},
        {"", ""},
        {"/srv/share/Photos/May.jpg", "image/jpeg"},
        {"/srv/share.txt/README", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TypeNameOf(c.name), c.type) << c.name;
    }
}

TEST(SizeInMegabytes, RoundsToOneDecimalWithTiesToEvenAndNeverShowsZero)
{
    struct Case {
        std::uint64_t bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0, "0.1"},
        {1, "0.1"},
        {104857, "0.1"},
        {157287, "0.2"},
        {209715, "0.2"},
        {262144, "0.2"},   // 0.25: the tie goes to the even neighbour
        {786432, "0.8"},   // 0.75: the tie goes to the even neighbour
        {1048576, "1"},
        {1153433, "1.1"},
        {1572864, "1.5"},
        {2359296, "2.2"},  // 2.25
        {1073741824, "1024"},
        {5368709120, "5120"},
        {1000000000000000, "953674316.4"},
        {18446744073709551615u, "17592186044416"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatSize(SizeInMegabytes(c.bytes)), c.text) << c.bytes;
    }
}

#ifndef _WIN32
// The zone is set the POSIX way, by TZ with summer-time rules, which Windows' C runtime does
// not read.
// Dates are local time: the fixture pins the zone and puts the previous one back.
class FormatEntryTimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* zone = std::getenv("TZ")) {
            savedZone_ = zone;
        }
    }
    void TearDown() override
    {
        if (savedZone_) {
            ::setenv("TZ", savedZone_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    static void UseZone(const char* zone)
    {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    static std::time_t Utc(int year, int month, int day, int hour, int minute, int second)
    {
        return velmora::test::Utc(year, month, day, hour, minute, second);
    }

private:
    std::optional<std::string> savedZone_;
};

TEST_F(FormatEntryTimeTest, WritesEvenSecondsAndTheDateAloneAtMidnight)
{
    UseZone("UTC");
    struct Case {
        std::time_t time;
        std::string text;
    };
    const std::vector<Case> cases = {
        {Utc(2024, 5, 17, 13, 45, 30), "2024-05-17 13:45:30"},
        {Utc(2024, 5, 17, 13, 45, 31), "2024-05-17 13:45:30"},
        {Utc(2024, 12, 31, 23, 59, 59), "2024-12-31 23:59:58"},
        {Utc(2024, 1, 2, 3, 4, 6), "2024-01-02 03:04:06"},
        {Utc(2024, 5, 17, 0, 0, 0), "2024-05-17"},
        {Utc(2024, 5, 17, 0, 0, 1), "2024-05-17"},
        {Utc(2024, 5, 17, 0, 0, 2), "2024-05-17 00:00:02"},
        {Utc(2024, 5, 17, 12, 0, 0), "2024-05-17 12:00:00"},
        {0, "1970-01-01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatEntryTime(c.time), c.text) << c.time;
    }
}

TEST_F(FormatEntryTimeTest, UsesTheLocalZone)
{
    UseZone("CST-8");  // eight hours east of UTC, no daylight saving
    EXPECT_EQ(FormatEntryTime(Utc(2024, 5, 16, 16, 0, 0)), "2024-05-17");
    EXPECT_EQ(FormatEntryTime(Utc(2024, 5, 17, 13, 45, 31)), "2024-05-17 21:45:30");
}

// Times of one day are formed from that day's midnight: around a change to summer time, and
// after a change of zone, every moment must still get its own offset.
TEST_F(FormatEntryTimeTest, DaysAroundSummerTimeAndAZoneChange)
{
    UseZone("CET-1CEST,M3.5.0,M10.5.0/3");  // summer time from 2024-03-31 01:00 UTC
    const std::vector<std::pair<std::time_t, std::string>> cases = {
        {Utc(2024, 3, 30, 10, 0, 0), "2024-03-30 11:00:00"},
        {Utc(2024, 3, 30, 22, 59, 58), "2024-03-30 23:59:58"},
        {Utc(2024, 3, 30, 23, 0, 0), "2024-03-31"},
        {Utc(2024, 3, 31, 0, 30, 0), "2024-03-31 01:30:00"},
        {Utc(2024, 3, 31, 1, 30, 0), "2024-03-31 03:30:00"},
        {Utc(2024, 3, 31, 0, 30, 0), "2024-03-31 01:30:00"},
        {Utc(2024, 4, 1, 10, 0, 0), "2024-04-01 12:00:00"},
        {Utc(2024, 4, 1, 21, 59, 58), "2024-04-01 23:59:58"},
        {Utc(2024, 4, 1, 22, 0, 0), "2024-04-02"},
    };
    for (const auto& [time, text] : cases) {
        EXPECT_EQ(FormatEntryTime(time), text) << time;
    }
    UseZone("UTC");
    EXPECT_EQ(FormatEntryTime(Utc(2024, 4, 1, 10, 0, 0)), "2024-04-01 10:00:00");
}

#endif

}  // namespace
