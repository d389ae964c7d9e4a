// Local time on Windows: the C runtime's zone, as TZ or the system's time zone set it at _tzset().
#include "platform/time.h"

#include <time.h>

#include <climits>

std::optional<LocalTime> ToLocalTime(std::time_t moment)
{
    std::tm fields{};
    if (::localtime_s(&fields, &moment) != 0 || fields.tm_year > INT_MAX - 1900) {
        return std::nullopt;
    }
    // The runtime's calendar fields carry no offset: the local fields read as UTC, minus the
    // moment itself, give it, summer time included.
    std::tm asUtc = fields;
    const std::time_t localAsUtc = ::_mkgmtime(&asUtc);
    LocalTime local;
    local.year = fields.tm_year + 1900;
    local.month = fields.tm_mon + 1;
    local.day = fields.tm_mday;
    local.hour = fields.tm_hour;
    local.minute = fields.tm_min;
    local.second = fields.tm_sec;
    local.utcOffset = localAsUtc == static_cast<std::time_t>(-1) ? 0 : static_cast<long>(localAsUtc - moment);
    return local;
}

// _timezone counts seconds west of UTC.
TimeZone CurrentTimeZone()
{
    TimeZone zone;
    zone.standardOffset = -_timezone;
    zone.name = ::_tzname[0] != nullptr ? ::_tzname[0] : "";
    zone.summerName = ::_tzname[1] != nullptr ? ::_tzname[1] : "";
    return zone;
}
