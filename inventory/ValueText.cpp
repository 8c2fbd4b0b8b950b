/*
 * Turns one property value into cell text, choosing the form by the value's kind. Integers and
 * reals go through std::to_chars, which ignores the process locale, so the decimal separator is
 * put in afterwards from the settings passed in. A kind without a text form ends in nullopt, which
 * differs from the empty string an Empty value gives.
 */
#include "inventory/ValueText.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace quorvel {
namespace {

template <class Int>
std::string Digits(Int value) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// A real as up to 15 significant digits, no grouping; very large and very
// small magnitudes in exponent form ("1E+15", "1E-05").
std::string RealText(double value, const LocaleSettings& locale) {
    if (value == 0.0) return "0";  // also -0
    char buf[64];
    // Fifteen digits hide binary rounding noise: 0.1 + 0.2 comes out as "0.3", not
    // "0.30000000000000004".
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    if (r.ec != std::errc()) return "0";
    std::string out;
    out.reserve(static_cast<std::size_t>(r.ptr - buf) + locale.decimal.size());
    for (const char* p = buf; p != r.ptr; ++p) {
        // The separator is a string of its own length, so it is appended whole: 1.5 with ","
        // becomes "1,5".
        if (*p == '.') {
            out += locale.decimal;
        } else if (*p == 'e') {
            out += 'E';
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> ValueText(const PropertyValue& value, const LocaleSettings& locale) {
    switch (value.kind()) {
        case PropertyValue::Kind::Empty: return std::string();
        case PropertyValue::Kind::Boolean: return std::string(value.boolean() ? "True" : "False");
        case PropertyValue::Kind::Integer:
            return value.isUnsigned() ? Digits(value.unsignedInteger()) : Digits(value.integer());
        case PropertyValue::Kind::Real:
            if (!std::isfinite(value.real())) return std::nullopt;
            return RealText(value.real(), locale);
        case PropertyValue::Kind::Text: return value.text();
        case PropertyValue::Kind::Null:
        case PropertyValue::Kind::Array:
        case PropertyValue::Kind::Other: break;
    }
    return std::nullopt;
}

}  // namespace quorvel
