// Runs to store: a computer with realistic values (3 disks, 5 shares, 150
// running services, 2 adapters), which tests change one value at a time.
#pragma once

#include <string>
#include <vector>

#include "history/History.h"
#include "history/Values.h"

namespace quorvel::history::testing {

// Builds the computers and runs that the history tests store, and gives access to single parts of
// them. Computer returns an answered machine and Unreachable a failed one; NightOf wraps such
// machines in a RunRecord. ValueOf and FindBlock point into the caller's object, so writing
// through them alters it, and they become invalid when the list they point into reallocates.
// ValueOf adds a name it does not find, with an empty value.
inline std::string& ValueOf(NamedValues& values, const std::string& name) {
    for (auto& [n, v] : values) {
        if (n == name) return v;
    }
    return values.emplace_back(name, "").second;
}

// Gives the first match when a section holds an item twice, and null when there is none, so a
// caller that dereferences the result directly must name a block that exists.
inline Block* FindBlock(ComputerRun& computer, const std::string& section, const std::string& item) {
    for (Block& b : computer.blocks) {
        if (b.section == section && b.item == item) return &b;
    }
    return nullptr;
}

// Equal arguments give equal values, so two nights can be the same. Services make up most of the
// blocks; a small count keeps a test light.
inline ComputerRun Computer(const std::string& name, int services = 150) {
    ComputerRun c;
    c.computer = name;
    c.status = "ok";
    c.started = "2026-12-24T02:00:00Z";
    c.seconds = 2.5;
    c.answered = true;
    const std::vector<std::string> fixed = {
        "1", "Main office",  // PlatformId is read as a number's text
        "17179869184", "8123456", "9234567", "20971520", "16777216", "4194304", "3145728", "1252", "1", "0409",
        "2024-03-15T21:30:05+01:00", "2026-12-20T07:00:00+01:00", "Example Ltd", "10.0.19045",
        "x64-based PC", "corp.example.test", "C:\\Windows", "C:\\Windows\\system32", "8", "Admin",
        "Admin", "3", "187", "Multiprocessor Free", "Microsoft Windows 10 Pro", "AT/AT COMPATIBLE",
        "True", "CORP\\jdoe",
    };
    const std::vector<std::string>& columns = ComputerColumns();
    // Values and columns are paired by position. at() throws when there are more columns than the
    // 30 texts above, so a new column needs its text in the same place.
    for (std::size_t i = 0; i < columns.size(); ++i) c.computerValues.emplace_back(columns[i], fixed.at(i));
    c.computerValues[0].second = "500";
    for (const char* d : {"C:", "D:", "E:"}) {
        c.blocks.push_back({"LogicalDisk", d,
                            {{"Name", d}, {"FileSystem", "NTFS"}, {"Description", "Local Fixed Disk"},
                             {"Size", "511101108224"}, {"FreeSpace", "201326592000"}, {"VolumeName", "System"},
                             {"ProviderName", ""}}});
    }
    c.blocks.push_back({"Printer", "HP LaserJet",
                        {{"Name", "HP LaserJet"}, {"DriverName", "HP Universal"}, {"Network", "False"},
                         {"PortName", "IP_127.0.0.9"}, {"ShareName", ""}}});
    for (const char* s : {"ADMIN$", "C$", "IPC$", "Public", "Scans"}) {
        c.blocks.push_back({"Share", s, {{"Name", s}, {"Path", std::string("C:\\Shares\\") + s}}});
    }
    for (int i = 0; i < services; ++i) {
        const std::string name = "Service number " + std::to_string(i);
        c.blocks.push_back({"Service", name,
                            {{"Started", "True"}, {"State", "Running"}, {"DisplayName", name},
                             {"Description", "Provides the " + name + " of the system"},
                             {"PathName", "C:\\Windows\\system32\\svchost.exe -k netsvcs -p"},
                             {"StartName", "LocalSystem"}}});
    }
    for (const char* a : {"[00000001] Intel(R) Ethernet Connection", "[00000002] WAN Miniport (IP)"}) {
        c.blocks.push_back({"NetworkAdapterConfiguration", a,
                            {{"Caption", a}, {"ServiceName", "e1dexpress"}, {"Description", a},
                             {"MACAddress", "00:11:22:33:44:55"}}});
    }
    return c;
}

// Sets no values or blocks. It starts a day later than Computer's result, so a time in a change
// row shows which of the two it came from.
inline ComputerRun Unreachable(const std::string& name) {
    ComputerRun c;
    c.computer = name;
    c.status = "unreachable";
    c.problems = "connect: 0x800706BA The RPC server is unavailable.";
    c.started = "2026-12-25T02:00:00Z";
    c.seconds = 1.0;
    return c;
}

// The run's own start is separate from the started time of each computer, and stays the same for
// all nights unless given.
inline RunRecord NightOf(std::vector<ComputerRun> computers, const std::string& started = "2026-12-24T02:00:00Z") {
    return RunRecord{started, "2026-12-24T02:10:00Z", std::move(computers)};
}

}  // namespace quorvel::history::testing
