#include "inventory/LocaleDateTime.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "inventory/LocaleNumber.h"
#include "platform/LocalePicture.h"

namespace quorvel {
namespace {

using namespace std::chrono;

// A field of the date-time text as VB's CInt takes it: a number in the
// locale, rounded half to even, that fits 16 bits.
std::optional<int> Int16Field(std::string_view text, std::size_t pos, std::size_t len, const LocaleSettings& locale) {
    if (pos >= text.size()) return std::nullopt;
    const std::optional<double> v = ParseLocaleNumber(text.substr(pos, len), locale);
    if (!v) return std::nullopt;
    const double rounded = std::nearbyint(*v);  // default rounding: half to even
    if (rounded < -32768.0 || rounded > 32767.0) return std::nullopt;
    return static_cast<int>(rounded);
}

long long FloorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

std::string FormatWmiDateTimeText(std::string_view text, const LocaleSettings& locale) {
    // Fields by character position; a non-ASCII character inside the first 14
    // bytes makes its field no number, so cutting bytes cuts characters.
    const auto year = Int16Field(text, 0, 4, locale);
    const auto month = Int16Field(text, 4, 2, locale);
    const auto day = Int16Field(text, 6, 2, locale);
    const auto hour = Int16Field(text, 8, 2, locale);
    const auto minute = Int16Field(text, 10, 2, locale);
    const auto second = Int16Field(text, 12, 2, locale);
    if (!year || !month || !day || !hour || !minute || !second) return std::string();

    // Month 13 is January of the next year, day 0 the last day of the month before.
    const long long months = static_cast<long long>(*year) * 12 + (*month - 1);
    const long long y = FloorDiv(months, 12);
    const long long m = months - y * 12 + 1;
    // A day carry moves at most about 90 years: these can never come back in range.
    if (y < -200 || y > 10200) return std::string();
    const sys_days first = sys_days(std::chrono::year(static_cast<int>(y)) / static_cast<unsigned>(m) / 1);
    const year_month_day date{first + days(*day - 1)};
    if (date < std::chrono::year(100) / January / 1 || date > std::chrono::year(9999) / December / 31) {
        return std::string();
    }
    // The time of day on its own: hours past 24 wrap, they do not move the date.
    const long long total = static_cast<long long>(*hour) * 3600 + static_cast<long long>(*minute) * 60 + *second;
    const std::chrono::seconds timeOfDay{((total % 86400) + 86400) % 86400};

    std::optional<std::string> dateText;
    std::optional<std::string> timeText;
    if (locale.dateTime) {
        dateText = locale.dateTime->ShortDate(date);
        timeText = locale.dateTime->LongTime(timeOfDay);
    }
    if (!dateText) dateText = FormatDatePicture(date, locale.shortDate, locale);
    if (!timeText) timeText = FormatTimePicture(timeOfDay, locale.longTime, locale);
    return *dateText + " -- " + *timeText;
}

}  // namespace quorvel
