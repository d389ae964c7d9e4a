#include "pages/entry_format.h"

#include "common/ascii_case.h"
#include "platform/time.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace {

struct KnownType {
    std::string_view extension;  // with its dot, lower case
    std::string_view text;
};

constexpr auto kKnownTypes = std::to_array<KnownType>({
    {".pdf", "PDF"},
    {".doc", "Word"},
    {".docx", "Word"},
    {".xls", "Excel"},
    {".xlsx", "Excel"},
    {".ppt", "PowerPoint"},
    {".pptx", "PowerPoint"},
    {".txt", "text/plain"},
    {".html", "text/html"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".png", "image/png"},
    {".gif", "image/gif"},
    {".bmp", "image/bmp"},
    {".ico", "image/x-icon"},
    {".mp3", "audio/mpeg"},
    {".wav", "audio/x-wav"},
    {".avi", "video/x-msvideo"},
    {".mkv", "video/x-matroska"},
    {".mp4", "video/mp4"},
    {".webm", "video/webm"},
    {".zip", "zip"},
    {".rar", "RAR"},
    {".ps", "postscript"},
    {".csv", "text/csv"},
    {".js", "javascript"},
    {".xml", "xml"},
    {".epub", "epub+zip"},
    {".dwg", "image/vnd.dwg"},
    {".stl", "sla/3D CAD Model"},
    {".obj", "x-tgif/3D Model"},
    {".exe", "EXE"},
});

// From the last "." of the last path segment, the dot included; empty when there is none.
std::string_view ExtensionOf(std::string_view name)
{
    const std::size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

// One local day on which the zone's offset stays the same, so that any moment of it is its
// midnight plus the seconds since. Entries of one folder mostly share a few days, and the
// conversion takes a lock that every row of every page would otherwise wait for. The zone is
// kept with the day, so that a change of zone is noticed.
struct LocalDay {
    std::time_t midnight = 0;
    LocalTime date;
    TimeZone zone;
    bool valid = false;
};

constexpr std::time_t kSecondsPerDay = 86400;

bool SameDayAndOffset(const LocalTime& a, const LocalTime& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.utcOffset == b.utcOffset;
}

// The day of a moment, valid only when its first and last second have the moment's offset.
LocalDay DayOf(std::time_t moment, const LocalTime& local)
{
    LocalDay day;
    day.midnight = moment - (local.hour * 3600 + local.minute * 60 + local.second);
    const std::optional<LocalTime> first = ToLocalTime(day.midnight);
    const std::optional<LocalTime> last = ToLocalTime(day.midnight + kSecondsPerDay - 1);
    if (!first || !last) {
        return day;
    }
    day.valid = SameDayAndOffset(*first, local) && SameDayAndOffset(*last, local) && first->hour == 0
        && first->minute == 0 && first->second == 0 && last->hour == 23 && last->minute == 59 && last->second == 59;
    day.date = *first;
    day.zone = CurrentTimeZone();
    return day;
}

std::optional<LocalTime> CachedLocalTime(std::time_t moment)
{
    thread_local LocalDay cached;
    if (cached.valid && moment >= cached.midnight && moment - cached.midnight < kSecondsPerDay
        && cached.zone == CurrentTimeZone()) {
        const auto seconds = static_cast<int>(moment - cached.midnight);
        LocalTime local = cached.date;
        local.hour = seconds / 3600;
        local.minute = seconds / 60 % 60;
        local.second = seconds % 60;
        return local;
    }
    const std::optional<LocalTime> local = ToLocalTime(moment);
    if (local) {
        cached = DayOf(moment, *local);
    }
    return local;
}

}  // namespace

std::string_view TypeNameOf(std::string_view name)
{
    const std::string_view extension = ExtensionOf(name);
    if (extension.empty()) {
        return {};
    }
    for (const KnownType& known : kKnownTypes) {
        if (EqualsIgnoringAsciiCase(extension, known.extension)) {
            return known.text;
        }
    }
    return extension.substr(1);
}

double SizeInMegabytes(std::uint64_t bytes)
{
    constexpr double kBytesToMegabytes = 9.5367431640625e-7;  // exactly 1 / 1048576
    constexpr double kSmallest = 0.1;
    double megabytes = static_cast<double>(bytes) * kBytesToMegabytes;
    if (megabytes < kSmallest) {
        megabytes = kSmallest;
    }
    // nearbyint rounds ties to even in the default rounding mode, as the Size cell asks.
    return std::nearbyint(megabytes / 0.1) * 0.1;
}

std::string FormatSize(double megabytes)
{
    // to_chars ignores the locale, so the separator is always "."; "general" with precision
    // 15 writes what "%.15g" writes in the C locale.
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), megabytes, std::chars_format::general, 15);
    return std::string(buffer.data(), result.ptr);
}

std::string FormatEntryTime(std::time_t time)
{
    std::string text;
    AppendEntryTime(text, time);
    return text;
}

void AppendEntryTime(std::string& out, std::time_t time)
{
    std::optional<LocalTime> local = CachedLocalTime(time);
    if (!local) {
        return;
    }
    local->second -= local->second % 2;
    const auto two = [&out](int value) {
        out += static_cast<char>('0' + value / 10);
        out += static_cast<char>('0' + value % 10);
    };
    const int year = local->year;
    if (year < 0 || year > 9999) {
        out += std::to_string(year);  // outside what four digits hold: the number as it is
    } else {
        two(year / 100);
        two(year % 100);
    }
    out += '-';
    two(local->month);
    out += '-';
    two(local->day);
    if (local->hour == 0 && local->minute == 0 && local->second == 0) {
        return;
    }
    out += ' ';
    two(local->hour);
    out += ':';
    two(local->minute);
    out += ':';
    two(local->second);
}
