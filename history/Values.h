// What the history keeps of a computer, as data: the computer's own columns
// (the CSV's), the values never compared because they change by themselves,
// and the order --changes lists sections and properties in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::history {

// The section of a computer's own values (workstation texts, fixed block).
inline constexpr std::string_view kComputerSection = "Computer";

// The fixed block's values kept with each run, one column each in
// computer_runs (named as the CSV's column), never compared.
inline constexpr std::string_view kRunColumns[] = {
    "FreePhysicalMemory", "FreeVirtualMemory", "FreeSpaceInPagingFiles",
    "NumberOfProcesses",  "NumberOfUsers",     "UserName",
};

// A block's values kept with each run (in disk_free), never compared.
inline constexpr std::string_view kDiskSection = "LogicalDisk";
inline constexpr std::string_view kDiskFreeProperty = "FreeSpace";

// PlatformId, WorkstationComments, then the fixed block's 28 properties in
// row order: the CSV's columns 6 and 7.
const std::vector<std::string>& ComputerColumns();

// Whether a value changes by itself: kept per run, never compared.
bool NeverCompared(std::string_view section, std::string_view property);

// The position of a section in the report (the computer's own values
// first); unknown ones after, in no particular order among themselves.
std::size_t SectionOrder(std::string_view section);
// The position of a property in its section's rows (the computer's columns
// for kComputerSection); unknown ones after.
std::size_t PropertyOrder(std::string_view section, std::string_view property);

}  // namespace quorvel::history
