#pragma once

// Local time: how a moment becomes the calendar of the zone in force.

#include <ctime>
#include <optional>
#include <string_view>

// --- Local calendar ---------------------------------------------------------------

// A moment as the local calendar shows it, with the zone's offset then.
struct LocalTime {
    int year = 0;        // the full year
    int month = 0;       // 1 to 12
    int day = 0;         // 1 to 31
    int hour = 0;        // 0 to 23
    int minute = 0;      // 0 to 59
    int second = 0;      // 0 to 60
    long utcOffset = 0;  // seconds east of UTC
};

// The local calendar of a moment in the zone in force; nothing when the system cannot
// convert it (a year beyond what it holds).
std::optional<LocalTime> ToLocalTime(std::time_t moment);

// The zone in force: its standard offset and the names of its standard and summer time. It
// is read without a lock, so that a cache of converted times can check it on every use; it
// differs once the zone has been set anew.
struct TimeZone {
    long standardOffset = 0;  // seconds east of UTC
    std::string_view name;
    std::string_view summerName;

    bool operator==(const TimeZone&) const = default;
};
TimeZone CurrentTimeZone();
