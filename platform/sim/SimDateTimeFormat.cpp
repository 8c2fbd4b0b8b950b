/*
 * Writes a date or time of day with the pictures from the settings it was given, after checking
 * that the value lies in the accepted range.
 */
#include "platform/sim/SimDateTimeFormat.h"

#include <utility>

#include "platform/LocalePicture.h"

namespace quorvel::sim {

SimDateTimeFormat::SimDateTimeFormat(LocaleSettings settings) : settings_(std::move(settings)) {
    settings_.dateTime.reset();  // the pictures only, never a formatter of its own
}

std::optional<std::string> SimDateTimeFormat::ShortDate(const std::chrono::year_month_day& date) const {
    // An impossible date such as 30 February fails ok() and gives nullopt, not an error.
    if (!date.ok() || date.year() < std::chrono::year(kFirstFormattedYear)) return std::nullopt;
    return FormatDatePicture(date, settings_.shortDate, settings_);
}

std::optional<std::string> SimDateTimeFormat::LongTime(std::chrono::seconds timeOfDay) const {
    // 23:59:59 is the last time accepted; 24:00:00 is refused.
    if (timeOfDay < std::chrono::seconds(0) || timeOfDay >= std::chrono::hours(24)) return std::nullopt;
    return FormatTimePicture(timeOfDay, settings_.longTime, settings_);
}

}  // namespace quorvel::sim
