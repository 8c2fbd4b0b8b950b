// The sweep on the substitute platform, in-process, with one template
// computer served under every name (so that the world's own size is the
// same for 1,000 computers and for 10,000):
// - time: 1,000 computers whose every network call answers after 50 ms,
//   64 at a time, against the ideal 16 waves x 9 calls x 50 ms = 7.2 s;
// - memory: the peak resident size of a 10,000-computer sweep against that
//   of a 1,000-computer one with the same jobs, each in a process of its own;
// - the pool alone: 10,000 computers that fail at once, at --jobs 1 and 256
//   (what the workers' waking costs when nothing waits on the network).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/sim/SimNetApi.h"
#include "platform/sim/SimTextFiles.h"
#include "platform/sim/SimWmi.h"
#include "sweep/Sweep.h"
#include "sweep/sim/SimWorkers.h"

namespace {

using namespace quorvel;
using namespace quorvel::sweep;
namespace fs = std::filesystem;

// The one computer in the world's maps: it is the key in net, network and wmi alike. TemplateNet
// spells it again as a UTF-16 literal, which has to be changed along with it.
constexpr const char* kTemplate = "TEMPLATE";
// 1,000 computers at 64 at a time make 15 full waves and one of 40, which is where the ideal's 16
// comes from.
constexpr std::size_t kJobs = 64;

PropertyValue Text(const char* s) { return PropertyValue::Text(s); }

// A computer as a small office's machine answers: the fixed block, two
// disks, a share, a few running services, one adapter.
std::shared_ptr<SimWorkerWorld> TemplateWorld(std::uint32_t latencyMs) {
    auto world = std::make_shared<SimWorkerWorld>();
    world->net.localComputerName = "ADMIN01";
    world->net.workstation[kTemplate] = sim::SimWorkstation{};
    // The latency belongs to this one entry; since calls for other names are redirected to it,
    // every computer of a sweep waits the same.
    world->network.computers[kTemplate].latencyMs = latencyMs;
    auto& classes = world->wmi.computers[kTemplate].classes;
    classes["Win32_OperatingSystem"].instances = {{
        {"Caption", Text("Microsoft Windows 10 Pro")}, {"Version", Text("10.0.19045")},
        {"FreePhysicalMemory", Text("4194304")}, {"TotalVisibleMemorySize", Text("16777216")},
        {"CodeSet", Text("1252")}, {"Locale", Text("0409")}, {"InstallDate", Text("20230115093000.000000+060")},
        {"LastBootUpTime", Text("20261223080000.000000+060")}, {"NumberOfProcesses", PropertyValue::Integer(142)},
        {"WindowsDirectory", Text("C:\\Windows")}, {"SystemDirectory", Text("C:\\Windows\\system32")},
        {"RegisteredUser", Text("IT")}, {"Organization", Text("Corp")},
    }};
    classes["Win32_ComputerSystem"].instances = {{
        {"TotalPhysicalMemory", Text("17179869184")}, {"SystemType", Text("x64-based PC")},
        {"Domain", Text("corp.example")}, {"NumberOfProcessors", PropertyValue::Integer(1)},
        {"UserName", Text("CORP\\someone")},
    }};
    classes["Win32_LogicalDisk"].instances = {{{"Name", Text("C:")}, {"FileSystem", Text("NTFS")}},
                                              {{"Name", Text("D:")}, {"FileSystem", Text("NTFS")}}};
    // Naming the key creates the class with no instances, so it is there without printers instead
    // of being absent from the world.
    classes["Win32_Printer"];
    classes["Win32_Share"].instances = {{{"Name", Text("ADMIN$")}, {"Path", Text("C:\\Windows")}}};
    const sim::SimInstance service = {{"Name", Text("Spooler")}, {"Started", PropertyValue::Boolean(true)},
                                      {"State", Text("Running")}};
    classes["Win32_Service"].instances = {service, service, service};
    classes["Win32_NetworkAdapterConfiguration"].instances = {{{"Description", Text("Ethernet")}}};
    return world;
}

// Every computer's calls go to the template, with its latency.
class TemplateWmi final : public IWmiScripting {
public:
    explicit TemplateWmi(IWmiScripting& inner) : inner_(inner) {}
    // Ignores the moniker it is given and asks for winMgmts:\\TEMPLATE instead, so whatever name
    // the sweep connects to, the inner layer is asked for the one computer it knows.
    std::unique_ptr<IWmiServices> ConnectByMoniker(std::string_view) override {
        return inner_.ConnectByMoniker(std::string("winMgmts:\\\\") + kTemplate);
    }
    std::optional<WmiFailure> LastFailure() const override { return inner_.LastFailure(); }

private:
    IWmiScripting& inner_;
};

// Passes each call on unchanged except NetWkstaGetInfo, where the server name is replaced. Buffers
// come from the inner layer and are also freed by it.
class TemplateNet final : public INetApi {
public:
    explicit TemplateNet(INetApi& inner) : inner_(inner) {}
    int GetComputerNameA(char* b, std::uint32_t* n) override { return inner_.GetComputerNameA(b, n); }
    std::string AnsiToUtf8(std::string_view a) override { return inner_.AnsiToUtf8(a); }
    std::uint32_t NetWkstaGetInfo(const char16_t*, std::uint32_t level, std::uint8_t** buf) override {
        return inner_.NetWkstaGetInfo(u"TEMPLATE", level, buf);
    }
    std::uint32_t NetServerEnum(const NetServerEnumArgs& call) override { return inner_.NetServerEnum(call); }
    std::uint32_t NetGetDCName(const char16_t* s, const char16_t* d, std::uint8_t** b) override {
        return inner_.NetGetDCName(s, d, b);
    }
    std::uint32_t NetApiBufferFree(void* b) override { return inner_.NetApiBufferFree(b); }
    int lstrlenW(const char16_t* s) override { return inner_.lstrlenW(s); }
    void (RtlMoveMemory)(void* d, const void* s, std::size_t n) override { inner_.RtlMoveMemory(d, s, n); }

private:
    INetApi& inner_;
};

// One worker's own simulated layers, with the redirecting ones around them. The sweep sees only
// the redirecting pair, while the stop token goes to the simulated pair, where the waiting is
// done.
class TemplateWorker final : public IWorkerPlatform {
public:
    TemplateWorker(const SimWorkerWorld& world, std::stop_token stop)
        : simNet_(world.net, nullptr, &world.network, stop),
          simWmi_(world.wmi, nullptr, &world.network, stop),
          net_(simNet_),
          wmi_(simWmi_) {}
    INetApi& Net() override { return net_; }
    IWmiScripting& Wmi() override { return wmi_; }
    void SetDeadline(Clock::time_point) override {}
    // Goes to simWmi_ directly, because TemplateWmi has no method that would forward an account.
    void SetAccount(const Account* account) override { simWmi_.SetAccount(account); }

private:
    // The wrappers keep references to these two, so these are declared first: made before the
    // wrappers and destroyed after them.
    sim::SimNetApi simNet_;
    sim::SimWmi simWmi_;
    TemplateNet net_;
    TemplateWmi wmi_;
};

class TemplateWorkers final : public IPlatformFactory {
public:
    explicit TemplateWorkers(std::shared_ptr<const SimWorkerWorld> world) : world_(std::move(world)) {}
    std::unique_ptr<IWorkerPlatform> ForWorker(std::stop_token stop) override {
        return std::make_unique<TemplateWorker>(*world_, stop);
    }

private:
    std::shared_ptr<const SimWorkerWorld> world_;
};

// One sweep of `count` computers into a fresh folder, with a CSV.
SweepSummary Sweep(std::size_t count, std::uint32_t latencyMs, const fs::path& dir) {
    // Clears what an earlier run left, so that each sweep writes into an empty place.
    fs::remove_all(dir);
    std::vector<std::string> computers;
    computers.reserve(count);
    for (std::size_t i = 0; i < count; ++i) computers.push_back("PC" + std::to_string(100000 + i));
    sim::SimTextFiles files(dir);
    SweepRequest request{std::make_shared<const std::vector<std::string>>(std::move(computers)), (dir / "reports").string(), (dir / "summary.csv").string(),
                         PoolOptions{kJobs, std::chrono::seconds(60)}};
    auto context = std::make_shared<RunContext>("ADMIN01", LocaleSettings{});
    // The world is built in this call, so a caller that times Sweep includes that and the making
    // of the names. The lines passed to the callback are thrown away.
    return RunSweep(request, context, std::make_shared<TemplateWorkers>(TemplateWorld(latencyMs)), files,
                    [](const std::string&) {});
}

// The path is the same in every run, so a folder left behind by one run is found and cleared by
// the next.
fs::path WorkFolder(const char* name) { return fs::temp_directory_path() / (std::string("quorvel-sweep-bench-") + name); }

void BM_SweepAt50msPerCall(benchmark::State& state) {
    const double ideal = 16 * 9 * 0.050;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const SweepSummary summary = Sweep(1000, 50, WorkFolder("time"));
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // counts[0] is the number that answered; computers that ended early for another reason
        // would make the sweep look faster than it is.
        if (summary.counts[0] != 1000) state.SkipWithError("not every computer answered");
        // UseManualTime makes the benchmark report this figure, so each pass has to set it.
        state.SetIterationTime(took);
        state.counters["run_s"] = took;
        state.counters["ideal_s"] = ideal;
        state.counters["ratio"] = took / ideal;
        std::printf("sweep of 1000 computers at 50 ms per call, --jobs 64: %.2f s, ideal %.2f s, ratio %.3f\n", took,
                    ideal, took / ideal);
    }
    fs::remove_all(WorkFolder("time"));
}
BENCHMARK(BM_SweepAt50msPerCall)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The peak resident size (KiB) of a sweep of `count` computers in a child process.
long PeakKiB(std::size_t count) {
    // A process's peak never goes down, so a second sweep in the same process could not show a
    // smaller one. Each count therefore runs in a child of its own, and wait4 gives that child's
    // usage.
    const pid_t child = fork();
    if (child == 0) {
        const SweepSummary summary = Sweep(count, 0, WorkFolder(("rss-" + std::to_string(count)).c_str()));
        // _exit leaves without running the exit handlers or flushing the stdio buffers copied from
        // the parent, which could print the parent's pending output twice. The status tells the
        // parent whether every computer answered.
        _exit(summary.counts[0] == count ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    // A failed fork is tested first, because wait4 with -1 would wait for any child. A child ended
    // by a signal or with a nonzero status also gives -1, as its peak would not be that of a
    // complete sweep.
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    fs::remove_all(WorkFolder(("rss-" + std::to_string(count)).c_str()));
    // Linux gives ru_maxrss in KiB, so the value is returned as it is; other systems may use
    // another unit.
    return usage.ru_maxrss;
}

void BM_SweepPeakMemory(benchmark::State& state) {
    for (auto _ : state) {
        // Ten times the computers with the same jobs: a ratio near 1 means that memory hardly
        // depends on the number of computers. 20,000 KiB against 16,000 KiB would give 1.250.
        const long small = PeakKiB(1000);
        const long large = PeakKiB(10000);
        if (small <= 0 || large <= 0) state.SkipWithError("a sweep failed");
        const double ratio = static_cast<double>(large) / static_cast<double>(small);
        state.counters["peak_1000_KiB"] = static_cast<double>(small);
        state.counters["peak_10000_KiB"] = static_cast<double>(large);
        state.counters["ratio"] = ratio;
        std::printf("peak resident size, --jobs 64: 1000 computers %ld KiB, 10000 computers %ld KiB, ratio %.3f\n",
                    small, large, ratio);
    }
}
BENCHMARK(BM_SweepPeakMemory)->Iterations(1)->Unit(benchmark::kSecond);

// No platform call at all: the work ends each computer as unreachable.
class NoWorkers final : public IPlatformFactory {
    class None final : public IWorkerPlatform {
    public:
        INetApi& Net() override { std::abort(); }
        IWmiScripting& Wmi() override { std::abort(); }
        void SetDeadline(Clock::time_point) override {}
    };

public:
    std::unique_ptr<IWorkerPlatform> ForWorker(std::stop_token) override { return std::make_unique<None>(); }
};

// Times the pool itself: the work returns an empty Inventory without touching the platform, so
// what remains is the pool's own cost of running the computers through its workers.
void BM_PoolOfInstantFailures(benchmark::State& state) {
    constexpr std::size_t kCount = 10000;
    const auto jobs = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        // A plain counter, so the callback that raises it must not run on two threads at once; it
        // is read only after RunPool has returned.
        std::size_t ended = 0;
        const auto start = std::chrono::steady_clock::now();
        (void)RunPool(
            kCount, PoolOptions{jobs, std::chrono::seconds(60)}, std::make_shared<NoWorkers>(),
            [](IWorkerPlatform&, std::size_t, const auto&) { return Inventory{}; },
            [&ended](Ended&&) { ++ended; });
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (ended != kCount) state.SkipWithError("not every computer ended");
        state.SetIterationTime(took);
        std::printf("pool of %zu computers failing at once, --jobs %zu: %.3f s\n", kCount, jobs, took);
    }
}
BENCHMARK(BM_PoolOfInstantFailures)->Arg(1)->Arg(256)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same through the whole sweep: names no world knows, each refused at
// its connect, with their progress lines and CSV rows.
void BM_SweepOfInstantFailures(benchmark::State& state) {
    constexpr std::size_t kCount = 10000;
    const auto jobs = static_cast<std::size_t>(state.range(0));
    const fs::path dir = WorkFolder("failures");
    for (auto _ : state) {
        fs::remove_all(dir);
        std::vector<std::string> computers;
        // GONE0 to GONE9999 are in none of the world's maps. This sweep uses SimWorkers, not
        // TemplateWorkers, so the names reach the simulated layers as they are and are not turned
        // into the template's.
        for (std::size_t i = 0; i < kCount; ++i) computers.push_back("GONE" + std::to_string(i));
        sim::SimTextFiles files(dir);
        SweepRequest request{std::make_shared<const std::vector<std::string>>(std::move(computers)),
                             (dir / "reports").string(), (dir / "summary.csv").string(),
                             PoolOptions{jobs, std::chrono::seconds(60)}};
        auto context = std::make_shared<RunContext>("ADMIN01", LocaleSettings{});
        // Unlike in Sweep, the names and the cleared folder are ready before the clock starts;
        // building the small world is still inside the time.
        const auto start = std::chrono::steady_clock::now();
        const SweepSummary summary = RunSweep(request, context, std::make_shared<SimWorkers>(TemplateWorld(0)), files,
                                              [](const std::string&) {});
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // counts[2] is the number of unreachable computers; any other end would mean that
        // something else had been timed.
        if (summary.counts[2] != kCount) state.SkipWithError("not every computer was unreachable");
        state.SetIterationTime(took);
        std::printf("sweep of %zu unreachable computers, --jobs %zu: %.3f s\n", kCount, jobs, took);
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_SweepOfInstantFailures)->Arg(1)->Arg(256)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
