// The inventory collector: one computer's WMI classes into an InfoTable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "inventory/InfoTable.h"
#include "platform/Locale.h"
#include "platform/PropertyValue.h"
#include "platform/Wmi.h"

namespace quorvel {

namespace inventory {
enum class ValueForm : std::uint8_t;
struct FixedSection;
struct BlockSection;
}  // namespace inventory

class cWmiInfo {
public:
    cWmiInfo(IWmiScripting& wmi, const LocaleSettings& locale) : wmi_(wmi), locale_(locale) {}

    // Never fails: an unreachable computer gives rows 0 to 27, all empty.
    InfoTable GetWmiInfo(const std::string& xi_strComputerName);

private:
    friend struct cWmiInfoTestAccess;  // the formatters, for unit tests

    // Fixed block, rows 0 to 27.
    void GetOperatingSystemInfo(IWmiServices* services, InfoTable& table) const;
    void GetComputerSystemInfo(IWmiServices* services, InfoTable& table) const;
    // Appended rows; row is the index of the last filled row.
    void GetLogicalDiskInfo(IWmiServices* services, InfoTable& table, std::int32_t& row) const;
    void GetPrinterInfo(IWmiServices* services, InfoTable& table, std::int32_t& row) const;
    void GetShareInfo(IWmiServices* services, InfoTable& table, std::int32_t& row) const;
    void GetServiceInfo(IWmiServices* services, InfoTable& table, std::int32_t& row) const;
    void GetNetworkAdapterInfo(IWmiServices* services, InfoTable& table, std::int32_t& row) const;

    // The two walkers every section is a table for.
    void FillFixedRows(IWmiServices* services, InfoTable& table, const inventory::FixedSection& section) const;
    void AppendBlocks(IWmiServices* services, InfoTable& table, std::int32_t& row,
                      const inventory::BlockSection& section) const;
    // nullopt: nothing is stored (a null or unreadable value).
    std::optional<std::string> MakeValueText(inventory::ValueForm form, const PropertyValue& value) const;

    std::string FormatKilobytes(PropertyValue value) const;
    std::string FormatMegabytes(PropertyValue value) const;
    std::string FormatWmiDateTime(std::string text) const;

    IWmiScripting& wmi_;
    const LocaleSettings& locale_;
};

}  // namespace quorvel
