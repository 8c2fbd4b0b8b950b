// The reading of WMI date-time texts into the user's date and time.
#pragma once

#include <string>
#include <string_view>

#include "platform/Locale.h"

namespace quorvel {

// "yyyymmddHHMMSS..." (characters from 15 on ignored) as short date, " -- ",
// long time. Fields out of their usual range carry over as in calendar
// arithmetic; the platform's formatter (when the locale has one) is given the
// carried date and time, and what it refuses is written from the locale's
// pictures. Empty text when a field is empty, is no number or does not fit a
// 16-bit signed integer, or when the date lies outside 100-01-01..9999-12-31.
std::string FormatWmiDateTimeText(std::string_view text, const LocaleSettings& locale);

}  // namespace quorvel
