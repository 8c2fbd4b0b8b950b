// Values for machines: the same text whatever the locale, dates in ISO form
// with the offset the platform gave.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "report/PlainValue.h"

namespace quorvel::report {
namespace {

// Checks how a property value becomes text meant for machines. Two tables run values through
// PlainValue and PlainDateValue and compare the exact text, tracing each row so that a failing one
// can be told from the others. The first table covers the kinds of value; the second covers a
// 25-character date form that carries its offset in minutes, together with near misses that must
// come back unchanged.
TEST(PlainValue, EveryKindOfValue) {
    struct Case {
        const char* what;
        PropertyValue value;
        std::string plain;
    };
    const Case cases[] = {
        {"integer", PropertyValue::Integer(-42), "-42"},
        {"a count past 63 bits", PropertyValue::Unsigned(std::numeric_limits<std::uint64_t>::max()),
         "18446744073709551615"},
        {"a count given as text stays that text", PropertyValue::Text("17179869184"), "17179869184"},
        {"real", PropertyValue::Real(24678052.5), "24678052.5"},
        {"real, shortest round trip", PropertyValue::Real(0.1), "0.1"},
        {"real with an exponent", PropertyValue::Real(1e300), "1e+300"},
        {"true", PropertyValue::Boolean(true), "True"},
        {"false", PropertyValue::Boolean(false), "False"},
        {"text with a comma and quotes", PropertyValue::Text("a, \"b\""), "a, \"b\""},
        {"empty", PropertyValue::Empty(), ""},
        {"null", PropertyValue::Null(), ""},
        {"no plain form", PropertyValue::Other(), ""},
        {"array", PropertyValue::Array({PropertyValue::Text("10.0.0.5"), PropertyValue::Null(), PropertyValue::Integer(24)}),
         "10.0.0.5;;24"},
        {"array of one", PropertyValue::Array({PropertyValue::Boolean(true)}), "True"},
        {"empty array", PropertyValue::Array({}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PlainValue(c.value), c.plain);
    }
}

TEST(PlainValue, WmiDatesKeepTheirOffset) {
    struct Case {
        const char* text;
        std::string plain;
    };
    // The last three digits are minutes from UTC, so +060 becomes +01:00 and +330 becomes +05:30.
    // The clock time is not shifted, and the fraction is dropped: .123456 leaves 21:30:05.
    const Case cases[] = {
        {"20040315213005.000000+060", "2004-03-15T21:30:05+01:00"},
        {"20040315213005.123456-300", "2004-03-15T21:30:05-05:00"},
        {"20261224000000.000000+000", "2026-12-24T00:00:00+00:00"},
        {"20040315213005.000000+330", "2004-03-15T21:30:05+05:30"},
        // Anything else stays as it is.
        {"20040315213005.000000", "20040315213005.000000"},
        {"2004031521300x.000000+060", "2004031521300x.000000+060"},
        {"20040315213005.000000*060", "20040315213005.000000*060"},
        {"", ""},
        {"yesterday", "yesterday"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PlainDateValue(PropertyValue::Text(c.text)), c.plain);
    }
    // Values that are not text come out in their plain form: 5 as its digit, null as the empty
    // text.
    EXPECT_EQ(PlainDateValue(PropertyValue::Integer(5)), "5");
    EXPECT_EQ(PlainDateValue(PropertyValue::Null()), "");
}

}  // namespace
}  // namespace quorvel::report
