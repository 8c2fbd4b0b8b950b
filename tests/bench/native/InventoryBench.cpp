// One collection of a large substitute machine, and its listing as report
// lines, at a range of sizes. Also counts heap allocations: the table's
// storage must be allocated once (plus once more only when the final resize
// grows it past its capacity).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "inventory/InfoTable.h"
#include "inventory/cWmiInfo.h"
#include "platform/sim/SimWmi.h"
#include "platform/sim/SimWorld.h"

namespace {

// These counters serve the whole program and are changed by the operators new below. They are
// atomic because allocations may come from any thread; relaxed order is enough, as nothing but the
// totals is read.
std::atomic<std::int64_t> g_allocations{0};
std::atomic<std::int64_t> g_tableAllocations{0};
// The table's storage: rows 0 to 2000 of two strings, or more.
constexpr std::size_t kTableBytes = static_cast<std::size_t>(quorvel::InfoTable::kCapacityLastRow + 1) * 2 *
                                    sizeof(std::string);

// Counts a request, then serves it with malloc. A size of 0 becomes 1, since operator new must not
// return null for it while malloc(0) may. Any single request of at least kTableBytes counts as the
// table's storage, so another block that large would be counted too.
void* Allocate(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (n >= kTableBytes) g_tableAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}

}  // namespace

// These replace the global operators for the whole program. The deletes go to free because the
// memory comes from malloc; the sized forms ignore the size, which free does not need.
void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace quorvel;
using sim::SimInstance;
using sim::SimProperty;

SimProperty P(const char* name, PropertyValue v) { return {std::string(name), std::move(v)}; }
PropertyValue T(std::string s) { return PropertyValue::Text(std::move(s)); }

// Properties the sections pass over, as real instances carry many of them.
void Filler(SimInstance& i, int count) {
    // The fillers are appended, named Unused0 upwards, so they stand after the properties the
    // instance already has.
    for (int k = 0; k < count; ++k) i.push_back(P(("Unused" + std::to_string(k)).c_str(), T("x")));
}

// scale 100: 20 disks, 40 printers, 150 shares, 300 services (200 running),
// 16 adapters, which with the fixed block make 1,532 rows.
sim::SimWmiWorld Machine(int scale) {
    // Rounds down: at scale 130 the 16 adapters become 16 x 130 / 100 = 20, and at scale 25 they
    // become 4.
    auto n = [&](int base) { return base * scale / 100; };
    sim::SimWmiWorld world;
    auto& c = world.computers["HOST"].classes;
    SimInstance os = {P("Caption", T("Microsoft Windows 2000 Server")), P("FreePhysicalMemory", T("524288")),
                      P("InstallDate", T("20040315093005.000000-300")),
                      P("LastBootUpTime", T("20061224181500.500000+060")), P("NumberOfProcesses", PropertyValue::Integer(42)),
                      P("TotalVirtualMemorySize", T("3145728")), P("Version", T("5.0.2195"))};
    Filler(os, 30);
    c["Win32_OperatingSystem"].instances = {os};
    SimInstance cs = {P("TotalPhysicalMemory", T("268435456")), P("UserName", T("CORP\\admin")),
                      P("EnableDaylightSavingsTime", PropertyValue::Boolean(true)), P("Domain", T("CORP"))};
    Filler(cs, 40);
    c["Win32_ComputerSystem"].instances = {cs};
    for (int i = 0; i < n(20); ++i) {
        SimInstance d = {P("Name", T(std::to_string(i) + ":")), P("FileSystem", T("NTFS")),
                         P("Description", T("Local Fixed Disk")), P("Size", T("10737418240")),
                         P("FreeSpace", T("5368709120")), P("VolumeName", T("DATA")), P("ProviderName", PropertyValue::Null())};
        Filler(d, 15);
        c["Win32_LogicalDisk"].instances.push_back(d);
    }
    for (int i = 0; i < n(40); ++i) {
        SimInstance p = {P("Name", T("Printer " + std::to_string(i))), P("DriverName", T("HP LaserJet 4")),
                         P("Network", PropertyValue::Boolean(i % 2 == 0)), P("PortName", T("LPT1:")),
                         P("ShareName", T("P" + std::to_string(i)))};
        Filler(p, 30);
        c["Win32_Printer"].instances.push_back(p);
    }
    for (int i = 0; i < n(150); ++i) {
        SimInstance s = {P("Name", T("SHARE" + std::to_string(i))), P("Path", T("D:\\shares\\" + std::to_string(i)))};
        Filler(s, 5);
        c["Win32_Share"].instances.push_back(s);
    }
    for (int i = 0; i < n(300); ++i) {
        // Every third service, beginning with number 0, is stopped, which leaves 200 of 300
        // running. Started and State are set from the same flag, so they agree.
        const bool running = i % 3 != 0;
        SimInstance s = {P("DisplayName", T("Service " + std::to_string(i))), P("Description", T("Does things")),
                         P("PathName", T("C:\\WINNT\\system32\\svchost.exe -k netsvcs")),
                         P("StartName", T("LocalSystem")), P("Started", PropertyValue::Boolean(running)),
                         P("State", T(running ? "Running" : "Stopped"))};
        Filler(s, 15);
        c["Win32_Service"].instances.push_back(s);
    }
    for (int i = 0; i < n(16); ++i) {
        SimInstance a = {P("Caption", T("[0000000" + std::to_string(i) + "] NE2000")), P("ServiceName", T("NE2000")),
                         P("Description", T("NE2000 Compatible")), P("MACAddress", T("00:11:22:33:44:55"))};
        Filler(a, 30);
        c["Win32_NetworkAdapterConfiguration"].instances.push_back(a);
    }
    return world;
}

