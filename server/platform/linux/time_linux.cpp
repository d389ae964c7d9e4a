// Local time on Linux: the C library's zone, as TZ or /etc/localtime set it at tzset().
#include "platform/time.h"

#include <time.h>

#include <climits>

std::optional<LocalTime> ToLocalTime(std::time_t moment)
{
    std::tm fields{};
    if (::localtime_r(&moment, &fields) == nullptr || fields.tm_year > INT_MAX - 1900) {
        return std::nullopt;
    }
    LocalTime local;
    local.year = fields.tm_year + 1900;
    local.month = fields.tm_mon + 1;
    local.day = fields.tm_mday;
    local.hour = fields.tm_hour;
    local.minute = fields.tm_min;
    local.second = fields.tm_sec;
    local.utcOffset = fields.tm_gmtoff;
    return local;
}

// ::timezone counts seconds west of UTC.
TimeZone CurrentTimeZone()
{
    TimeZone zone;
    zone.standardOffset = -::timezone;
    zone.name = ::tzname[0] != nullptr ? ::tzname[0] : "";
    zone.summerName = ::tzname[1] != nullptr ? ::tzname[1] : "";
    return zone;
}
