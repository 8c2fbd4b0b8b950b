/*
 * Writes a moment as local date and time followed by its offset from UTC. The overload that takes
 * a time_point breaks the moment down twice, as local time and as UTC, and gets the offset from
 * the difference. It passes both parts to the other overload, which does only calendar arithmetic
 * and formatting and so does not depend on the machine's time zone.
 */
#include "platform/Clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace quorvel {
namespace {

// A broken-down time read as if it were UTC.
std::chrono::sys_seconds AsIfUtc(const std::tm& tm) {
    using namespace std::chrono;
    const sys_days day = year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
                         std::chrono::day{static_cast<unsigned>(tm.tm_mday)};
    return day + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec};
}

}  // namespace

std::string LocalTimeText(std::chrono::sys_seconds localWallClock, std::chrono::minutes offset) {
    using namespace std::chrono;
    // Rounding down, not toward zero, keeps the time of day non-negative before 1970: -1 second
    // gives 1969-12-31 and 23:59:59.
    const sys_days day = floor<days>(localWallClock);
    const year_month_day date(day);
    const hh_mm_ss time(localWallClock - day);
    const long east = static_cast<long>(offset.count());
    const long magnitude = east < 0 ? -east : east;
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d%c%02ld:%02ld", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), east < 0 ? '-' : '+', magnitude / 60 % 100, magnitude % 60);
    return text;
}

std::string LocalTimeText(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const std::time_t t = system_clock::to_time_t(when);
    std::tm local{};
    std::tm utc{};
    {
        // localtime and gmtime share one buffer in the C library.
        static std::mutex mutex;
        const std::lock_guard lock(mutex);
        if (const std::tm* l = std::localtime(&t)) local = *l;
        if (const std::tm* u = std::gmtime(&t)) utc = *u;
    }
    const sys_seconds wallClock = AsIfUtc(local);
    // With 14:00 local and 12:00 UTC the difference is 120 minutes, written +02:00.
    return LocalTimeText(wallClock, duration_cast<minutes>(wallClock - AsIfUtc(utc)));
}

}  // namespace quorvel
