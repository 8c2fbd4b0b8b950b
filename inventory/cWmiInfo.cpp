#include "inventory/cWmiInfo.h"

#include <array>
#include <exception>
#include <iterator>
#include <tuple>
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

// Shared by the walkers: the section's instances; nullptr without a
// connection or when the query is refused.
std::unique_ptr<IWmiObjectSet> Query(IWmiServices* services, std::string_view className) {
    if (services == nullptr) return nullptr;
    return services->InstancesOf(className, kWbemFlagReturnImmediately);
}

// A section run as one guarded step: a failure inside it counts as the
// section's own failure.
template <class Section>
auto GuardedSection(Section&& section) -> decltype(section()) {
    try {
        return section();
    } catch (const std::exception&) {
        return {.worked = false};
    }
}

// The classes in the collector's order; the last five append blocks.
constexpr std::string_view kSectionClasses[] = {
    inventory::kOperatingSystem.className, inventory::kComputerSystem.className, inventory::kLogicalDisk.className,
    inventory::kPrinter.className,         inventory::kShare.className,          inventory::kService.className,
    inventory::kNetworkAdapter.className,
};
constexpr std::size_t kFirstAppendingSection = 2;
static_assert(std::size(kSectionClasses) - kFirstAppendingSection == std::tuple_size_v<decltype(WmiOutcome::appendedBlocks)>);

}  // namespace

InfoTable cWmiInfo::GetWmiInfo(const std::string& xi_strComputerName) {
    WmiOutcome unused;
    return GetWmiInfo(xi_strComputerName, unused);
}

InfoTable cWmiInfo::GetWmiInfo(const std::string& xi_strComputerName, WmiOutcome& xo_outcome) {
    xo_outcome = WmiOutcome{};
    std::unique_ptr<IWmiServices> services;
    // A name that is more than one computer's is never sent: a failed connect.
    if (IsPlainComputerName(xi_strComputerName)) {
        Guarded([&] { services = wmi_.ConnectByMoniker("winMgmts:\\\\" + xi_strComputerName); });
    }
    IWmiServices* const s = services.get();
    InfoTable table(InfoTable::kCapacityLastRow);
    std::array<SectionRun, std::size(kSectionClasses)> runs;
    runs[0] = GuardedSection([&] { return GetOperatingSystemInfo(s, table); });
    runs[1] = GuardedSection([&] { return GetComputerSystemInfo(s, table); });
    std::int32_t row = InfoTable::kFixedBlockLastRow;
    runs[2] = GuardedSection([&] { return GetLogicalDiskInfo(s, table, row); });
    runs[3] = GuardedSection([&] { return GetPrinterInfo(s, table, row); });
    runs[4] = GuardedSection([&] { return GetShareInfo(s, table, row); });
    runs[5] = GuardedSection([&] { return GetServiceInfo(s, table, row); });
    runs[6] = GuardedSection([&] { return GetNetworkAdapterInfo(s, table, row); });
    Guarded([&] { table.Resize(row); });

    xo_outcome.connected = s != nullptr;
    Guarded([&] {
        // Without a connection every section fails alike; only a connected
        // computer's failures say something about its classes.
        for (std::size_t k = 0; k < runs.size(); ++k) {
            if (xo_outcome.connected && !runs[k].worked) xo_outcome.failedClasses.emplace_back(kSectionClasses[k]);
        }
        for (std::size_t k = 0; k < xo_outcome.appendedBlocks.size(); ++k) {
            xo_outcome.appendedBlocks[k] = runs[kFirstAppendingSection + k].blocks;
        }
    });
    return table;
}

cWmiInfo::SectionRun cWmiInfo::GetOperatingSystemInfo(IWmiServices* services, InfoTable& table) const {
    return FillFixedRows(services, table, inventory::kOperatingSystem);
}

cWmiInfo::SectionRun cWmiInfo::GetComputerSystemInfo(IWmiServices* services, InfoTable& table) const {
    return FillFixedRows(services, table, inventory::kComputerSystem);
}

cWmiInfo::SectionRun cWmiInfo::GetLogicalDiskInfo(IWmiServices* services, InfoTable& table, std::int32_t& row) const {
    return AppendBlocks(services, table, row, inventory::kLogicalDisk);
}

cWmiInfo::SectionRun cWmiInfo::GetPrinterInfo(IWmiServices* services, InfoTable& table, std::int32_t& row) const {
    return AppendBlocks(services, table, row, inventory::kPrinter);
}

cWmiInfo::SectionRun cWmiInfo::GetShareInfo(IWmiServices* services, InfoTable& table, std::int32_t& row) const {
    return AppendBlocks(services, table, row, inventory::kShare);
}

cWmiInfo::SectionRun cWmiInfo::GetServiceInfo(IWmiServices* services, InfoTable& table, std::int32_t& row) const {
    return AppendBlocks(services, table, row, inventory::kService);
}

cWmiInfo::SectionRun cWmiInfo::GetNetworkAdapterInfo(IWmiServices* services, InfoTable& table,
                                                     std::int32_t& row) const {
    return AppendBlocks(services, table, row, inventory::kNetworkAdapter);
}

// An instance whose properties cannot be had counts as a broken enumeration:
// its rows are lost, as when the enumeration stops there.
cWmiInfo::SectionRun cWmiInfo::FillFixedRows(IWmiServices* services, InfoTable& table,
                                             const inventory::FixedSection& section) const {
    SectionRun run{.worked = false};
    const std::unique_ptr<IWmiObjectSet> instances = Query(services, section.className);
    if (!instances) return run;
    run.worked = true;
    while (const std::unique_ptr<IWmiObject> instance = instances->Next()) {
        const std::unique_ptr<IWmiPropertySet> properties = instance->Properties_();
        if (!properties) {
            run.worked = false;
            continue;
        }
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
    if (instances->Failed()) run.worked = false;
    return run;
}

cWmiInfo::SectionRun cWmiInfo::AppendBlocks(IWmiServices* services, InfoTable& table, std::int32_t& row,
                                            const inventory::BlockSection& section) const {
    SectionRun run{.worked = false};
    const std::unique_ptr<IWmiObjectSet> instances = Query(services, section.className);
    if (!instances) return run;
    run.worked = true;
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
        } else {
            run.worked = false;
        }
        if (!section.listed(block)) continue;
        ++run.blocks;
        for (std::size_t k = section.firstAppended; k < section.rows.size(); ++k) {
            // The counter never wraps: at its limit the row is dropped.
            if (row == std::numeric_limits<std::int32_t>::max()) return run;
            ++row;
            // Past the table's capacity the stores fail; the counter has still advanced.
            table.Store(row, InfoTable::kLabel, std::move(block.rows[k].label));
            table.Store(row, InfoTable::kValue, std::move(block.rows[k].value));
        }
    }
    if (instances->Failed()) run.worked = false;
    return run;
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

std::string cWmiInfo::FormatKilobytes(const PropertyValue& value) const {
    const std::optional<double> number = ValueToReal(value, locale_);
    return FormatStandard(number ? *number / kKilo : 0.0, locale_);
}

std::string cWmiInfo::FormatMegabytes(const PropertyValue& value) const {
    const std::optional<double> number = ValueToReal(value, locale_);
    return FormatStandard(number ? *number / (kKilo * kKilo) : 0.0, locale_);
}

std::string cWmiInfo::FormatWmiDateTime(std::string text) const { return FormatWmiDateTimeText(text, locale_); }

}  // namespace quorvel
