// A WMI property value as the platform delivers it. Its text form (what a
// table cell receives) is made in one place: inventory/ValueText.h.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quorvel {

class PropertyValue {
public:
    enum class Kind : std::uint8_t { Empty, Null, Boolean, Integer, Real, Text, Array, Other };

    struct EmptyTag { bool operator==(const EmptyTag&) const = default; };
    struct NullTag { bool operator==(const NullTag&) const = default; };
    // Embedded objects and what else has no value of ours.
    struct OtherTag { bool operator==(const OtherTag&) const = default; };

    PropertyValue() : v_(EmptyTag{}) {}

    static PropertyValue Empty() { return PropertyValue(EmptyTag{}); }
    static PropertyValue Null() { return PropertyValue(NullTag{}); }
    static PropertyValue Other() { return PropertyValue(OtherTag{}); }
    static PropertyValue Boolean(bool b) { return PropertyValue(b); }
    static PropertyValue Integer(std::int64_t i) { return PropertyValue(i); }
    static PropertyValue Unsigned(std::uint64_t u) { return PropertyValue(u); }
    static PropertyValue Real(double d) { return PropertyValue(d); }
    // UTF-8 text.
    static PropertyValue Text(std::string s) { return PropertyValue(std::move(s)); }
    // An array property: its elements in the platform's order (no element
    // is itself an array on WMI). The report gives it no text form.
    static PropertyValue Array(std::vector<PropertyValue> elements) { return PropertyValue(std::move(elements)); }

    Kind kind() const {
        return std::visit(
            [](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, EmptyTag>) return Kind::Empty;
                else if constexpr (std::is_same_v<T, NullTag>) return Kind::Null;
                else if constexpr (std::is_same_v<T, OtherTag>) return Kind::Other;
                else if constexpr (std::is_same_v<T, bool>) return Kind::Boolean;
                else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) return Kind::Integer;
                else if constexpr (std::is_same_v<T, double>) return Kind::Real;
                else if constexpr (std::is_same_v<T, std::vector<PropertyValue>>) return Kind::Array;
                else {
                    static_assert(std::is_same_v<T, std::string>, "every alternative has its kind");
                    return Kind::Text;
                }
            },
            v_);
    }

    bool boolean() const { return std::get<bool>(v_); }
    // Integers: signed, or unsigned for the 64-bit counts that do not fit.
    bool isUnsigned() const { return std::holds_alternative<std::uint64_t>(v_); }
    std::int64_t integer() const { return std::get<std::int64_t>(v_); }
    std::uint64_t unsignedInteger() const { return std::get<std::uint64_t>(v_); }
    double real() const { return std::get<double>(v_); }
    const std::string& text() const { return std::get<std::string>(v_); }
    const std::vector<PropertyValue>& elements() const { return std::get<std::vector<PropertyValue>>(v_); }

    bool operator==(const PropertyValue&) const = default;

private:
    template <class T>
    explicit PropertyValue(T v) : v_(std::move(v)) {}

    std::variant<EmptyTag, NullTag, OtherTag, bool, std::int64_t, std::uint64_t, double, std::string,
                 std::vector<PropertyValue>>
        v_;
};

}  // namespace quorvel
