// The user's locale settings that numbers, dates and times follow.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace quorvel {

// Windows writes no date before this year; neither platform's formatter does.
inline constexpr int kFirstFormattedYear = 1601;

// The platform's own writer of dates and times: the user's short date and
// long time formats with the user's language, calendar and era. Given only
// real dates; nullopt when it cannot write one (years before
// kFirstFormattedYear), and the caller then writes the pictures itself.
// One formatter serves several threads at once (the report tool's workers):
// its calls change nothing.
class IDateTimeFormat {
public:
    virtual ~IDateTimeFormat() = default;
    virtual std::optional<std::string> ShortDate(const std::chrono::year_month_day& date) const = 0;
    // timeOfDay from 0 to 23:59:59.
    virtual std::optional<std::string> LongTime(std::chrono::seconds timeOfDay) const = 0;
};

// Picture strings as the platform writes them (d, dd, ddd, dddd, M, MM, MMM,
// MMMM, yy, yyyy, h, hh, H, HH, m, mm, s, ss, t, tt, quoted text).
// Defaults: en-US.
struct LocaleSettings {
    std::string decimal = ".";
    std::string thousands = ",";
    std::string shortDate = "M/d/yyyy";
    std::string longTime = "h:mm:ss tt";
    std::string am = "AM";
    std::string pm = "PM";
    // The names that MMM, MMMM, ddd and dddd write; days from Sunday.
    std::array<std::string, 12> monthNames = {"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};
    // Month names as a date with a day number writes them (Polish "5 marca",
    // where March alone is "marzec"); an empty name: the one of monthNames.
    std::array<std::string, 12> genitiveMonthNames;
    std::array<std::string, 12> abbrevMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 7> dayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
    std::array<std::string, 7> abbrevDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    // The platform's writer of dates and times; none: the pictures above.
    std::shared_ptr<const IDateTimeFormat> dateTime;
};

}  // namespace quorvel
