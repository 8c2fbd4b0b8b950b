// Our own writer of the locale's date and time pictures: the substitute
// platform's formatter, and the fallback for dates the platform refuses.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/Locale.h"

namespace quorvel {

// Picture tokens d, dd, ddd, dddd, M, MM, MMM, MMMM (the locale's names; the
// genitive month names when the picture also has d or dd), y, yy, yyyy and
// text in single quotes ('' is one quote); every other character stands for
// itself. The proleptic Gregorian calendar; date must be ok().
std::string FormatDatePicture(const std::chrono::year_month_day& date, std::string_view picture,
                              const LocaleSettings& locale);

// Picture tokens h, hh, H, HH, m, mm, s, ss, t, tt (the locale's AM/PM
// designators) and quoted text as for dates. timeOfDay from 0 to 23:59:59.
std::string FormatTimePicture(std::chrono::seconds timeOfDay, std::string_view picture, const LocaleSettings& locale);

}  // namespace quorvel
