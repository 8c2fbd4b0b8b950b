// The inventory's sections as data: which property fills which row, under
// which label, and how its value text is made. cWmiInfo walks these tables
// with one procedure for the fixed block and one for the appended blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorvel::inventory {

enum class ValueForm : std::uint8_t {
    AsRead,     // the value's text form; a null is not stored
    Kilobytes,  // FormatKilobytes + " K"
    DateTime,   // FormatWmiDateTime of the value's text form
    Megabytes,  // FormatMegabytes + " Megs"
};

// ---- Fixed block: rows 0 to 27 --------------------------------------------

struct FixedRow {
    std::string_view property;
    std::int32_t row;
    std::string_view label;
    ValueForm form;
};

struct FixedSection {
    std::string_view className;
    std::span<const FixedRow> rows;
};

using enum ValueForm;

inline constexpr FixedRow kOperatingSystemRows[] = {
    // property                  row  label                             value
    {"FreePhysicalMemory",        1, "Free Physical Memory",           Kilobytes},
    {"FreeVirtualMemory",         2, "Free Virtual Memory",            Kilobytes},
    {"TotalVirtualMemorySize",    3, "Total Virtual Memmory Size",     Kilobytes},
    {"TotalVisibleMemorySize",    4, "Total Visible Memory Size",      Kilobytes},
    {"SizeStoredInPagingFiles",   5, "Size Stored in Paging File(s)",  Kilobytes},
    {"FreeSpaceInPagingFiles",    6, "Free Space in Paging File(s)",   Kilobytes},
    {"CodeSet",                   7, "Code Set",                       AsRead},
    {"CountryCode",               8, "Country Code",                   AsRead},
    {"Locale",                    9, "Locale",                         AsRead},
    {"InstallDate",              10, "OS Installation Date",           DateTime},
    {"LastBootUpTime",           11, "Last Boot-up Time",              DateTime},
    {"Organization",             12, "Organization",                   AsRead},
    {"Version",                  13, "Version",                        AsRead},
    {"WindowsDirectory",         16, "Windows Directory",              AsRead},
    {"SystemDirectory",          17, "System Directory",               AsRead},
    {"RegisteredUser",           19, "Registered User",                AsRead},
    {"NumberOfUsers",            21, "Number of Users",                AsRead},
    {"NumberOfProcesses",        22, "Number of Processes",            AsRead},
    {"BuildType",                23, "Build Type",                     AsRead},
    {"Caption",                  24, "Caption",                        AsRead},
};

inline constexpr FixedRow kComputerSystemRows[] = {
    // property                  row  label                             value
    {"TotalPhysicalMemory",       0, "Total Physical Memory",          Kilobytes},
    {"SystemType",               14, "System Type",                    AsRead},
    {"Domain",                   15, "Domain",                         AsRead},
    {"NumberOfProcessors",       18, "Number of Processors",           AsRead},
    {"PrimaryOwnerName",         20, "Primary Owner Name",             AsRead},
    {"Description",              25, "Description",                    AsRead},
    {"EnableDaylightSavingsTime", 26, "Daylight Savings Enabled",      AsRead},
    {"UserName",                 27, "Current User Name",              AsRead},
};

inline constexpr FixedSection kOperatingSystem{"Win32_OperatingSystem", kOperatingSystemRows};
inline constexpr FixedSection kComputerSystem{"Win32_ComputerSystem", kComputerSystemRows};

// The fixed block's sections in the collector's order; together they fill
// rows 0 to 27 once each.
inline constexpr FixedSection kFixedSections[] = {kOperatingSystem, kComputerSystem};
inline constexpr std::size_t kFixedRowCount = 28;
static_assert(std::size(kOperatingSystemRows) + std::size(kComputerSystemRows) == kFixedRowCount);

// The properties whose values change by themselves from one night to the
// next: kept, never compared.
inline constexpr std::string_view kSelfChangingFixed[] = {
    "FreePhysicalMemory", "FreeVirtualMemory", "FreeSpaceInPagingFiles",
    "NumberOfProcesses",  "NumberOfUsers",     "UserName",
};

// ---- Appended blocks: one per listed instance -------------------------------

struct BlockRow {
    std::string_view property;
    std::string_view label;
    ValueForm form;
};

inline constexpr std::size_t kMaxBlockRows = 7;

