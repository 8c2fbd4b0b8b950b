// The user's locale of a German prefix, run by german-locale.sh: GermanLocale
// with the locale's own pictures, GermanCustomPictures once the user has set
// the short date "dddd, d. MMMM yyyy" and the long time "HH:mm:ss 'Uhr'"; the
// locale contract holds under both.
#include "tests/platform/LocaleContract.h"

#include "inventory/LocaleDateTime.h"
#include "inventory/LocaleNumber.h"
#include "inventory/ValueText.h"
#include "platform/win32/Win32Platform.h"

#include <windows.h>

#include <array>
#include <string>

namespace quorvel {
namespace {

class WinLocaleEnv {
public:
    LocaleSettings Settings() { return win32::ReadUserLocale(); }
};

}  // namespace

namespace contract {
INSTANTIATE_TYPED_TEST_SUITE_P(German, LocaleContract, WinLocaleEnv);
}  // namespace contract

namespace {

struct DateCase {
    const char* text;
    const char* expected;
};

void ExpectDates(const DateCase (&cases)[4]) {
    const LocaleSettings locale = win32::ReadUserLocale();
    for (const DateCase& c : cases) EXPECT_EQ(FormatWmiDateTimeText(c.text, locale), c.expected) << c.text;
}

class GermanLocale : public ::testing::Test {
protected:
    void SetUp() override {
        std::array<wchar_t, LOCALE_NAME_MAX_LENGTH> name{};
        ASSERT_GT(GetUserDefaultLocaleName(name.data(), static_cast<int>(name.size())), 0);
        ASSERT_EQ(std::wstring(name.data()), L"de-DE") << "the prefix's user locale is not German";
    }
};
using GermanCustomPictures = GermanLocale;

TEST_F(GermanLocale, SeparatorsPicturesAndNamesAreTheLocales) {
    const LocaleSettings locale = win32::ReadUserLocale();
    EXPECT_EQ(locale.decimal, ",");
    EXPECT_EQ(locale.thousands, ".");
    EXPECT_EQ(locale.shortDate, "d.M.yyyy");
    EXPECT_EQ(locale.longTime, "HH:mm:ss");
    EXPECT_EQ(locale.monthNames[2], "M\xC3\xA4rz");
    EXPECT_EQ(locale.dayNames[0], "Sonntag");
    EXPECT_EQ(locale.dayNames[1], "Montag");
    // What the byte counts and reals of the report become.
    EXPECT_EQ(FormatStandard(1048576.0 / 1024.0, locale), "1.024,00");
    EXPECT_EQ(ValueToReal(PropertyValue::Text("1.048.576"), locale), 1048576.0);
    EXPECT_EQ(ValueText(PropertyValue::Real(812.5), locale), "812,5");
}

TEST_F(GermanLocale, WmiDateTimesReadInTheLocale) {
    ExpectDates({
        {"20040315213005.000000+060", "15.3.2004 -- 21:30:05"},
        {"20041315000000.000000+000", "15.1.2005 -- 00:00:00"},   // month 13, carried before formatting
        {"20030229120000.000000+000", "1.3.2003 -- 12:00:00"},    // no February 29 in 2003
        {"15000315213005.000000+000", "15.3.1500 -- 21:30:05"},   // before 1601: our own pictures
    });
}

TEST_F(GermanCustomPictures, TheUsersOwnPicturesWithTheLocalesNames) {
    EXPECT_EQ(win32::ReadUserLocale().shortDate, "dddd, d. MMMM yyyy");
    EXPECT_EQ(win32::ReadUserLocale().longTime, "HH:mm:ss 'Uhr'");
    ExpectDates({
        {"20040315213005.000000+060", "Montag, 15. M\xC3\xA4rz 2004 -- 21:30:05 Uhr"},
        {"20140101000000.000000+000", "Mittwoch, 1. Januar 2014 -- 00:00:00 Uhr"},
        {"20040300000000.000000+000", "Sonntag, 29. Februar 2004 -- 00:00:00 Uhr"},  // day 0
        {"15000315213005.000000+000", "Donnerstag, 15. M\xC3\xA4rz 1500 -- 21:30:05 Uhr"},
    });
}

}  // namespace
}  // namespace quorvel
