#include "inventory/cWmiInfo.h"

#include <exception>
#include <limits>
#include <memory>
#include <utility>

#include "inventory/LocaleDateTime.h"
#include "inventory/LocaleNumber.h"
#include "inventory/Sections.h"
#include "inventory/ValueText.h"
#include "platform/Text.h"

namespace quorvel {
namespace inventory {
namespace {

bool UpperTrimmedIs(std::string_view text, std::string_view expected) {
    return UpperCaseLatin(TrimSpaces(text)) == expected;
}

}  // namespace

bool KeyRowNotBlank(const InstanceBlock& block) { return !TrimSpaces(block.rows[0].value).empty(); }

bool StartedAndRunning(const InstanceBlock& block) {
    return UpperTrimmedIs(block.rows[0].value, "TRUE") && UpperTrimmedIs(block.rows[1].value, "RUNNING");
}

}  // namespace inventory

namespace {

constexpr double kKilo = 1024.0;

// One guarded step: a failure inside it (only an exhausted allocator can
// throw here) drops the step and the collection goes on.
template <class Step>
void Guarded(Step&& step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

// Shared by the walkers: the handled property of that name, or nullptr.
template <class Row>
const Row* Lookup(std::span<const Row> rows, std::string_view name) {
    for (const Row& r : rows) {
        if (r.property == name) return &r;
    }
    return nullptr;
}

}  // namespace

InfoTable cWmiInfo::GetWmiInfo(const std::string& xi_strComputerName) {
    std::unique_ptr<IWmiServices> services;
    Guarded([&] { services = wmi_.ConnectByMoniker("winMgmts:\\\\" + xi_strComputerName); });
    InfoTable table(InfoTable::kCapacityLastRow);
    Guarded([&] { GetOperatingSystemInfo(services.get(), table); });
    Guarded([&] { GetComputerSystemInfo(services.get(), table); });
    std::int32_t row = InfoTable::kFixedBlockLastRow;
    Guarded([&] { GetLogicalDiskInfo(services.get(), table, row); });
    Guarded([&] { GetPrinterInfo(services.get(), table, row); });
    Guarded([&] { GetShareInfo(services.get(), table, row); });
    Guarded([&] { GetServiceInfo(services.get(), table, row); });
    Guarded([&] { GetNetworkAdapterInfo(services.get(), table, row); });
    Guarded([&] { table.Resize(row); });
    return table;
}

void cWmiInfo::GetOperatingSystemInfo(IWmiServices* services, InfoTable& table) const {
    FillFixedRows(services, table, inventory::kOperatingSystem);
}

void cWmiInfo::GetComputerSystemInfo(IWmiServices* services, InfoTable& table) const {
    FillFixedRows(services, table, inventory::kComputerSystem);
}

void cWmiInfo::GetLogicalDiskInfo(IWmiServices* services, InfoTable& table, std::int32_t& row) const {
    AppendBlocks(services, table, row, inventory::kLogicalDisk);
}

void cWmiInfo::GetPrinterInfo(IWmiServices* services, InfoTable& table, std::int32_t& row) const {
    AppendBlocks(services, table, row, inventory::kPrinter);
}

void cWmiInfo::GetShareInfo(IWmiServices* services, InfoTable& table, std::int32_t& row) const {
    AppendBlocks(services, table, row, inventory::kShare);
}

void cWmiInfo::GetServiceInfo(IWmiServices* services, InfoTable& table, std::int32_t& row) const {
    AppendBlocks(services, table, row, inventory::kService);
}

void cWmiInfo::GetNetworkAdapterInfo(IWmiServices* services, InfoTable& table, std::int32_t& row) const {
    AppendBlocks(services, table, row, inventory::kNetworkAdapter);
}

void cWmiInfo::FillFixedRows(IWmiServices* services, InfoTable& table, const inventory::FixedSection& section) const {
    if (services == nullptr) return;
    const std::unique_ptr<IWmiObjectSet> instances = services->InstancesOf(section.className, kWbemFlagReturnImmediately);
    if (!instances) return;
    while (const std::unique_ptr<IWmiObject> instance = instances->Next()) {
        const std::unique_ptr<IWmiPropertySet> properties = instance->Properties_();
        if (!properties) continue;
        while (const std::unique_ptr<IWmiProperty> property = properties->Next()) {
            const std::optional<std::string> name = property->Name();
            if (!name) continue;
            const inventory::FixedRow* r = Lookup(section.rows, *name);
            if (r == nullptr) continue;
            table.Store(r->row, InfoTable::kLabel, std::string(r->label));
            const std::optional<PropertyValue> value = property->Value();
            if (!value) continue;
            if (std::optional<std::string> text = MakeValueText(r->form, *value)) {
                table.Store(r->row, InfoTable::kValue, std::move(*text));
            }
        }
    }
}

void cWmiInfo::AppendBlocks(IWmiServices* services, InfoTable& table, std::int32_t& row,
                            const inventory::BlockSection& section) const {
    if (services == nullptr) return;
    const std::unique_ptr<IWmiObjectSet> instances = services->InstancesOf(section.className, kWbemFlagReturnImmediately);
    if (!instances) return;
    while (const std::unique_ptr<IWmiObject> instance = instances->Next()) {
        inventory::InstanceBlock block;
        if (const std::unique_ptr<IWmiPropertySet> properties = instance->Properties_()) {
            while (const std::unique_ptr<IWmiProperty> property = properties->Next()) {
                const std::optional<std::string> name = property->Name();
                if (!name) continue;
                const inventory::BlockRow* r = Lookup(section.rows, *name);
                if (r == nullptr) continue;
                inventory::InstanceBlock::Cell& cell = block.rows[static_cast<std::size_t>(r - section.rows.data())];
                cell.label = r->label;
                const std::optional<PropertyValue> value = property->Value();
                if (!value) continue;
                if (std::optional<std::string> text = MakeValueText(r->form, *value)) cell.value = std::move(*text);
            }
        }
        if (!section.listed(block)) continue;
        for (std::size_t k = section.firstAppended; k < section.rows.size(); ++k) {
            // The counter never wraps: at its limit the row is dropped.
            if (row == std::numeric_limits<std::int32_t>::max()) return;
            ++row;
            // Past the table's capacity the stores fail; the counter has still advanced.
            table.Store(row, InfoTable::kLabel, std::move(block.rows[k].label));
            table.Store(row, InfoTable::kValue, std::move(block.rows[k].value));
        }
    }
}

std::optional<std::string> cWmiInfo::MakeValueText(inventory::ValueForm form, const PropertyValue& value) const {
    switch (form) {
        case inventory::ValueForm::AsRead: return ValueText(value, locale_);
        case inventory::ValueForm::Kilobytes: return FormatKilobytes(value) + " K";
        case inventory::ValueForm::Megabytes: return FormatMegabytes(value) + " Megs";
        case inventory::ValueForm::DateTime: {
            std::optional<std::string> text = ValueText(value, locale_);
            if (!text) return std::nullopt;
            return FormatWmiDateTime(std::move(*text));
        }
    }
    return std::nullopt;
}

std::string cWmiInfo::FormatKilobytes(PropertyValue value) const {
    const std::optional<double> number = ValueToReal(value, locale_);
    return FormatStandard(number ? *number / kKilo : 0.0, locale_);
}

std::string cWmiInfo::FormatMegabytes(PropertyValue value) const {
    const std::optional<double> number = ValueToReal(value, locale_);
    return FormatStandard(number ? *number / (kKilo * kKilo) : 0.0, locale_);
}

std::string cWmiInfo::FormatWmiDateTime(std::string text) const { return FormatWmiDateTimeText(text, locale_); }

}  // namespace quorvel
