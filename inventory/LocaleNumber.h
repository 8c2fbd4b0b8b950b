// Numbers read and written in the user's locale: the reading of numeric text
// and the "Standard" number format of the byte-count formatters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Locale.h"
#include "platform/PropertyValue.h"

namespace quorvel {

// Numeric text in the user's locale: spaces around it, an optional sign,
// digits with the thousands separator among the integer digits, the decimal
// separator, an optional exponent. nullopt when the text is no number or its
// value is out of range.
std::optional<double> ParseLocaleNumber(std::string_view text, const LocaleSettings& locale);

// A value as a real: numbers unchanged, booleans -1/0, empty 0, numeric text
// read in the user's locale. nullopt for null, arrays, objects, other text.
std::optional<double> ValueToReal(const PropertyValue& value, const LocaleSettings& locale);

// The "Standard" format: the value taken to 15 significant digits, then
// grouped by three with the thousands separator, at least one integer digit
// and exactly two decimals (rounded half away from zero).
std::string FormatStandard(double value, const LocaleSettings& locale);

}  // namespace quorvel
