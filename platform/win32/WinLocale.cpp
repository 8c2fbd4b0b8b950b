// The user's locale settings, read from the system once per call, and the
// system's own writer of the user's dates and times.
#include "platform/win32/Win32Platform.h"

#include <windows.h>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/Text.h"
#include "platform/win32/WinUtf16.h"

namespace quorvel::win32 {
namespace {

using namespace std::chrono;

// A text that a locale call writes: the size asked first, then the text.
// `call(buffer, size)` returns what the call returns, the NUL counted.
template <class Call>
std::optional<std::string> ReadText(Call call) {
    const int size = call(nullptr, 0);
    if (size <= 0) return std::nullopt;
    std::wstring buffer(static_cast<std::size_t>(size), L'\0');
    const int written = call(buffer.data(), size);
    if (written <= 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(written - 1));
    return Narrow(buffer);
}

// Keeps `target` (the en-US default) when the setting cannot be read; an
// empty setting that is read (a 24-hour locale's AM symbol) is taken as is.
void ReadSetting(LCTYPE type, std::string& target) {
    std::optional<std::string> text = ReadText(
        [type](wchar_t* buffer, int size) { return GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, size); });
    if (text) target = std::move(*text);
}

template <std::size_t N>
void ReadNames(const std::array<LCTYPE, N>& types, std::array<std::string, N>& names) {
    for (std::size_t i = 0; i < N; ++i) ReadSetting(types[i], names[i]);
}

constexpr std::array<LCTYPE, 12> kMonthNames = {
    LOCALE_SMONTHNAME1, LOCALE_SMONTHNAME2, LOCALE_SMONTHNAME3,  LOCALE_SMONTHNAME4,
    LOCALE_SMONTHNAME5, LOCALE_SMONTHNAME6, LOCALE_SMONTHNAME7,  LOCALE_SMONTHNAME8,
    LOCALE_SMONTHNAME9, LOCALE_SMONTHNAME10, LOCALE_SMONTHNAME11, LOCALE_SMONTHNAME12};
constexpr std::array<LCTYPE, 12> kAbbrevMonthNames = {
    LOCALE_SABBREVMONTHNAME1, LOCALE_SABBREVMONTHNAME2,  LOCALE_SABBREVMONTHNAME3,  LOCALE_SABBREVMONTHNAME4,
    LOCALE_SABBREVMONTHNAME5, LOCALE_SABBREVMONTHNAME6,  LOCALE_SABBREVMONTHNAME7,  LOCALE_SABBREVMONTHNAME8,
    LOCALE_SABBREVMONTHNAME9, LOCALE_SABBREVMONTHNAME10, LOCALE_SABBREVMONTHNAME11, LOCALE_SABBREVMONTHNAME12};
// Sunday first, as LocaleSettings keeps them (Windows numbers Monday 1).
constexpr std::array<LCTYPE, 7> kDayNames = {LOCALE_SDAYNAME7, LOCALE_SDAYNAME1, LOCALE_SDAYNAME2, LOCALE_SDAYNAME3,
                                             LOCALE_SDAYNAME4, LOCALE_SDAYNAME5, LOCALE_SDAYNAME6};
constexpr std::array<LCTYPE, 7> kAbbrevDayNames = {LOCALE_SABBREVDAYNAME7, LOCALE_SABBREVDAYNAME1,
                                                   LOCALE_SABBREVDAYNAME2, LOCALE_SABBREVDAYNAME3,
                                                   LOCALE_SABBREVDAYNAME4, LOCALE_SABBREVDAYNAME5,
                                                   LOCALE_SABBREVDAYNAME6};

// GetDateFormatEx and GetTimeFormatEx for the user's locale: its short date
// and long time, with the user's own pictures, names, calendar and era.
class WinDateTimeFormat final : public IDateTimeFormat {
public:
    std::optional<std::string> ShortDate(const year_month_day& date) const override {
        // Windows refuses earlier years; Wine moves an invalid day on instead of refusing it.
        if (!date.ok() || date.year() < year(kFirstFormattedYear) || date.year() > year(9999)) return std::nullopt;
        SYSTEMTIME st{};
        st.wYear = static_cast<WORD>(static_cast<int>(date.year()));
        st.wMonth = static_cast<WORD>(static_cast<unsigned>(date.month()));
        st.wDay = static_cast<WORD>(static_cast<unsigned>(date.day()));
        return ReadText([&st](wchar_t* buffer, int size) {
            return GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buffer, size, nullptr);
        });
    }

    std::optional<std::string> LongTime(seconds timeOfDay) const override {
        if (timeOfDay < seconds(0) || timeOfDay >= hours(24)) return std::nullopt;
        const hh_mm_ss<seconds> t(timeOfDay);
        SYSTEMTIME st{};
        // Any real date: only the time fields are written.
        st.wYear = 2000;
        st.wMonth = 1;
        st.wDay = 1;
        st.wHour = static_cast<WORD>(t.hours().count());
        st.wMinute = static_cast<WORD>(t.minutes().count());
        st.wSecond = static_cast<WORD>(t.seconds().count());
        return ReadText([&st](wchar_t* buffer, int size) {
            return GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &st, nullptr, buffer, size);
        });
    }
};

}  // namespace

LocaleSettings ReadUserLocale() {
    LocaleSettings locale;
    ReadSetting(LOCALE_SDECIMAL, locale.decimal);
    ReadSetting(LOCALE_STHOUSAND, locale.thousands);
    ReadSetting(LOCALE_SSHORTDATE, locale.shortDate);
    ReadSetting(LOCALE_STIMEFORMAT, locale.longTime);
    ReadSetting(LOCALE_S1159, locale.am);
    ReadSetting(LOCALE_S2359, locale.pm);
    ReadNames(kMonthNames, locale.monthNames);
    // A name that cannot be read stays empty: the name just read stands for it.
    for (std::size_t i = 0; i < kMonthNames.size(); ++i) {
        ReadSetting(kMonthNames[i] | LOCALE_RETURN_GENITIVE_NAMES, locale.genitiveMonthNames[i]);
    }
    ReadNames(kAbbrevMonthNames, locale.abbrevMonthNames);
    ReadNames(kDayNames, locale.dayNames);
    ReadNames(kAbbrevDayNames, locale.abbrevDayNames);
    locale.dateTime = std::make_shared<WinDateTimeFormat>();
    return locale;
}

}  // namespace quorvel::win32
