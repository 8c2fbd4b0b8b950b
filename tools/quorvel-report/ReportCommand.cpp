#include "tools/quorvel-report/ReportCommand.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "sweep/ComputerList.h"
#include "sweep/Sweep.h"

namespace quorvel::report {
namespace {

using namespace quorvel::sweep;

std::optional<std::string> ReadWholeFile(const std::string& utf8Path) {
    std::u8string u8(utf8Path.begin(), utf8Path.end());
    const std::filesystem::path path(u8);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(bytes).str();
}

Outcome Usage(Console& console, const std::string& message) {
    console.error(message);
    console.usage();
    return {kExitUsage, nullptr};
}

PoolOptions PoolOf(const Options& options) {
    return PoolOptions{static_cast<std::size_t>(options.jobs), std::chrono::seconds(options.timeoutSeconds)};
}

// The main thread's own platform objects: the local name, the browse list,
// the directory.
struct MainPlatform {
    explicit MainPlatform(IPlatformFactory& workers) : platform(workers.ForWorker({})), api(platform->Net()) {}
    std::unique_ptr<IWorkerPlatform> platform;
    clsAPI api;
};

// What every computer of the run shares, read on the main thread.
std::shared_ptr<const RunContext> ContextOf(Platform& platform, MainPlatform& main, std::string localName) {
    return std::make_shared<const RunContext>(
        RunContext{.localName = std::move(localName), .locale = platform.locale, .servers = main.api.GetServers()});
}

Outcome OneComputer(const Options& options, Platform& platform, Console& console, MainPlatform& main) {
    const std::string localName = main.api.GetLocalMachineName();
    const std::string computer = options.computer.value_or(localName);
    if (computer.empty()) {
        console.error("the local computer's name cannot be read; name a computer");
        return {kExitFailure, nullptr};
    }
    const std::shared_ptr<const RunContext> context = ContextOf(platform, main, localName);
    ComputerReport result;
    Outcome outcome;
    outcome.abandoned = RunPool(
        1, PoolOf(options), platform.workers,
        [context, computer](IWorkerPlatform& worker, std::size_t,
                            const std::function<void(const WorkstationTexts&)>& workstation) {
            return ReportOf(worker, *context, computer, workstation);
        },
        [&result](Ended&& ended) { result = std::move(ended.report); });
    result.computer = computer;
    if (!console.reportLines(LinesOf(result))) {
        console.error("standard output cannot be written");
        outcome.status = kExitFailure;
        return outcome;
    }
    if (result.status == ComputerStatus::Unreachable || result.status == ComputerStatus::TimedOut) {
        console.error(computer + ": " + std::string(StatusText(result.status)) + ": " + ProblemsOf(result));
        outcome.status = kExitFailure;
    }
    return outcome;
}

Outcome Sweep(const Options& options, Platform& platform, Console& console, MainPlatform& main) {
    ComputerList computers;
    computers.Add(options.computers);
    if (options.computersFile) {
        const std::optional<std::string> bytes = ReadWholeFile(*options.computersFile);
        if (!bytes) return Usage(console, *options.computersFile + ": the computers file cannot be read");
        computers.Add(ParseComputersFile(*bytes));
    }
    const std::string localName = main.api.GetLocalMachineName();
    const std::shared_ptr<const RunContext> context = ContextOf(platform, main, localName);
    if (options.browseList) computers.Add(BrowseListComputers(localName, context->servers));
    if (computers.names().empty()) return Usage(console, "no computer to inventory");

    SweepRequest request{std::make_shared<const std::vector<std::string>>(computers.TakeNames()), *options.out,
                         options.csv, PoolOf(options)};
    const SweepSummary summary = RunSweep(request, context, platform.workers, platform.files, console.error);
    return {summary.ExitStatus(), summary.abandoned};
}

}  // namespace

Outcome RunCommand(const Options& options, Platform& platform, Console& console) {
    MainPlatform main(*platform.workers);
    if (options.directory) {
        if (!console.reportLines(DirectoryLines(main.api))) {
            console.error("standard output cannot be written");
            return {kExitFailure, nullptr};
        }
        return {};
    }
    if (options.out) return Sweep(options, platform, console, main);
    return OneComputer(options, platform, console, main);
}

Console MakeConsole(std::function<std::string(const std::string&)> reportBytes,
                    std::function<std::string(const std::string&)> textBytes,
                    std::function<bool(const std::string& bytes)> write,
                    std::function<void(const std::string&)> complain, std::string usage) {
    return Console{
        .reportLines = [reportBytes = std::move(reportBytes), write](const std::vector<std::string>& lines) {
            std::string out;
            for (const std::string& line : lines) out += reportBytes(line) + "\r\n";
            return write(out);
        },
        .text = [textBytes = std::move(textBytes), write](const std::string& text) { return write(textBytes(text)); },
        .error = std::move(complain),
        .usage = [usage = std::move(usage)] { std::fputs(usage.c_str(), stderr); },
    };
}

int Finish(const Outcome& outcome) {
    if (outcome.abandoned && outcome.abandoned->Running() > 0) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(outcome.status);
    }
    return outcome.status;
}

}  // namespace quorvel::report
