#include "http/http_date.h"

#include <array>
#include <charconv>
#include <chrono>
#include <string_view>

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

bool ReadOldDate(std::string_view text, std::tm& fields)
{
    Reader reader(text);
    reader.SkipWeekday();
    if (!(reader.Literal(", ") && reader.Number(2, fields.tm_mday) && reader.Literal("-") && reader.Month(fields.tm_mon)
          && reader.Literal("-") && reader.Number(2, fields.tm_year) && reader.Literal(" ") && reader.Time(fields)
          && reader.Literal(" GMT") && reader.AtEnd())) {
        return false;
    }
    fields.tm_year += fields.tm_year > 69 ? 1900 : 2000;
    return true;
}

bool ReadAscDate(std::string_view text, std::tm& fields)
{
    Reader reader(text);
    reader.SkipWeekday();
    return reader.Literal(" ") && reader.Month(fields.tm_mon) && reader.Literal(" ")
        && reader.Number(2, fields.tm_mday, true) && reader.Literal(" ") && reader.Time(fields) && reader.Literal(" ")
        && reader.Number(4, fields.tm_year) && reader.AtEnd();
}

// tm_year holds the full year here. A leap second (":60") is a possible time; it counts as
// the next second.
std::optional<std::chrono::sys_seconds> MomentOf(const std::tm& fields)
{
    const std::chrono::year_month_day date{std::chrono::year{fields.tm_year},
                                           std::chrono::month{static_cast<unsigned>(fields.tm_mon + 1)},
                                           std::chrono::day{static_cast<unsigned>(fields.tm_mday)}};
    if (!date.ok() || fields.tm_year < 1970 || fields.tm_hour > 23 || fields.tm_min > 59 || fields.tm_sec > 60) {
        return std::nullopt;
    }
    return std::chrono::sys_days{date} + std::chrono::hours{fields.tm_hour} + std::chrono::minutes{fields.tm_min}
        + std::chrono::seconds{fields.tm_sec};
}

// A number in decimal with zeros in front up to width digits, the sign before them.
void AppendPadded(std::string& text, long long value, std::size_t width)
{
    std::array<char, 24> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    std::string_view written(digits.data(), static_cast<std::size_t>(end - digits.data()));
    if (!written.empty() && written.front() == '-') {
        text += '-';
        written.remove_prefix(1);
    }
    if (written.size() < width) {
        text.append(width - written.size(), '0');
    }
    text += written;
}

}  // namespace

// The calendar of the standard library, not the C library's conversions: the same on every
// system, and no time zone is ever involved. The text is put together by hand, not by a printf:
// this runs for every file answer on a connection's thread, and a printf takes a few KB of its
// stack, which a thousand threads then each hold.
std::string FormatHttpDate(std::time_t time)
{
    const std::chrono::sys_seconds moment{std::chrono::seconds{time}};
    const std::chrono::sys_days day = std::chrono::floor<std::chrono::days>(moment);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss clock{moment - day};
    std::string text;
    text.reserve(29);
    text += kDays[std::chrono::weekday{day}.c_encoding()];
    text += ", ";
    AppendPadded(text, static_cast<unsigned>(date.day()), 2);
    text += ' ';
    text += kMonths[static_cast<unsigned>(date.month()) - 1];
    text += ' ';
    AppendPadded(text, static_cast<int>(date.year()), 4);
    text += ' ';
    AppendPadded(text, clock.hours().count(), 2);
    text += ':';
    AppendPadded(text, clock.minutes().count(), 2);
    text += ':';
    AppendPadded(text, clock.seconds().count(), 2);
    text += " GMT";
    return text;
}

std::optional<std::time_t> ParseHttpDate(std::string_view text)
{
    std::tm fields{};
    if (!ReadFixDate(text, fields) && !ReadOldDate(text, fields) && !ReadAscDate(text, fields)) {
        return std::nullopt;
    }
    const std::optional<std::chrono::sys_seconds> moment = MomentOf(fields);
    if (!moment) {
        return std::nullopt;
    }
    return static_cast<std::time_t>(moment->time_since_epoch().count());
}
