/*
 * Turns a property's value into text that does not change with the locale. PlainValue picks the
 * form by the value's kind and calls itself for the elements of an array. PlainDateValue first
 * tries a text as a WMI date and falls back on the text as it stands; values of other kinds go
 * straight to PlainValue.
 */
#include "report/PlainValue.h"

#include <charconv>
#include <system_error>
#include <type_traits>

namespace quorvel::report {
namespace {

template <class Number>
std::string Digits(Number number) {
    // Room for the longest number: 20 characters for a 64-bit integer, 24 for the shortest form of
    // a double.
    char text[40];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, number);
    return ec == std::errc() ? std::string(text, end) : std::string();
}

bool AllDigits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return !text.empty();
}

// Expects text that AllDigits accepted and few digits: the three of an offset give at most 999,
// far from overflow.
int Number(std::string_view digits) {
    int n = 0;
    for (const char c : digits) n = n * 10 + (c - '0');
    return n;
}

std::string TwoDigits(int n) { return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)}; }

}  // namespace

std::string PlainValue(const PropertyValue& value) {
    switch (value.kind()) {
        case PropertyValue::Kind::Boolean: return value.boolean() ? "True" : "False";
        case PropertyValue::Kind::Integer:
            return value.isUnsigned() ? Digits(value.unsignedInteger()) : Digits(value.integer());
        // Shortest round trip; "C" formatting whatever the locale.
        case PropertyValue::Kind::Real: return Digits(value.real());
        case PropertyValue::Kind::Text: return value.text();
        case PropertyValue::Kind::Array: {
            std::string joined;
            for (std::size_t k = 0; k < value.elements().size(); ++k) {
                // An element without a plain form keeps its place: 1, null, 3 gives "1;;3".
                if (k != 0) joined += ';';
                joined += PlainValue(value.elements()[k]);
            }
            return joined;
        }
        case PropertyValue::Kind::Empty:
        case PropertyValue::Kind::Null:
        case PropertyValue::Kind::Other: return {};
    }
    return {};
}

// "20240305143000.000000-330" becomes "2024-03-05T14:30:00-05:30", as 330 minutes are 5 hours and
// 30. The length is tested first, so the fixed positions read after it exist. The microseconds
// must be digits but are left out of the result.
std::string IsoFromWmiDate(std::string_view text) {
    // yyyymmddHHMMSS.mmmmmm+UUU
    if (text.size() != 25 || text[14] != '.' || (text[21] != '+' && text[21] != '-')) return {};
    if (!AllDigits(text.substr(0, 14)) || !AllDigits(text.substr(15, 6)) || !AllDigits(text.substr(22, 3))) return {};
    const int offset = Number(text.substr(22, 3));
    std::string iso;
    iso.reserve(25);
    iso.append(text.substr(0, 4)).append("-").append(text.substr(4, 2)).append("-").append(text.substr(6, 2));
    iso.append("T").append(text.substr(8, 2)).append(":").append(text.substr(10, 2)).append(":");
    iso.append(text.substr(12, 2));
    iso += text[21];
    iso.append(TwoDigits(offset / 60)).append(":").append(TwoDigits(offset % 60));
    return iso;
}

std::string PlainDateValue(const PropertyValue& value) {
    if (value.kind() != PropertyValue::Kind::Text) return PlainValue(value);
    std::string iso = IsoFromWmiDate(value.text());
    return iso.empty() ? value.text() : iso;
}

}  // namespace quorvel::report
