// The WMI scripting operations the inventory reads through: connect by
// moniker, InstancesOf, enumerate instances, Properties_, Name, Value.
// Every operation can fail; a failure is an empty result the caller tests,
// and the connect, the query and the enumeration also say why.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/PropertyValue.h"

namespace quorvel {

// Why a WMI call failed, as the platform tells it: its HRESULT and the
// platform's message text for it (trimmed, one line; empty when the
// platform has none).
struct WmiFailure {
    std::uint32_t hresult = 0;
    std::string text;
    bool operator==(const WmiFailure&) const = default;
};

// wbemFlagReturnImmediately
inline constexpr long kWbemFlagReturnImmediately = 16;

class IWmiProperty {
public:
    virtual ~IWmiProperty() = default;
    // The property's name as the class defines it (UTF-8); nullopt: unreadable.
    virtual std::optional<std::string> Name() = 0;
    // nullopt: the value cannot be read.
    virtual std::optional<PropertyValue> Value() = 0;
};

// Properties_ of one instance, walked once in the platform's order.
class IWmiPropertySet {
public:
    virtual ~IWmiPropertySet() = default;
    // The next property; nullptr when exhausted or the enumeration fails.
    virtual std::unique_ptr<IWmiProperty> Next() = 0;
};

class IWmiObject {
public:
    virtual ~IWmiObject() = default;
    // nullptr when the property set cannot be had.
    virtual std::unique_ptr<IWmiPropertySet> Properties_() = 0;
};

// The instances of one class, walked once in the platform's order.
class IWmiObjectSet {
public:
    virtual ~IWmiObjectSet() = default;
    // The next instance; nullptr when exhausted or the enumeration fails.
    virtual std::unique_ptr<IWmiObject> Next() = 0;
    // After Next gave nullptr: why the enumeration broke off (an error, no
    // answer in time); nullopt when every instance was handed out.
    virtual std::optional<WmiFailure> Failure() const = 0;
    bool Failed() const { return Failure().has_value(); }
};

class IWmiServices {
public:
    virtual ~IWmiServices() = default;
    // nullptr when the query is refused or the class is missing.
    virtual std::unique_ptr<IWmiObjectSet> InstancesOf(std::string_view className, long flags) = 0;
    // Why the last InstancesOf gave nullptr; nullopt after one that worked.
    virtual std::optional<WmiFailure> LastFailure() const = 0;
};

// A computer name that names one computer and nothing else: a '\' or '/'
// would turn the moniker's path into another host or namespace
// ("A\root\default\..", "A/B"), and a NUL would cut it short at the platform.
inline bool IsPlainComputerName(std::string_view name) {
    return name.find_first_of(std::string_view("\\/\0", 3)) == std::string_view::npos;
}

class IWmiScripting {
public:
    virtual ~IWmiScripting() = default;
    // moniker: "winMgmts:\\NAME" (UTF-8). nullptr when the connect fails.
    virtual std::unique_ptr<IWmiServices> ConnectByMoniker(std::string_view moniker) = 0;
    // Why the last ConnectByMoniker gave nullptr; nullopt after one that worked.
    virtual std::optional<WmiFailure> LastFailure() const = 0;
};

}  // namespace quorvel