// The scratch rows one instance fills before it is tested and appended.
struct InstanceBlock {
    struct Cell {
        std::string label;
        std::string value;
    };
    std::array<Cell, kMaxBlockRows> rows;
};

// Whether a filled block is appended to the table.
using ListingTest = bool (*)(const InstanceBlock&);

// Listed when the key row's value (block row 0) holds more than spaces.
bool KeyRowNotBlank(const InstanceBlock& block);
// Listed when "Started" (row 0) reads TRUE and "State" (row 1) RUNNING,
// ignoring letter case and surrounding spaces.
bool StartedAndRunning(const InstanceBlock& block);

struct BlockSection {
    std::string_view className;
    std::span<const BlockRow> rows;  // block rows 0 to N
    ListingTest listed;
    std::size_t firstAppended;  // block rows before this one are only tested
    std::size_t itemRow;        // the row whose value names a block
    std::string_view counted;   // the CSV column of the number of blocks appended
    std::string_view selfChanging = {};  // a property never compared, if any
};

inline constexpr BlockRow kLogicalDiskRows[] = {
    // property       label                  value
    {"Name",          "Drive Letter",        AsRead},
    {"FileSystem",    "\tFileSystem",        AsRead},
    {"Description",   "\tDescription",       AsRead},
    {"Size",          "\tDisk Size",         Megabytes},
    {"FreeSpace",     "\tFree Space",        Megabytes},
    {"VolumeName",    "\tVolume Name",       AsRead},
    {"ProviderName",  "\tRemote Name",       AsRead},
};

inline constexpr BlockRow kPrinterRows[] = {
    {"Name",          "Net Printer Name",    AsRead},
    {"DriverName",    "\tDriver Name",       AsRead},
    {"Network",       "\tIs Network Printer", AsRead},
    {"PortName",      "\tPort Name",         AsRead},
    {"ShareName",     "\tShare Name",        AsRead},
};

inline constexpr BlockRow kShareRows[] = {
    {"Name",          "Share Name",          AsRead},
    {"Path",          "\tShare Path",        AsRead},
};

inline constexpr BlockRow kServiceRows[] = {
    {"Started",       "",                    AsRead},  // tested, never appended
    {"State",         "",                    AsRead},  // tested, never appended
    {"DisplayName",   "Service Display Name", AsRead},
    {"Description",   "\tDescription",       AsRead},
    {"PathName",      "\tPath Name",         AsRead},
    {"StartName",     "\tStart Name",        AsRead},
};

inline constexpr BlockRow kNetworkAdapterRows[] = {
    {"Caption",       "NIC Name",            AsRead},
    {"ServiceName",   "\tNIC Service Name",  AsRead},
    {"Description",   "\tNIC Description",   AsRead},
    {"MACAddress",    "\tMAC Address",       AsRead},
};

// class                               rows                 listed             first item counted
inline constexpr BlockSection kLogicalDisk{"Win32_LogicalDisk", kLogicalDiskRows, KeyRowNotBlank, 0, 0,
                                           "LogicalDisks", "FreeSpace"};
inline constexpr BlockSection kPrinter{"Win32_Printer", kPrinterRows, KeyRowNotBlank, 0, 0, "Printers"};
inline constexpr BlockSection kShare{"Win32_Share", kShareRows, KeyRowNotBlank, 0, 0, "Shares"};
inline constexpr BlockSection kService{"Win32_Service", kServiceRows, StartedAndRunning, 2, 2, "RunningServices"};
inline constexpr BlockSection kNetworkAdapter{"Win32_NetworkAdapterConfiguration", kNetworkAdapterRows,
                                              KeyRowNotBlank, 0, 0, "NetworkAdapters"};

// The appending sections in the collector's (and the report's) order: the
// collector walks this list, and the CSV and the history read it.
inline constexpr const BlockSection* kBlockSections[] = {&kLogicalDisk, &kPrinter, &kShare, &kService,
                                                         &kNetworkAdapter};
inline constexpr std::size_t kBlockSectionCount = std::size(kBlockSections);

static_assert(std::size(kLogicalDiskRows) <= kMaxBlockRows && std::size(kPrinterRows) <= kMaxBlockRows &&
              std::size(kShareRows) <= kMaxBlockRows && std::size(kServiceRows) <= kMaxBlockRows &&
              std::size(kNetworkAdapterRows) <= kMaxBlockRows);

}  // namespace quorvel::inventory
