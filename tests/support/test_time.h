/*
 * Turns UTC calendar times into time_t values and, outside Windows, stamps files with them,
 * independent of the local time zone.
 */
#pragma once

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

namespace velmora::test {

// The moment given in UTC.
inline std::time_t Utc(int year, int month, int day, int hour, int minute, int second)
{
    std::tm parts{};
    // tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
#ifdef _WIN32
    return ::_mkgmtime(&parts);
#else
    return ::timegm(&parts);
#endif
}

#ifndef _WIN32
// Sets a file's last access and write time.
inline void SetModified(const std::filesystem::path& path, std::time_t time)
{
    const timespec times[2] = {{time, 0}, {time, 0}};
    // A failed assertion leaves only this helper; the calling test runs on. Flags 0 follows a
    // symbolic link to its target.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}
#endif

}  // namespace velmora::test
