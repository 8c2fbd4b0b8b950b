#include "inventory/cWmiInfo.h"

#include <array>
#include <exception>
#include <iterator>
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

// Shared by the walkers: hands each instance of the section's class to
// `each`, which returns false to end the walk there (the enumeration is then
// not asked how it went). Without a connection, or when the query is refused,
// the run did not work.
template <class Run, class Each>
Run WalkInstances(IWmiServices* services, std::string_view className, Each&& each) {
    Run run{.worked = false, .blocks = 0, .failure = std::nullopt};
    if (services == nullptr) return run;
    const std::unique_ptr<IWmiObjectSet> instances = services->InstancesOf(className, kWbemFlagReturnImmediately);
    if (!instances) {
        run.failure = services->LastFailure();
        return run;
    }
    run.worked = true;
    while (const std::unique_ptr<IWmiObject> instance = instances->Next()) {
        if (!each(*instance, run)) return run;
    }
    if (instances->Failed()) {
        run.worked = false;
        run.failure = instances->Failure();
    }
    return run;
}

// A section run as one guarded step: a failure inside it counts as the
// section's own failure.
template <class Section>
auto GuardedSection(Section&& section) -> decltype(section()) {
    try {
        return section();
    } catch (const std::exception&) {
        return {.worked = false, .blocks = 0, .failure = std::nullopt};
    }
}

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
        Guarded([&] {
            services = wmi_.ConnectByMoniker("winMgmts:\\\\" + xi_strComputerName);
            if (!services) xo_outcome.connectFailure = wmi_.LastFailure();
        });
    }
    IWmiServices* const s = services.get();
    xo_outcome.connected = s != nullptr;
    InfoTable table(InfoTable::kCapacityLastRow);

    // Without a connection every section fails alike; only a connected
    // computer's failures say something about its classes.
    const auto note = [&](std::string_view className, const SectionRun& run) {
        if (!xo_outcome.connected || run.worked) return;
        Guarded([&] { xo_outcome.failures.push_back({std::string(className), run.failure}); });
    };
    for (const inventory::FixedSection& section : inventory::kFixedSections) {
        note(section.className, GuardedSection([&] { return FillFixedRows(s, table, section, xo_outcome); }));
    }
    std::int32_t row = InfoTable::kFixedBlockLastRow;
    for (std::size_t k = 0; k < inventory::kBlockSectionCount; ++k) {
        const SectionRun run = GuardedSection([&] { return AppendBlocks(s, table, row, k, xo_outcome); });
        xo_outcome.appendedBlocks[k] = run.blocks;
        note(inventory::kBlockSections[k]->className, run);
    }
    Guarded([&] { table.Resize(row); });
    return table;
}

// An instance whose properties cannot be had counts as a broken enumeration:
// its rows are lost, as when the enumeration stops there.
cWmiInfo::SectionRun cWmiInfo::FillFixedRows(IWmiServices* services, InfoTable& table,
                                             const inventory::FixedSection& section, WmiOutcome& outcome) const {
    return WalkInstances<SectionRun>(services, section.className, [&](IWmiObject& instance, SectionRun& run) {
        const std::unique_ptr<IWmiPropertySet> properties = instance.Properties_();
        if (!properties) {
            run.worked = false;
            return true;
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
                // The raw value goes with the text it made, so both come
                // from the same instance.
                if (table.Store(r->row, InfoTable::kValue, std::move(*text))) {
                    outcome.fixedValues.at(static_cast<std::size_t>(r->row)) = *value;
                }
            }
        }
        return true;
    });
}

cWmiInfo::SectionRun cWmiInfo::AppendBlocks(IWmiServices* services, InfoTable& table, std::int32_t& row,
                                            std::size_t sectionIndex, WmiOutcome& outcome) const {
    const inventory::BlockSection& section = *inventory::kBlockSections[sectionIndex];
    return WalkInstances<SectionRun>(services, section.className, [&](IWmiObject& instance, SectionRun& run) {
        inventory::InstanceBlock block;
        WmiOutcome::Block values{.section = sectionIndex, .values = std::vector<PropertyValue>(section.rows.size())};
        if (const std::unique_ptr<IWmiPropertySet> properties = instance.Properties_()) {
            while (const std::unique_ptr<IWmiProperty> property = properties->Next()) {
                const std::optional<std::string> name = property->Name();
                if (!name) continue;
                const inventory::BlockRow* r = Lookup(section.rows, *name);
                if (r == nullptr) continue;
                const auto index = static_cast<std::size_t>(r - section.rows.data());
                inventory::InstanceBlock::Cell& cell = block.rows[index];
                cell.label = r->label;
                const std::optional<PropertyValue> value = property->Value();
                if (!value) continue;
                values.values[index] = *value;
                if (std::optional<std::string> text = MakeValueText(r->form, *value)) cell.value = std::move(*text);
            }
        } else {
            run.worked = false;
        }
        if (!section.listed(block)) return true;
        ++run.blocks;
        outcome.blocks.push_back(std::move(values));
        for (std::size_t k = section.firstAppended; k < section.rows.size(); ++k) {
            // The counter never wraps: at its limit the row is dropped.
            if (row == std::numeric_limits<std::int32_t>::max()) return false;
            ++row;
            // Past the table's capacity the stores fail; the counter has still advanced.
            table.Store(row, InfoTable::kLabel, std::move(block.rows[k].label));
            table.Store(row, InfoTable::kValue, std::move(block.rows[k].value));
        }
        return true;
    });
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
