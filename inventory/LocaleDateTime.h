// Dates and times in the user's locale pictures, and the reading of WMI
// date-time texts.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/Locale.h"

namespace quorvel {

// Picture tokens d, dd, ddd, dddd, M, MM, MMM, MMMM, y, yy, yyyy and text in
// single quotes ('' is one quote); every other character stands for itself.
std::string FormatDatePicture(const std::chrono::year_month_day& date, std::string_view picture);

// Picture tokens h, hh, H, HH, m, mm, s, ss, t, tt (the locale's AM/PM
// designators) and quoted text as for dates. secondOfDay in 0..86399.
std::string FormatTimePicture(int secondOfDay, std::string_view picture, const LocaleSettings& locale);

// "yyyymmddHHMMSS..." (characters from 15 on ignored) as short date, " -- ",
// long time. Fields out of their usual range carry over as in calendar
// arithmetic. Empty text when a field is empty, is no number or does not fit a
// 16-bit signed integer, or when the date lies outside 100-01-01..9999-12-31.
std::string FormatWmiDateTimeText(std::string_view text, const LocaleSettings& locale);

}  // namespace quorvel
