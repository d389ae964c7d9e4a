/*
 * Writes times as HTTP dates and reads them back from three forms. Parsing tries one form after
 * the other, each with a fresh Reader over the whole text, and all fill the same std::tm. A form
 * that fails may leave fields behind, but one that succeeds sets the day, month, year and time
 * anew. The forms leave the full year in tm_year, which the range check relies on; only after it
 * is the year turned into the count from 1900 that timegm takes.
 */
#include "http_date.h"

#include <array>
#include <cstdio>

namespace {

constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads the fields of one form from the front of text, each step taking what it expects.
class Reader {
public:
    explicit Reader(std::string_view text) : rest_(text) {}

    bool Literal(std::string_view expected)
    {
        // substr stops at the end of the text, so a text that is too short compares unequal.
        if (rest_.substr(0, expected.size()) != expected) {
            return false;
        }
        rest_.remove_prefix(expected.size());
        return true;
    }
    // A number of exactly digits digits; with blankPadded, a leading blank may stand for a 0.
    bool Number(std::size_t digits, int& value, bool blankPadded = false)
    {
        if (rest_.size() < digits) {
            return false;
        }
        value = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            const char c = rest_[i];
            // Skipping the blank leaves value at 0, so " 6" gives 6; a second blank is no digit
            // and fails.
            if (blankPadded && i == 0 && c == ' ') {
                continue;
            }
            if (c < '0' || c > '9') {
                return false;
            }
            value = value * 10 + (c - '0');
        }
        rest_.remove_prefix(digits);
        return true;
    }
    bool Month(int& month)
    {
        for (std::size_t i = 0; i < kMonths.size(); ++i) {
            // Literal takes nothing unless it matches, so each name is tried at the same place.
            // The index counts from 0, as tm_mon does.
            if (Literal(kMonths[i])) {
                month = static_cast<int>(i);
                return true;
            }
        }
        return false;
    }
    // Any letters up to the first "," or blank: the weekday, short or long.
    void SkipWeekday()
    {
        const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
        while (!rest_.empty() && isLetter(rest_.front())) {
            rest_.remove_prefix(1);
        }
    }
    bool Time(std::tm& fields)
    {
        return Number(2, fields.tm_hour) && Literal(":") && Number(2, fields.tm_min) && Literal(":")
            && Number(2, fields.tm_sec);
    }
    bool AtEnd() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

bool ReadFixDate(std::string_view text, std::tm& fields)
{
    Reader reader(text);
    reader.SkipWeekday();
    return reader.Literal(", ") && reader.Number(2, fields.tm_mday) && reader.Literal(" ")
        && reader.Month(fields.tm_mon) && reader.Literal(" ") && reader.Number(4, fields.tm_year)
        && reader.Literal(" ") && reader.Time(fields) && reader.Literal(" GMT") && reader.AtEnd();
}

// Takes dates such as "Tuesday, 04-Mar-97 10:20:30 GMT".
bool ReadOldDate(std::string_view text, std::tm& fields)
{
    Reader reader(text);
    reader.SkipWeekday();
    if (!(reader.Literal(", ") && reader.Number(2, fields.tm_mday) && reader.Literal("-") && reader.Month(fields.tm_mon)
          && reader.Literal("-") && reader.Number(2, fields.tm_year) && reader.Literal(" ") && reader.Time(fields)
          && reader.Literal(" GMT") && reader.AtEnd())) {
        return false;
    }
    // The two digits get their century here: 70 to 99 become 1970 to 1999, and 00 to 69 become
    // 2000 to 2069.
    fields.tm_year += fields.tm_year > 69 ? 1900 : 2000;
    return true;
}

// Takes dates such as "Tue Mar  4 10:20:30 1997", with the year last and a one-digit day padded by
// a blank.
bool ReadAscDate(std::string_view text, std::tm& fields)
{
    Reader reader(text);
    reader.SkipWeekday();
    return reader.Literal(" ") && reader.Month(fields.tm_mon) && reader.Literal(" ")
        && reader.Number(2, fields.tm_mday, true) && reader.Literal(" ") && reader.Time(fields) && reader.Literal(" ")
        && reader.Number(4, fields.tm_year) && reader.AtEnd();
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// tm_year holds the full year here.
bool IsPossible(const std::tm& fields)
{
    static constexpr std::array<int, 12> kDaysIn = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leapDay = fields.tm_mon == 1 && IsLeapYear(fields.tm_year);
    // The index is in range because Month sets only 0 to 11. February has 28 + 1 = 29 days in
    // 2000, but 28 in 2100.
    const int days = kDaysIn[static_cast<std::size_t>(fields.tm_mon)] + (leapDay ? 1 : 0);
    // A leap second (":60") is a possible time; it counts as the next second.
    return fields.tm_year >= 1970 && fields.tm_mday >= 1 && fields.tm_mday <= days && fields.tm_hour <= 23
        && fields.tm_min <= 59 && fields.tm_sec <= 60;
}

}  // namespace

std::string FormatHttpDate(std::time_t time)
{
    std::tm utc{};
    ::gmtime_r(&time, &utc);
    char text[40];
    // The names come from the tables because those of strftime follow the locale.
    std::snprintf(text, sizeof(text), "%s, %02d %s %04d %02d:%02d:%02d GMT",
                  kDays[static_cast<std::size_t>(utc.tm_wday % 7)], utc.tm_mday,
                  kMonths[static_cast<std::size_t>(utc.tm_mon % 12)], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);
    return text;
}

std::optional<std::time_t> ParseHttpDate(std::string_view text)
{
    std::tm fields{};
    if (!ReadFixDate(text, fields) && !ReadOldDate(text, fields) && !ReadAscDate(text, fields)) {
        return std::nullopt;
    }
    if (!IsPossible(fields)) {
        return std::nullopt;
    }
    fields.tm_year -= 1900;
    // timegm reads the fields as UTC, where mktime would apply the local zone. It also carries a
    // second of 60 over: 23:59:60 becomes 00:00:00 of the next day.
    return ::timegm(&fields);
}