// The world and the WMI layer are made once, before the loop, so neither their time nor their
// allocations are counted. Each pass collects the whole inventory into a new table and then turns
// every row into a line.
void BM_InventoryReport(benchmark::State& state) {
    const sim::SimWmiWorld world = Machine(static_cast<int>(state.range(0)));
    sim::SimWmi wmi(world);
    const LocaleSettings locale;
    std::int64_t rows = 0;
    const std::int64_t allocationsBefore = g_allocations.load();
    std::int64_t tableAllocations = 0;
    for (auto _ : state) {
        const std::int64_t tableBefore = g_tableAllocations.load(std::memory_order_relaxed);
        const InfoTable table = cWmiInfo(wmi, locale).GetWmiInfo("HOST");
        tableAllocations += g_tableAllocations.load(std::memory_order_relaxed) - tableBefore;
        std::vector<std::string> lines;
        // UBound is the last row's index, so 1,532 rows have a UBound of 1531; hence the + 1 here
        // and the <= in the loop. Reserving keeps the vector from growing, so its own storage is
        // allocated once.
        lines.reserve(static_cast<std::size_t>(table.UBound()) + 1);
        for (std::int32_t r = 0; r <= table.UBound(); ++r) {
            lines.push_back(table.Cell(r, InfoTable::kLabel) + ": " + table.Cell(r, InfoTable::kValue));
        }
        // Keeps the compiler from dropping lines whose text is never read.
        benchmark::DoNotOptimize(lines.data());
        rows = table.UBound() + 1;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(rows);
    // The average of one pass, with the strings of the report lines included.
    state.counters["allocs"] = static_cast<double>(g_allocations.load() - allocationsBefore) / iterations;
    // Inside GetWmiInfo only, so the report lines' own vector is not counted.
    state.counters["table_allocs"] = static_cast<double>(tableAllocations) / iterations;
    // The fit is made against the rows, not the scale: the fixed block is the same size at each
    // scale, so the rows do not grow in step with it.
    state.SetComplexityN(rows);
}
// The time is fitted to a straight line in the number of rows; work that grew faster would show as
// a larger error of the fit.
BENCHMARK(BM_InventoryReport)->Arg(25)->Arg(50)->Arg(100)->Arg(130)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
