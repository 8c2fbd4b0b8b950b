// Small builders for substitute WMI machines and a reader for the formatters
// that cWmiInfo keeps private.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "inventory/cWmiInfo.h"
#include "platform/PropertyValue.h"
#include "platform/sim/SimWmi.h"
#include "platform/sim/SimWorld.h"

namespace quorvel {

struct cWmiInfoTestAccess {
    // The formatters touch no WMI; a scripting object that never connects will do.
    struct NoWmi final : IWmiScripting {
        std::unique_ptr<IWmiServices> ConnectByMoniker(std::string_view) override { return nullptr; }
        std::optional<WmiFailure> LastFailure() const override { return std::nullopt; }
    };
    static std::string Kilobytes(const LocaleSettings& l, const PropertyValue& v) {
        NoWmi wmi;
        return cWmiInfo(wmi, l).FormatKilobytes(v);
    }
    static std::string Megabytes(const LocaleSettings& l, const PropertyValue& v) {
        NoWmi wmi;
        return cWmiInfo(wmi, l).FormatMegabytes(v);
    }
    static std::string DateTime(const LocaleSettings& l, std::string t) {
        NoWmi wmi;
        return cWmiInfo(wmi, l).FormatWmiDateTime(std::move(t));
    }
};

namespace fixtures {

using sim::SimClass;
using sim::SimInstance;
using sim::SimProperty;

inline PropertyValue Text(std::string s) { return PropertyValue::Text(std::move(s)); }
inline PropertyValue Int(std::int64_t i) { return PropertyValue::Integer(i); }
inline PropertyValue Bool(bool b) { return PropertyValue::Boolean(b); }
inline PropertyValue Null() { return PropertyValue::Null(); }

inline SimProperty Prop(std::string name, PropertyValue value) { return {std::move(name), std::move(value)}; }
inline SimProperty NameFails(PropertyValue value) { return {std::nullopt, std::move(value)}; }
inline SimProperty ValueFails(std::string name) { return {std::move(name), std::nullopt}; }

inline SimClass Instances(std::vector<SimInstance> instances) {
    SimClass c;
    c.instances = std::move(instances);
    return c;
}

inline LocaleSettings German() {
    LocaleSettings l;
    l.decimal = ",";
    l.thousands = ".";
    l.shortDate = "dd.MM.yyyy";
    l.longTime = "HH:mm:ss";
    l.am = "";
    l.pm = "";
    return l;
}

// A world of one computer, "HOST", whose classes the test fills in.
struct Machine {
    Machine() = default;
    // host refers into world: a copy would refer into the original.
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    sim::SimWmiWorld world;
    sim::SimComputer& host = world.computers["HOST"];
    LocaleSettings locale;

    InfoTable Collect(const std::string& name = "HOST") {
        sim::SimWmi wmi(world);
        return cWmiInfo(wmi, locale).GetWmiInfo(name);
    }
};

// Rows first..last of a table as "label: value" lines.
inline std::vector<std::string> Lines(const InfoTable& t, std::int32_t first, std::int32_t last) {
    std::vector<std::string> out;
    for (std::int32_t r = first; r <= last && r <= t.UBound(); ++r) {
        out.push_back(t.Cell(r, InfoTable::kLabel) + ": " + t.Cell(r, InfoTable::kValue));
    }
    return out;
}

}  // namespace fixtures
}  // namespace quorvel
