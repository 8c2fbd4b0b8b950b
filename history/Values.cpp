/*
 * Answers from the inventory's section tables which columns a computer has, which values are left
 * out of comparison, and where a section or property stands in the report. The column list is
 * built once and also gives the order of the computer's own properties; block sections are matched
 * by class name without its prefix. Names must match exactly, case included.
 */
#include "history/Values.h"

#include <algorithm>
#include <array>

#include "inventory/Sections.h"

namespace quorvel::history {
namespace {

// Must stay above every real position, or unknown names would sort among the known ones.
inline constexpr std::size_t kUnknown = 1000;
inline constexpr std::string_view kClassPrefix = "Win32_";

// The appended sections in report order.
inline constexpr std::array<const inventory::BlockSection*, 5> kBlockSections = {
    &inventory::kLogicalDisk, &inventory::kPrinter, &inventory::kShare, &inventory::kService,
    &inventory::kNetworkAdapter,
};

// "Win32_Share" gives "Share"; a name without the prefix comes back whole.
std::string_view SectionName(const inventory::BlockSection& section) {
    std::string_view name = section.className;
    if (name.starts_with(kClassPrefix)) name.remove_prefix(kClassPrefix.size());
    return name;
}

}  // namespace

// The rows of both sections share one numbering, so each name is put at its row number, not
// appended. Row 3 arriving first grows the list to 4, with slots 0 to 2 empty until their rows
// come. After the two leading names, row 3 ends up at index 5.
const std::vector<std::string>& ComputerColumns() {
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> fixed;
        for (const auto* section : {&inventory::kOperatingSystem, &inventory::kComputerSystem}) {
            for (const inventory::FixedRow& row : section->rows) {
                const auto r = static_cast<std::size_t>(row.row);
                if (fixed.size() <= r) fixed.resize(r + 1);
                fixed[r] = std::string(row.property);
            }
        }
        std::vector<std::string> out = {"PlatformId", "WorkstationComments"};
        out.insert(out.end(), fixed.begin(), fixed.end());
        return out;
    }();
    return columns;
}

// Both names must fit: "FreeSpace" is left out under "LogicalDisk" but not under "Computer".
bool NeverCompared(std::string_view section, std::string_view property) {
    if (section == kComputerSection) {
        return std::find(std::begin(kRunColumns), std::end(kRunColumns), property) != std::end(kRunColumns);
    }
    return section == kDiskSection && property == kDiskFreeProperty;
}

// The computer's section takes 0, so the block sections start one up, from 1 to 5.
std::size_t SectionOrder(std::string_view section) {
    if (section == kComputerSection) return 0;
    for (std::size_t i = 0; i < kBlockSections.size(); ++i) {
        if (SectionName(*kBlockSections[i]) == section) return i + 1;
    }
    return kUnknown;
}

// "PlatformId" is 0 and fixed row 0 is 2; in a block section the position is the row's index in
// its table.
std::size_t PropertyOrder(std::string_view section, std::string_view property) {
    if (section == kComputerSection) {
        const std::vector<std::string>& columns = ComputerColumns();
        const auto found = std::find(columns.begin(), columns.end(), property);
        return found != columns.end() ? static_cast<std::size_t>(found - columns.begin()) : kUnknown;
    }
    for (const inventory::BlockSection* s : kBlockSections) {
        if (SectionName(*s) != section) continue;
        for (std::size_t i = 0; i < s->rows.size(); ++i) {
            if (s->rows[i].property == property) return i;
        }
    }
    return kUnknown;
}

}  // namespace quorvel::history
