// The inventory collector: one computer's WMI classes into an InfoTable.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inventory/InfoTable.h"
#include "inventory/Sections.h"
#include "platform/Locale.h"
#include "platform/PropertyValue.h"
#include "platform/Wmi.h"

namespace quorvel {

// What a collection went through, for a caller that asks: whether the
// connection was made, which classes failed and why, and the raw values the
// table's rows were made from.
struct WmiClassFailure {
    std::string className;
    // Why, when the platform tells.
    std::optional<WmiFailure> failure;
};

struct WmiOutcome {
    bool connected = false;
    // Why the connect failed, when it was tried and the platform tells.
    std::optional<WmiFailure> connectFailure;
    // In the collector's order; empty when not connected.
    std::vector<WmiClassFailure> failures;
    std::vector<std::string> FailedClasses() const {
        std::vector<std::string> names;
        for (const WmiClassFailure& f : failures) names.push_back(f.className);
        return names;
    }
    // Rows 0 to 27: the value each row's text was made from (Empty when the
    // row holds none).
    std::array<PropertyValue, inventory::kFixedRowCount> fixedValues{};
    // One per appended block, in table order: its section (an index into
    // inventory::kBlockSections) and the values of the section's rows.
    struct Block {
        std::size_t section = 0;
        std::vector<PropertyValue> values;
    };
    std::vector<Block> blocks;
    // Blocks appended per section of inventory::kBlockSections.
    std::array<std::int32_t, inventory::kBlockSectionCount> appendedBlocks{};
};

class cWmiInfo {
public:
    cWmiInfo(IWmiScripting& wmi, const LocaleSettings& locale) : wmi_(wmi), locale_(locale) {}

    // Never fails: an unreachable computer gives rows 0 to 27, all empty. A
    // name holding '\', '/' or NUL is not tried: the connect fails without a call.
    InfoTable GetWmiInfo(const std::string& xi_strComputerName);
    // The same table; xo_outcome tells what the collection went through.
    InfoTable GetWmiInfo(const std::string& xi_strComputerName, WmiOutcome& xo_outcome);

private:
    friend struct cWmiInfoTestAccess;  // the formatters, for unit tests

    // How one section went: whether its query and enumeration worked, and
    // how many blocks it appended.
    struct SectionRun {
        bool worked = true;
        std::int32_t blocks = 0;
        std::optional<WmiFailure> failure;  // why it did not work, when told
    };

    // The two walkers every section is a table for.
    SectionRun FillFixedRows(IWmiServices* services, InfoTable& table, const inventory::FixedSection& section,
                             WmiOutcome& outcome) const;
    SectionRun AppendBlocks(IWmiServices* services, InfoTable& table, std::int32_t& row, std::size_t section,
                            WmiOutcome& outcome) const;
    // nullopt: nothing is stored (a null or unreadable value).
    std::optional<std::string> MakeValueText(inventory::ValueForm form, const PropertyValue& value) const;

    std::string FormatKilobytes(const PropertyValue& value) const;
    std::string FormatMegabytes(const PropertyValue& value) const;
    std::string FormatWmiDateTime(std::string text) const;

    IWmiScripting& wmi_;
    const LocaleSettings& locale_;
};

}  // namespace quorvel
