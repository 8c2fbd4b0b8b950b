// Loading quorvel-sim world files: a generated world of 10,000 computers and
// one of about 1 MB, each against the plainest program doing the same work,
// a general JSON library (nlohmann) parsing the same text into its tree.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "platform/sim/WorldFile.h"

namespace {

// Pads the number to five digits, so 0 with prefix PC gives PC00000, the name ComputersWorld sets
// as localComputerName. Widths stay equal up to 99999.
std::string Name(const char* prefix, int k) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%05d", prefix, k);
    return buf;
}

// Every computer with its workstation record, two classes and a network link.
std::string ComputersWorld(int computers) {
    std::string ws;
    std::string wmi;
    std::string network;
    // One pass fills all three sections, so each lists the same computers in the same order.
    for (int k = 0; k < computers; ++k) {
        const std::string name = Name("PC", k);
        // The separator goes before an entry and the first one has no comma, so no trailing comma
        // is left, which JSON forbids.
        const char* sep = k == 0 ? "\n    " : ",\n    ";
        ws += sep + ("\"" + name + "\": {\"platform_id\": 500, \"ver_major\": 5, \"ver_minor\": 0, "
                                   "\"logged_on_users\": 1, \"langroup\": \"CORP\"}");
        wmi += sep + ("\"" + name + "\": {\n      \"Win32_OperatingSystem\": [[[\"Caption\", \"Windows 2000\"], "
                                    "[\"NumberOfProcesses\", 42], [\"FreePhysicalMemory\", 523412], "
                                    "[\"Version\", \"5.0.2195\"]]],\n      \"Win32_Share\": {\"error\": \"query\"}}");
        network += sep + ("\"" + name + "\": {\"latencyMs\": " + std::to_string(k % 50) + "}");
    }
    return "{\n  \"localComputerName\": \"PC00000\",\n  \"workstation\": {" + ws + "\n  },\n  \"wmi\": {" + wmi +
           "\n  },\n  \"network\": {" + network + "\n  }\n}\n";
}

// One computer with many services: about `bytes` of text, values of every kind.
std::string LargeWorld(std::size_t bytes) {
    std::string services;
    // The size is tested before each record and counts the records alone, so the text ends up past
    // `bytes` by at most part of one record plus the wrapper. With 0 the service list is empty.
    for (int k = 0; services.size() < bytes; ++k) {
        services += (k == 0 ? "\n      [" : ",\n      [");
        services += "[\"Name\", \"" + Name("Service", k) + "\"], [\"DisplayName\", \"Service \\u00e9 " +
                    std::to_string(k) + "\"], [\"PathName\", \"C:\\\\WINNT\\\\system32\\\\svc.exe -k netsvcs\"], "
                    "[\"Started\", true], [\"ProcessId\", " + std::to_string(k * 4) +
                    "], [\"TagId\", null], [\"Load\", 0.25], [\"Groups\", {\"array\": [1, 2]}], "
                    "[\"Description\", {\"empty\": true}]]";
    }
    return "{\"wmi\": {\"ADMIN01\": {\"Win32_Service\": [" + services + "\n    ]}}}\n";
}

void Load(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        // The world is built and destroyed within each iteration, so freeing it is timed too, just
        // as Floor times freeing its tree. Moving it out of the loop would make the two figures
        // incomparable.
        const quorvel::sim::SimWorldFile w = quorvel::sim::ParseWorld(text);
        benchmark::DoNotOptimize(w.wmi.computers.size());
    }
    // Total bytes over all iterations, from which the library works out a throughput. Both
    // functions count the same text, so the rates compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Floor(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        const nlohmann::json j = nlohmann::json::parse(text);
        // Reading the size keeps the parsed tree in use, so the optimizer cannot drop the parse.
        benchmark::DoNotOptimize(j.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Keeps each run's time to print the ratios once all have run.
class Collecting : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // A name reported again overwrites its earlier time. The figure is in the benchmark's own
        // unit, which is milliseconds only because main registers each one with kMillisecond.
        for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string computers = ComputersWorld(10'000);
    const std::string large = LargeWorld(1'000'000);
    const struct {
        const char* name;
        // Points at the strings in main, which must outlive RunSpecifiedBenchmarks because the
        // registered lambdas read them only then.
        const std::string* text;
    } worlds[] = {{"10000_computers", &computers}, {"1MB", &large}};
    for (const auto& w : worlds) {
        const std::string* text = w.text;
        benchmark::RegisterBenchmark((std::string("ParseWorld/") + w.name).c_str(),
                                     [text](benchmark::State& s) { Load(s, *text); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("JsonLibraryParse/") + w.name).c_str(),
                                     [text](benchmark::State& s) { Floor(s, *text); })
            ->Unit(benchmark::kMillisecond);
    }
    // Takes the library's own flags out of the arguments, so it has to come before the run. A
    // filter given there can leave benchmarks out.
    benchmark::Initialize(&argc, argv);
    Collecting reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& w : worlds) {
        // The keys must be spelled exactly as at registration, or the world is passed over without
        // a line.
        const auto load = reporter.times.find(std::string("ParseWorld/") + w.name);
        const auto floor = reporter.times.find(std::string("JsonLibraryParse/") + w.name);
        // A ratio needs both times and a divisor above zero. A load of 30 ms against a parse of 20
        // ms prints 1.50.
        if (load == reporter.times.end() || floor == reporter.times.end() || floor->second <= 0) continue;
        std::printf("world %s (%zu bytes): load %.2f ms, JSON library parse %.2f ms, ratio %.2f\n", w.name,
                    w.text->size(), load->second, floor->second, load->second / floor->second);
    }
    benchmark::Shutdown();
    return 0;
}
