// The one place that turns a PropertyValue into the text a table cell holds.
#pragma once

#include <optional>
#include <string>

#include "platform/Locale.h"
#include "platform/PropertyValue.h"

namespace quorvel {

// Empty: "", boolean: "True"/"False", integer: its digits, real: up to 15
// significant digits with the user's decimal separator, text: itself.
// nullopt for null, arrays and objects: they have no text form and a store of
// them is skipped.
std::optional<std::string> ValueText(const PropertyValue& value, const LocaleSettings& locale);

}  // namespace quorvel
