#include "platform/time.h"
#include "test_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

// The zone is the process's: the fixture pins it and puts the previous one back.
class LocalTimeTest : public ::testing::Test {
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

private:
    std::optional<std::string> savedZone_;
};

struct Case {
    const char* zone;
    std::time_t moment;
    LocalTime expected;
};

std::string Text(const LocalTime& t)
{
    return std::to_string(t.year) + "-" + std::to_string(t.month) + "-" + std::to_string(t.day) + " "
        + std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" + std::to_string(t.second) + " "
        + std::to_string(t.utcOffset);
}

// Offsets east and west of UTC, summer time on both sides of its change, a leap day and a
// moment whose local date is another day than its UTC date.
TEST_F(LocalTimeTest, GivesTheCalendarAndTheOffsetInForceThen)
{
    using velmora::test::Utc;
    const char* central = "CET-1CEST,M3.5.0,M10.5.0/3";
    const std::vector<Case> cases = {
        {"UTC", Utc(2024, 2, 29, 23, 59, 59), {2024, 2, 29, 23, 59, 59, 0}},
        {"UTC", 0, {1970, 1, 1, 0, 0, 0, 0}},
        {"CST-8", Utc(2024, 12, 31, 16, 0, 0), {2025, 1, 1, 0, 0, 0, 8 * 3600}},
        {"EST5", Utc(2024, 3, 1, 4, 59, 59), {2024, 2, 29, 23, 59, 59, -5 * 3600}},
        {"<+0545>-5:45", Utc(2024, 5, 17, 0, 0, 0), {2024, 5, 17, 5, 45, 0, 20700}},
        {central, Utc(2024, 3, 31, 0, 59, 59), {2024, 3, 31, 1, 59, 59, 3600}},
        {central, Utc(2024, 3, 31, 1, 0, 0), {2024, 3, 31, 3, 0, 0, 7200}},
        {central, Utc(2024, 10, 27, 0, 59, 59), {2024, 10, 27, 2, 59, 59, 7200}},
        {central, Utc(2024, 10, 27, 1, 0, 0), {2024, 10, 27, 2, 0, 0, 3600}},
    };
    for (const Case& c : cases) {
        UseZone(c.zone);
        const std::optional<LocalTime> local = ToLocalTime(c.moment);
        ASSERT_TRUE(local) << c.zone << " " << c.moment;
        EXPECT_EQ(Text(*local), Text(c.expected)) << c.zone << " " << c.moment;
    }
}

// A cache of converted times relies on this to notice a new zone without converting.
TEST_F(LocalTimeTest, TheZoneDiffersOnceItIsSetAnewAndOnlyThen)
{
    UseZone("CET-1CEST,M3.5.0,M10.5.0/3");
    const TimeZone central = CurrentTimeZone();
    EXPECT_EQ(central.standardOffset, 3600);
    EXPECT_EQ(central.name, "CET");
    EXPECT_EQ(central.summerName, "CEST");
    ToLocalTime(std::time(nullptr));
    EXPECT_EQ(CurrentTimeZone(), central);

    UseZone("CST-8");
    EXPECT_NE(CurrentTimeZone(), central);
    EXPECT_EQ(CurrentTimeZone().standardOffset, 8 * 3600);
    UseZone("CET-2CEST,M3.5.0,M10.5.0/3");  // same names, another offset
    EXPECT_NE(CurrentTimeZone(), central);
    UseZone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(CurrentTimeZone(), central);
}

}  // namespace
