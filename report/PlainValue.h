// A property's value for machines: the same text on every locale, for the
// CSV and the history (the report keeps the texts for people).
#pragma once

#include <string>
#include <string_view>

#include "platform/PropertyValue.h"

namespace quorvel::report {

// An integer as its decimal digits; a real as the shortest text that reads
// back to the same double, with a full stop; a boolean True or False; a text
// as it is; an array its elements' plain values joined by ';'; empty, null
// and whatever has no plain form: "".
std::string PlainValue(const PropertyValue& value);

// The same, for a property read as a WMI date: a text in the form
// yyyymmddHHMMSS.mmmmmm+UUU (UUU minutes east of UTC, or -UUU) becomes
// YYYY-MM-DDTHH:MM:SS+HH:MM, keeping the offset the platform gave; any other
// text stays as it is.
std::string PlainDateValue(const PropertyValue& value);

// The WMI date form's conversion alone; nothing when `text` is not in it.
std::string IsoFromWmiDate(std::string_view text);

}  // namespace quorvel::report
