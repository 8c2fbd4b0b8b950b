/*
 * Turns locale text into doubles and doubles into grouped text with two decimals. Reading rewrites
 * the text into the plain form that std::from_chars takes and rejects it if anything is left over;
 * ValueToReal sends text values down that path and converts the other kinds directly. Writing goes
 * through 15 decimal digits and rounds on those, not on the binary value. Nothing is shared
 * between calls; the separators come from the LocaleSettings passed in.
 */
#include "inventory/LocaleNumber.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "platform/Text.h"

namespace quorvel {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An empty token never matches. Otherwise an empty thousands separator would succeed without
// consuming anything, and the digit loop would not end.
bool Consume(std::string_view& s, std::string_view token) {
    if (token.empty() || s.substr(0, token.size()) != token) return false;
    s.remove_prefix(token.size());
    return true;
}

}  // namespace

// With "," for thousands and "." for decimals, "-1,234.5e2" is rebuilt as "-1234.5e2" and gives
// -123450.
std::optional<double> ParseLocaleNumber(std::string_view text, const LocaleSettings& locale) {
    std::string_view s = TrimBlanks(text);
    // Rebuilt in the "C" form that from_chars reads.
    std::string plain;
    plain.reserve(s.size() + 2);
    if (Consume(s, "-")) {
        plain += '-';
    } else {
        // A plus sign is dropped because from_chars does not accept a leading one.
        Consume(s, "+");
    }
    bool digits = false;
    while (!s.empty()) {
        if (IsDigit(s.front())) {
            plain += s.front();
            s.remove_prefix(1);
            // Group sizes are not checked, so "1,2,3" reads as 123, but a separator before the
            // first digit ends the number. If both separators are the same text, it counts as the
            // decimal one.
            digits = true;
        } else if (digits && locale.thousands != locale.decimal && Consume(s, locale.thousands)) {
            // grouping is only decoration
        } else {
            break;
        }
    }
    if (Consume(s, locale.decimal)) {
        plain += '.';
        while (!s.empty() && IsDigit(s.front())) {
            plain += s.front();
            s.remove_prefix(1);
            digits = true;
        }
    }
    // One digit on either side of the separator is enough: ".5" and "5." pass, a lone separator
    // does not.
    if (!digits) return std::nullopt;
    if (!s.empty() && (s.front() == 'e' || s.front() == 'E')) {
        s.remove_prefix(1);
        plain += 'e';
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
            plain += s.front();
            s.remove_prefix(1);
        }
        if (s.empty() || !IsDigit(s.front())) return std::nullopt;
        while (!s.empty() && IsDigit(s.front())) {
            plain += s.front();
            s.remove_prefix(1);
        }
    }
    if (!s.empty()) return std::nullopt;
    double value = 0;
    const char* first = plain.data();
    const char* last = plain.data() + plain.size();
    const auto r = std::from_chars(first, last, value);
    // A value too large for a double, such as "1e999", is reported here as out of range.
    if (r.ec != std::errc() || r.ptr != last || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<double> ValueToReal(const PropertyValue& value, const LocaleSettings& locale) {
    switch (value.kind()) {
        case PropertyValue::Kind::Empty: return 0.0;
        case PropertyValue::Kind::Boolean: return value.boolean() ? -1.0 : 0.0;
        case PropertyValue::Kind::Integer:
            // Integers beyond 2^53 may be rounded to the nearest double.
            return value.isUnsigned() ? static_cast<double>(value.unsignedInteger())
                                      : static_cast<double>(value.integer());
        case PropertyValue::Kind::Real:
            if (!std::isfinite(value.real())) return std::nullopt;
            return value.real();
        case PropertyValue::Kind::Text: return ParseLocaleNumber(value.text(), locale);
        case PropertyValue::Kind::Null:
        case PropertyValue::Kind::Array:
        case PropertyValue::Kind::Other: break;
    }
    return std::nullopt;
}

std::string FormatStandard(double value, const LocaleSettings& locale) {
    if (!std::isfinite(value)) value = 0.0;
    // 15 significant digits, d.dddddddddddddde±x: the value's text form.
    char buf[64];
    // One digit before the point and 14 after. 1.005, stored slightly below that, becomes
    // 1.00500000000000e+00 and so ends up as 1.01.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    if (r.ec != std::errc()) return "0" + locale.decimal + "00";
    const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    const bool negative = sci.front() == '-';
    const std::size_t mantissaStart = negative ? 1 : 0;
    const std::size_t ePos = sci.find('e');
    std::string digits;  // the 15 significant digits
    for (std::size_t i = mantissaStart; i < ePos; ++i) {
        if (IsDigit(sci[i])) digits += sci[i];
    }
    const int exponent = std::atoi(std::string(sci.substr(ePos + 1)).c_str());

    // Fixed-point digits: integer part and exactly two decimals, rounded on
    // the decimal digits (so 0.125 gives 0.13, as the text reads).
    const int intDigits = exponent + 1;  // digits before the point; may be <= 0
    std::string fixed;                   // integer digits followed by 2 decimals
    const int total = (intDigits > 0 ? intDigits : 0) + 2;
    const int lead = intDigits < 0 ? -intDigits : 0;  // zeros right after the point
    // digit at fixed position k (0-based from the first integer digit or the
    // first decimal when there are no integer digits)
    auto digitAt = [&](int k) -> int {
        // index into `digits`
        const int idx = intDigits > 0 ? k : k - lead;
        // Places outside the 15 digits read as 0, which pads both small fractions and very large
        // numbers.
        if (idx < 0 || idx >= static_cast<int>(digits.size())) return 0;
        return digits[static_cast<std::size_t>(idx)] - '0';
    };
    fixed.reserve(static_cast<std::size_t>(total) + 1);
    for (int k = 0; k < total; ++k) fixed += static_cast<char>('0' + digitAt(k));
    // The carry runs left through nines. For 9.996 the digits 999 become 000, k drops below 0 and
    // a 1 is put in front, giving 10.00.
    if (digitAt(total) >= 5) {
        int k = total - 1;
        while (k >= 0 && fixed[static_cast<std::size_t>(k)] == '9') fixed[static_cast<std::size_t>(k--)] = '0';
        if (k >= 0) {
            ++fixed[static_cast<std::size_t>(k)];
        } else {
            fixed.insert(fixed.begin(), '1');
        }
    }
    std::string intPart = fixed.substr(0, fixed.size() - 2);
    const std::string decimals = fixed.substr(fixed.size() - 2);
    // The integer part is empty for values below 1 that did not carry; it then becomes "0".
    const std::size_t firstNonZero = intPart.find_first_not_of('0');
    intPart = firstNonZero == std::string::npos ? "0" : intPart.substr(firstNonZero);

    std::string out;
    // A value that rounds to zero shows no sign.
    if (negative && (intPart != "0" || decimals != "00")) out += '-';
    const std::size_t n = intPart.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A separator goes wherever the digits still to come are a multiple of three: 1234567 gets
        // one before the 2 and one before the 5.
        if (i != 0 && (n - i) % 3 == 0) out += locale.thousands;
        out += intPart[i];
    }
    out += locale.decimal;
    out += decimals;
    return out;
}

}  // namespace quorvel
