// The text a value takes in a cell, and the three formatters, under en-US and
// under a locale with other separators and pictures.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WmiFixtures.h"
#include "inventory/ValueText.h"

namespace quorvel {
namespace {

using fixtures::German;

// Checks how raw property values become cell text: the general text form, byte counts scaled to
// kilobytes or megabytes, and date texts cut into fields and written as date and time. Tables pair
// an input with the text expected under the default en-US settings and often under the German
// ones. The formatters are reached through cWmiInfoTestAccess, which takes the locale with each
// call. Dates are written from the locale's own pictures unless it carries a platform formatter;
// EchoFormat stands in for one, to show what it is handed and what happens when it refuses.
struct TextCase {
    PropertyValue value;
    // No value means that the input has no text form, which differs from an empty text: Empty
    // gives "", Null gives none.
    std::optional<std::string> us;
    std::optional<std::string> de;
};

// Of the numbers, only reals depend on the locale, through their decimal separator. Reals keep 15
// significant digits, so 0.1 + 0.2 loses its tail and becomes 0.3. 123456789012345 still fits in
// 15 digits, while 1e15 needs 16 and switches to an exponent; among small values 0.0001 stays
// plain and 0.000015 does not.
TEST(ValueText, EveryKindTakesItsTextFormOrNone) {
    const TextCase cases[] = {
        {PropertyValue::Empty(), "", ""},
        {PropertyValue::Null(), std::nullopt, std::nullopt},
        {PropertyValue::Other(), std::nullopt, std::nullopt},
        {PropertyValue::Boolean(true), "True", "True"},
        {PropertyValue::Boolean(false), "False", "False"},
        {PropertyValue::Integer(42), "42", "42"},
        {PropertyValue::Integer(1234567), "1234567", "1234567"},  // never grouped
        {PropertyValue::Integer(-7), "-7", "-7"},
        {PropertyValue::Integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808",
         "-9223372036854775808"},
        {PropertyValue::Unsigned(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615",
         "18446744073709551615"},
        {PropertyValue::Real(812.5), "812.5", "812,5"},
        {PropertyValue::Real(0.1 + 0.2), "0.3", "0,3"},  // 15 significant digits
        {PropertyValue::Real(2.0 / 3.0), "0.666666666666667", "0,666666666666667"},
        {PropertyValue::Real(123456789012345.0), "123456789012345", "123456789012345"},
        {PropertyValue::Real(1e15), "1E+15", "1E+15"},
        {PropertyValue::Real(0.0001), "0.0001", "0,0001"},
        {PropertyValue::Real(0.000015), "1.5E-05", "1,5E-05"},
        {PropertyValue::Real(-0.0), "0", "0"},
        {PropertyValue::Real(-2.25), "-2.25", "-2,25"},
        {PropertyValue::Real(std::nan("")), std::nullopt, std::nullopt},
        {PropertyValue::Text(" C:\\WINNT\t"), " C:\\WINNT\t", " C:\\WINNT\t"},
        {PropertyValue::Text(""), "", ""},
    };
    const LocaleSettings us;
    const LocaleSettings de = German();
    for (const TextCase& c : cases) {
        EXPECT_EQ(ValueText(c.value, us), c.us) << "en-US case " << (c.us ? *c.us : "(none)");
        EXPECT_EQ(ValueText(c.value, de), c.de) << "de case " << (c.de ? *c.de : "(none)");
    }
}

// Plain strings, not optionals, because these formatters give a text for every input here: what
// cannot be read as a number becomes zero.
struct ByteCase {
    PropertyValue value;
    std::string us;
    std::string de;
};

// The result is the number alone; the " K" seen in the table's rows is not part of it. The value
// is divided first and rounded to two decimals after: 1000 / 1024 = 0.9765625 gives 0.98. The
// largest unsigned value gives 18014398509481984, which 15 significant digits turn into
// 18014398509482000 before grouping.
TEST(FormatKilobytes, ScalesByKilobyteInStandardFormat) {
    const ByteCase cases[] = {
        {PropertyValue::Integer(1048576), "1,024.00", "1.024,00"},
        {PropertyValue::Text("2147483648"), "2,097,152.00", "2.097.152,00"},
        {PropertyValue::Integer(512), "0.50", "0,50"},
        {PropertyValue::Integer(1000), "0.98", "0,98"},
        {PropertyValue::Integer(128), "0.13", "0,13"},  // 0.125: half rounds away from zero
        {PropertyValue::Integer(5), "0.00", "0,00"},
        {PropertyValue::Integer(1099511627776), "1,073,741,824.00", "1.073.741.824,00"},
        {PropertyValue::Integer(-2048), "-2.00", "-2,00"},
        {PropertyValue::Integer(-5), "0.00", "0,00"},  // rounds to zero: no sign
        {PropertyValue::Unsigned(std::numeric_limits<std::uint64_t>::max()), "18,014,398,509,482,000.00",
         "18.014.398.509.482.000,00"},  // 15 significant digits, then the format
        {PropertyValue::Real(1536.0), "1.50", "1,50"},
        {PropertyValue::Null(), "0.00", "0,00"},
        {PropertyValue::Empty(), "0.00", "0,00"},
        {PropertyValue::Other(), "0.00", "0,00"},
        {PropertyValue::Text("abc"), "0.00", "0,00"},
        {PropertyValue::Text(""), "0.00", "0,00"},
        {PropertyValue::Text("1e400"), "0.00", "0,00"},  // out of range is no number
        {PropertyValue::Text(" 2048 "), "2.00", "2,00"},
    };
    const LocaleSettings us;
    const LocaleSettings de = German();
    for (const ByteCase& c : cases) {
        EXPECT_EQ(cWmiInfoTestAccess::Kilobytes(us, c.value), c.us) << c.us;
        EXPECT_EQ(cWmiInfoTestAccess::Kilobytes(de, c.value), c.de) << c.de;
    }
}

TEST(FormatKilobytes, ReadsNumericTextInTheUsersLocale) {
    const LocaleSettings us;
    const LocaleSettings de = German();
    // Group separators are skipped in reading: 1048576 / 1024 = 1024.
    EXPECT_EQ(cWmiInfoTestAccess::Kilobytes(us, PropertyValue::Text("1,048,576")), "1,024.00");
    EXPECT_EQ(cWmiInfoTestAccess::Kilobytes(us, PropertyValue::Text("1536.0")), "1.50");
    // An exponent is accepted in text: 1500 / 1024 = 1.4648, shown as 1.46.
    EXPECT_EQ(cWmiInfoTestAccess::Kilobytes(us, PropertyValue::Text("1.5e3")), "1.46");
    EXPECT_EQ(cWmiInfoTestAccess::Kilobytes(de, PropertyValue::Text("1.048.576")), "1.024,00");
    EXPECT_EQ(cWmiInfoTestAccess::Kilobytes(de, PropertyValue::Text("1536,0")), "1,50");
    // Separators of another locale are no part of a number here.
    EXPECT_EQ(cWmiInfoTestAccess::Kilobytes(de, PropertyValue::Text("1536.5")), "15,00");  // 15365 / 1024
    // The comma is the en-US group separator and is skipped wherever it stands, without a check of
    // the group size, so this reads as 15365 and not as 1536.5.
    EXPECT_EQ(cWmiInfoTestAccess::Kilobytes(us, PropertyValue::Text("1536,5")), "15.00");
    // Blanks around a number are allowed, as " 2048 " shows above, but a blank inside makes the
    // text no number.
    EXPECT_EQ(cWmiInfoTestAccess::Kilobytes(us, PropertyValue::Text("12 34")), "0.00");
    // Common C parsers accept this word as a floating-point value; here it must count as no number
    // and give zero.
    EXPECT_EQ(cWmiInfoTestAccess::Kilobytes(us, PropertyValue::Text("nan")), "0.00");

    // Separators of more than one byte, as a French locale has them.
    LocaleSettings fr;
    fr.decimal = ",";
    fr.thousands = "\xC2\xA0";  // no-break space
    // 1073741824 / 1024 = 1048576. The literal is split because a hex escape runs on through
    // following hex digits, and "\xA0" would otherwise take in the "048".
    EXPECT_EQ(cWmiInfoTestAccess::Kilobytes(fr, PropertyValue::Integer(1073741824)), "1\xC2\xA0" "048\xC2\xA0" "576,00");
    EXPECT_EQ(cWmiInfoTestAccess::Kilobytes(fr, PropertyValue::Text("1\xC2\xA0" "536,0")), "1,50");
}

// The divisor is 1024 * 1024, so 10737418240 / 1048576 = 10240. Values that are no number give
// zero, as with kilobytes.
TEST(FormatMegabytes, ScalesByMegabyte) {
    const ByteCase cases[] = {
        {PropertyValue::Text("10737418240"), "10,240.00", "10.240,00"},
        {PropertyValue::Integer(1048576000), "1,000.00", "1.000,00"},
        {PropertyValue::Integer(524288), "0.50", "0,50"},
        {PropertyValue::Null(), "0.00", "0,00"},
        {PropertyValue::Empty(), "0.00", "0,00"},
        {PropertyValue::Text("abc"), "0.00", "0,00"},
    };
    const LocaleSettings us;
    const LocaleSettings de = German();
    for (const ByteCase& c : cases) {
        EXPECT_EQ(cWmiInfoTestAccess::Megabytes(us, c.value), c.us) << c.us;
        EXPECT_EQ(cWmiInfoTestAccess::Megabytes(de, c.value), c.de) << c.de;
    }
}

// An empty expected text means that the input gives no date at all.
struct DateCase {
    const char* text;
    const char* us;
};

// Fields are cut by position, four characters for the year and two for each later one, and then
// carried like calendar arithmetic. Month 0 is December of the year before, so month -3 of 2004 is
// September 2003; day 0 of March 2004 is February 29. The range from 100-01-01 to 9999-12-31
// applies to the carried date, which is why day 0 of January 100 gives no text although its year
// field is in range.
TEST(FormatWmiDateTime, CutsFieldsAndCarriesOver) {
    const DateCase cases[] = {
        {"20040315093005.000000-300", "3/15/2004 -- 9:30:05 AM"},  // the offset changes nothing
        {"20140101000000.000000+000", "1/1/2014 -- 12:00:00 AM"},
        {"20040315133005", "3/15/2004 -- 1:30:05 PM"},
        {"2004031509300", "3/15/2004 -- 9:30:00 AM"},  // 13 characters: a one-digit second
        {"20041315000000", "1/15/2005 -- 12:00:00 AM"},  // month 13
        {"20040300120000", "2/29/2004 -- 12:00:00 PM"},  // day 0
        {"20040015000000", "12/15/2003 -- 12:00:00 AM"},  // month 0
        {"20040315096000", "3/15/2004 -- 10:00:00 AM"},  // minute 60
        {"20040315235960", "3/15/2004 -- 12:00:00 AM"},  // a time of day wraps, the date stays
        {"99991231235959", "12/31/9999 -- 11:59:59 PM"},
        {"2004 315093005", "3/15/2004 -- 9:30:05 AM"},  // " 3" reads as a number
        {"200403", ""},
        {"", ""},
        {"200403150930", ""},  // no second field
        {"2004xx15093005", ""},
        {"2004-315093005", "9/15/2003 -- 9:30:05 AM"},  // month -3
        {"1e90315093005", ""},   // year 1e90 does not fit 16 bits
        {"00990101000000", ""},  // before 100-01-01
        {"01000100000000", ""},  // day 0 of 100-01 is 99-12-31
        {"99991301000000", ""},  // month 13 of 9999
        {"20\xC3\xA9" "0315093005", ""},
    };
    const LocaleSettings us;
    for (const DateCase& c : cases) {
        EXPECT_EQ(cWmiInfoTestAccess::DateTime(us, c.text), c.us) << '"' << c.text << '"';
    }
}

TEST(FormatWmiDateTime, FollowsTheLocalesPictures) {
    EXPECT_EQ(cWmiInfoTestAccess::DateTime(German(), "20040315093005.000000-300"), "15.03.2004 -- 09:30:05");
    // Case matters in the pictures: M is the month and m the minute, H counts to 23 and h to 12,
    // so 13:30 is "13" or "01". A single t writes just the first letter of AM or PM. Two quotes in
    // a row write one quote, inside quoted text or outside it, and a quote left open runs to the
    // end of the picture.
    struct PictureCase {
        const char* shortDate;
        const char* longTime;
        const char* expected;
    } cases[] = {
        {"dd/MM/yy", "hh:mm:ss tt", "15/03/04 -- 01:30:05 PM"},
        {"d MMM yyyy", "H 'h' mm", "15 Mar 2004 -- 13 h 30"},
        {"dddd, MMMM d", "h:mm t", "Monday, March 15 -- 1:30 P"},
        {"yyyy''MM", "'It''s' HH:mm", "2004'03 -- It's 13:30"},
        {"yyyy-MM-dd", "HH:mm:ss 'Uhr", "2004-03-15 -- 13:30:05 Uhr"},  // unterminated quote
    };
    for (const PictureCase& c : cases) {
        LocaleSettings l;
        l.shortDate = c.shortDate;
        l.longTime = c.longTime;
        EXPECT_EQ(cWmiInfoTestAccess::DateTime(l, "20040315133005"), c.expected) << c.shortDate << " " << c.longTime;
    }
}

TEST(FormatWmiDateTime, NamesComeFromTheLocale) {
    LocaleSettings l = German();
    // Month names are indexed from January at 0 and day names from Sunday at 0, so 2 is March and
    // 1 is Monday, the weekday of 2004-03-15.
    l.monthNames[2] = "M\xC3\xA4rz";
    l.abbrevMonthNames[2] = "M\xC3\xA4r";
    l.dayNames[1] = "Montag";
    l.abbrevDayNames[1] = "Mo";
    // The quoted part must come out as typed, although it holds letters that would otherwise be
    // replaced by names.
    l.shortDate = "dddd, d. MMMM yyyy '(ddd, MMM)'";
    EXPECT_EQ(cWmiInfoTestAccess::DateTime(l, "20040315213005"), "Montag, 15. M\xC3\xA4rz 2004 (ddd, MMM) -- 21:30:05");
    l.shortDate = "ddd d MMM";
    EXPECT_EQ(cWmiInfoTestAccess::DateTime(l, "20040315213005"), "Mo 15 M\xC3\xA4r -- 21:30:05");

    // A full month name beside a day number takes the genitive form.
    LocaleSettings pl;
    pl.monthNames[2] = "marzec";
    pl.genitiveMonthNames[2] = "marca";
    // Split for the same reason as above: the "e" is a hex digit and would be read into the escape
    // before it.
    pl.dayNames[1] = "poniedzia\xC5\x82" "ek";
    // The genitive needs a full month name (MMMM) and a day number (d or dd) in the same picture.
    // The abbreviated month in the last case keeps its usual form.
    const struct {
        const char* shortDate;
        const char* expected;
    } cases[] = {
        {"d MMMM yyyy", "15 marca 2004"},
        {"dd MMMM", "15 marca"},
        {"dddd, MMMM yyyy", "poniedzia\xC5\x82" "ek, marzec 2004"},  // a day name is no day number
        {"MMMM yyyy", "marzec 2004"},
        {"MMMM yyyy 'd'", "marzec 2004 d"},                      // quoted text neither
        {"d MMM", "15 Mar"},
    };
    for (const auto& c : cases) {
        pl.shortDate = c.shortDate;
        EXPECT_EQ(cWmiInfoTestAccess::DateTime(pl, "20040315000000"), std::string(c.expected) + " -- 12:00:00 AM")
            << c.shortDate;
    }
}

// A platform formatter that shows what it was given, and refuses what it is told to.
class EchoFormat final : public IDateTimeFormat {
public:
    explicit EchoFormat(bool refuseDates = false, bool refuseTimes = false)
        : refuseDates_(refuseDates), refuseTimes_(refuseTimes) {}
    std::optional<std::string> ShortDate(const std::chrono::year_month_day& date) const override {
        // Recorded before the refusal, so that a test also sees the dates this formatter turns
        // down.
        dates.push_back(date);
        // Refusal by year lets the tests reach the fallback without the flag: 1601 is accepted and
        // 1600 is not.
        if (refuseDates_ || date.year() < std::chrono::year(kFirstFormattedYear)) return std::nullopt;
        return "D" + std::to_string(static_cast<int>(date.year())) + "-" +
               std::to_string(static_cast<unsigned>(date.month())) + "-" +
               std::to_string(static_cast<unsigned>(date.day()));
    }
    // Receives seconds since midnight: 21:30:05 is 75600 + 1800 + 5 = 77405.
    std::optional<std::string> LongTime(std::chrono::seconds timeOfDay) const override {
        if (refuseTimes_) return std::nullopt;
        return "T" + std::to_string(timeOfDay.count());
    }
    // Mutable because ShortDate() is const in the interface and still has to record its calls.
    mutable std::vector<std::chrono::year_month_day> dates;

private:
    bool refuseDates_;
    bool refuseTimes_;
};

// Carrying has to be finished before the platform is asked, so 2003-02-29 arrives as March 1. Date
// and time are asked for separately: for the year 1600 the date falls back to the locale's picture
// while the time still comes from the platform.
TEST(FormatWmiDateTime, ThePlatformWritesTheCarriedDateAndTime) {
    const DateCase cases[] = {
        {"20040315213005.000000+060", "D2004-3-15 -- T77405"},
        {"20041315000000", "D2005-1-15 -- T0"},           // month 13
        {"20040300120000", "D2004-2-29 -- T43200"},       // day 0
        {"20030229000000", "D2003-3-1 -- T0"},            // no February 29: carried, never passed as is
        {"20040315235960", "D2004-3-15 -- T0"},           // a time of day wraps
        {"16010101000000", "D1601-1-1 -- T0"},
        {"16000229000000", "2/29/1600 -- T0"},            // refused: our own pictures
        {"01000101000000", "1/1/0100 -- T0"},
        {"00990101000000", ""},                           // out of range: never asked
        {"200403", ""},
    };
    for (const DateCase& c : cases) {
        LocaleSettings l;
        // The test keeps its own pointer beside the one in the locale, to read the recorded dates
        // after the call.
        auto format = std::make_shared<EchoFormat>();
        l.dateTime = format;
        EXPECT_EQ(cWmiInfoTestAccess::DateTime(l, c.text), c.us) << '"' << c.text << '"';
        // Holds for refused dates too; ok() fails for a day that its month does not have.
        for (const auto& date : format->dates) EXPECT_TRUE(date.ok()) << '"' << c.text << '"';
    }
}

// Each half falls back on its own. With dates refused the German picture writes the date and the
// platform the time; with times refused it is the other way round.
TEST(FormatWmiDateTime, WhatThePlatformRefusesIsWrittenFromThePictures) {
    LocaleSettings l = German();
    l.dateTime = std::make_shared<EchoFormat>(true, false);
    EXPECT_EQ(cWmiInfoTestAccess::DateTime(l, "20040315213005"), "15.03.2004 -- T77405");
    l.dateTime = std::make_shared<EchoFormat>(false, true);
    EXPECT_EQ(cWmiInfoTestAccess::DateTime(l, "20040315213005"), "D2004-3-15 -- 21:30:05");
}

}  // namespace
}  // namespace quorvel
