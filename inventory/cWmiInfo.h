// The inventory collector: one computer's WMI classes into an InfoTable.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inventory/InfoTable.h"
#include "platform/Locale.h"
#include "platform/PropertyValue.h"
#include "platform/Wmi.h"

namespace quorvel {

// What a collection went through, for a caller that asks: whether the
// connection was made and which classes' queries or enumerations failed.
struct WmiOutcome {
    bool connected = false;
    // Class names in the collector's order; empty when not connected.
    std::vector<std::string> failedClasses;
    // Blocks appended per appending section, in the collector's order:
    // disks, printers, shares, services, network adapters.
    std::array<std::int32_t, 5> appendedBlocks{};
};

namespace inventory {
enum class ValueForm : std::uint8_t;
struct FixedSection;
struct BlockSection;
}  // namespace inventory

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
    };

    // Fixed block, rows 0 to 27.
    SectionRun GetOperatingSystemInfo(IWmiServices* services, InfoTable& table) const;
    SectionRun GetComputerSystemInfo(IWmiServices* services, InfoTable& table) const;
    // Appended rows; row is the index of the last filled row.
    SectionRun GetLogicalDiskInfo(IWmiServices* services, InfoTable& table, std::int32_t& row) const;
    SectionRun GetPrinterInfo(IWmiServices* services, InfoTable& table, std::int32_t& row) const;
    SectionRun GetShareInfo(IWmiServices* services, InfoTable& table, std::int32_t& row) const;
    SectionRun GetServiceInfo(IWmiServices* services, InfoTable& table, std::int32_t& row) const;
    SectionRun GetNetworkAdapterInfo(IWmiServices* services, InfoTable& table, std::int32_t& row) const;

    // The two walkers every section is a table for.
    SectionRun FillFixedRows(IWmiServices* services, InfoTable& table, const inventory::FixedSection& section) const;
    SectionRun AppendBlocks(IWmiServices* services, InfoTable& table, std::int32_t& row,
                            const inventory::BlockSection& section) const;
    // nullopt: nothing is stored (a null or unreadable value).
    std::optional<std::string> MakeValueText(inventory::ValueForm form, const PropertyValue& value) const;

    std::string FormatKilobytes(const PropertyValue& value) const;
    std::string FormatMegabytes(const PropertyValue& value) const;
    std::string FormatWmiDateTime(std::string text) const;

    IWmiScripting& wmi_;
    const LocaleSettings& locale_;
};

}  // namespace quorvel
