#include "inventory/LocaleDateTime.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "inventory/LocaleNumber.h"

namespace quorvel {
namespace {

using namespace std::chrono;

constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March", "April", "May", "June",
    "July", "August", "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kDayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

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
            out += c;
            ++i;
        }
    }
    return out;
}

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

std::string FormatDatePicture(const year_month_day& date, std::string_view picture) {
    const int y = static_cast<int>(date.year());
    const unsigned m = static_cast<unsigned>(date.month());
    const unsigned d = static_cast<unsigned>(date.day());
    return WalkPicture(picture, [&](char c, int run, std::string& out) {
        switch (c) {
            case 'd':
                if (run <= 2) {
                    AppendNumber(out, d, run);
                } else {
                    const std::string_view name = kDayNames[weekday(sys_days(date)).c_encoding()];
                    out += run == 3 ? name.substr(0, 3) : name;
                }
                return true;
            case 'M':
                if (run <= 2) {
                    AppendNumber(out, m, run);
                } else {
                    const std::string_view name = kMonthNames[m - 1];
                    out += run == 3 ? name.substr(0, 3) : name;
                }
                return true;
            case 'y':
                if (run <= 2) {
                    AppendNumber(out, y % 100, run);
                } else {
                    AppendNumber(out, y, 4);
                }
                return true;
            default: return false;
        }
    });
}

std::string FormatTimePicture(int secondOfDay, std::string_view picture, const LocaleSettings& locale) {
    const int hour = secondOfDay / 3600;
    const int minute = secondOfDay / 60 % 60;
    const int second = secondOfDay % 60;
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
                out += run == 1 ? std::string_view(designator).substr(0, FirstCharLength(designator))
                                : std::string_view(designator);
                return true;
            default: return false;
        }
    });
}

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
    const long long seconds = static_cast<long long>(*hour) * 3600 + static_cast<long long>(*minute) * 60 + *second;
    const int secondOfDay = static_cast<int>(((seconds % 86400) + 86400) % 86400);
    return FormatDatePicture(date, locale.shortDate) + " -- " + FormatTimePicture(secondOfDay, locale.longTime, locale);
}

}  // namespace quorvel
