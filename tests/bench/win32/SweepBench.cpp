// The sweep on the real platform under Wine: the local computer and 63 names
// that do not exist, at --jobs 1, 8 and 64, each run in full (report file and
// CSV included). Times only; scripts/bench runs it.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "netdir/clsAPI.h"
#include "platform/win32/Win32Platform.h"
#include "platform/win32/WinUi.h"
#include "sweep/Sweep.h"
#include "sweep/win32/WinWorkers.h"

namespace {

using namespace quorvel;
using namespace quorvel::sweep;

// Runs the same list of 64 computers through RunSweep three times and prints how long each took.
// The workers and the list are shared by all runs, while each run gets its own context and an
// empty output directory. Paths pass through Utf8, which copies the char8_t text byte for byte
// into the plain strings the request takes.
std::string Utf8(const std::filesystem::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

}  // namespace

int main() {
    const win32::ComInit com(win32::ComApartment::MultiThreaded);
    auto workers = std::make_shared<WinWorkers>();
    std::string local;
    {
        // The block ends this platform's use here before the timed sweeps begin.
        auto platform = workers->ForWorker({});
        clsAPI api(platform->Net());
        local = api.GetLocalMachineName();
    }
    if (local.empty()) {
        std::fputs("sweep-bench: the local computer's name cannot be read\n", stderr);
        return 1;
    }
    auto computers = std::make_shared<std::vector<std::string>>();
    computers->push_back(local);
    // With the local computer this makes 64 entries, so --jobs 64 allows one job for each.
    for (int i = 1; i <= 63; ++i) computers->push_back("QUORVEL-NO-SUCH-" + std::to_string(i));

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quorvel-sweep-bench";
    std::unique_ptr<ITextFiles> files = win32::CreateTextFiles();
    int status = 0;
    for (const std::size_t jobs : {1u, 8u, 64u}) {
        // Removes the previous run's output, before the clock starts, so that no run meets
        // existing files.
        std::filesystem::remove_all(dir);
        SweepRequest request{computers, Utf8(dir / "reports"), Utf8(dir / "summary.csv"),
                             PoolOptions{jobs, std::chrono::seconds(60)}};
        auto context = std::make_shared<RunContext>(local, win32::ReadUserLocale());
        const auto start = std::chrono::steady_clock::now();
        const SweepSummary summary = RunSweep(request, context, workers, *files, [](const std::string&) {});
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("sweep of the local computer and 63 unknown names, --jobs %zu: %.3f s (%zu ok, %zu unreachable)\n",
                    jobs, took, summary.counts[0], summary.counts[2]);
        // Exactly one computer, the local one, should succeed. Any other count makes the exit code
        // 1, but the remaining runs still go ahead.
        if (summary.counts[0] != 1) status = 1;
    }
    std::filesystem::remove_all(dir);
    return status;
}
