/*
 * Writes dates and times from picture strings. Both public functions compute their values first
 * and then hand WalkPicture a callback. The walker deals with quotes, letter runs and literal
 * characters, while the callback decides which letters are tokens and appends their text. Dates
 * take two walks, because the form of the month name depends on whether a day number stands
 * anywhere in the picture, even after the month.
 */
#include "platform/LocalePicture.h"

#include <cstddef>

namespace quorvel {
namespace {

using namespace std::chrono;

// The width is a minimum: longer numbers are written whole. The sign does not count toward it, so
// -5 at width 4 becomes -0005.
void AppendNumber(std::string& out, long long value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0) out += '-';
    for (int i = static_cast<int>(digits.size()); i < width; ++i) out += '0';
    out += digits;
}

// Length of the first UTF-8 character of s (1 for ill-formed bytes).
std::size_t FirstCharLength(std::string_view s) {
    if (s.empty()) return 0;
    const auto lead = static_cast<unsigned char>(s.front());
    std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // A character cut off by the end of the string counts as one byte, which also keeps the loop
    // below inside s.
    if (n > s.size()) n = 1;
    for (std::size_t i = 1; i < n; ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 1;
    }
    return n;
}

// Walks a picture: quoted text is copied, runs of one letter go to token(letter, run length, out),
// which returns false for letters that are no token of this picture.
template <class Token>
std::string WalkPicture(std::string_view picture, Token token) {
    std::string out;
    std::size_t i = 0;
    while (i < picture.size()) {
        const char c = picture[i];
        if (c == '\'') {
            ++i;
            if (i < picture.size() && picture[i] == '\'') {  // '' outside quotes
                out += '\'';
                ++i;
                continue;
            }
            // Inside quotes no character reaches token, and a doubled quote gives one quote:
            // 'o''clock' writes o'clock. Without a closing quote the rest of the picture is copied
            // as text.
            while (i < picture.size()) {
                if (picture[i] == '\'') {
                    if (i + 1 < picture.size() && picture[i + 1] == '\'') {
                        out += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += picture[i++];
            }
            continue;
        }
        std::size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c) ++run;
        if (token(c, static_cast<int>(run), out)) {
            i += run;
        } else {
            // Only one character of a refused run is consumed; the rest of it comes round again
            // and is copied the same way.
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace

std::string FormatDatePicture(const year_month_day& date, std::string_view picture, const LocaleSettings& locale) {
    const int y = static_cast<int>(date.year());
    const unsigned m = static_cast<unsigned>(date.month());
    const unsigned d = static_cast<unsigned>(date.day());
    // Beside a day number a full month name takes its genitive form.
    bool dayNumber = false;
    // This walk only sets the flag; its text is dropped. Since quoted text bypasses the callback,
    // a d inside quotes does not count as a day number, and neither do ddd and dddd, which write
    // names.
    WalkPicture(picture, [&dayNumber](char c, int run, std::string&) {
        if (c == 'd' && run <= 2) dayNumber = true;
        return true;
    });
    return WalkPicture(picture, [&](char c, int run, std::string& out) {
        switch (c) {
            case 'd':
                if (run <= 2) {
                    AppendNumber(out, d, run);
                } else {
                    // c_encoding counts from Sunday as 0, the order of the locale's day name
                    // arrays.
                    const unsigned day = weekday(sys_days(date)).c_encoding();
                    out += run == 3 ? locale.abbrevDayNames[day] : locale.dayNames[day];
                }
                return true;
            case 'M':
                if (run <= 2) {
                    AppendNumber(out, m, run);
                } else if (run == 3) {
                    out += locale.abbrevMonthNames[m - 1];
                } else if (dayNumber && !locale.genitiveMonthNames[m - 1].empty()) {
                    out += locale.genitiveMonthNames[m - 1];
                } else {
                    out += locale.monthNames[m - 1];
                }
                return true;
            case 'y':
                if (run <= 2) {
                    // For 2005, y writes 5 and yy writes 05; three or more letters write 2005.
                    AppendNumber(out, y % 100, run);
                } else {
                    AppendNumber(out, y, 4);
                }
                return true;
            default: return false;
        }
    });
}

std::string FormatTimePicture(seconds timeOfDay, std::string_view picture, const LocaleSettings& locale) {
    const int secondOfDay = static_cast<int>(timeOfDay.count());
    const int hour = secondOfDay / 3600;
    const int minute = secondOfDay / 60 % 60;
    const int second = secondOfDay % 60;
    // Hours 0 and 12 both show as 12, and 13 shows as 1; the designator tells the halves of the
    // day apart.
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    const std::string& designator = hour < 12 ? locale.am : locale.pm;
    return WalkPicture(picture, [&](char c, int run, std::string& out) {
        const int width = run >= 2 ? 2 : 1;
        switch (c) {
            case 'h': AppendNumber(out, hour12, width); return true;
            case 'H': AppendNumber(out, hour, width); return true;
            case 'm': AppendNumber(out, minute, width); return true;
            case 's': AppendNumber(out, second, width); return true;
            case 't':
                // A single t takes the first whole UTF-8 character, so AM gives A and a multi-byte
                // designator is not split. An empty designator writes nothing.
                out += run == 1 ? std::string_view(designator).substr(0, FirstCharLength(designator))
                                : std::string_view(designator);
                return true;
            default: return false;
        }
    });
}

}  // namespace quorvel
