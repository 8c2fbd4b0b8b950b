// quorvel-report --world WORLD.json [...]: the console report and the sweep
// on the substitute platform, served from a world file. Standard output gets
// the report's bytes as the Windows build writes them (Windows-1252, CR LF).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "platform/WholeFile.h"
#include "platform/sim/SimDirectory.h"
#include "platform/sim/SimTextFiles.h"
#include "platform/sim/WorldFile.h"
#include "sweep/sim/SimWorkers.h"
#include "tools/quorvel-report/Interrupt.h"
#include "tools/quorvel-report/ReportCommand.h"

namespace {

using namespace quorvel;

void Complain(const std::string& message) {
    const std::string line = "quorvel-report: " + message + "\n";
    std::fputs(line.c_str(), stderr);
}

bool Write(const std::string& bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) return false;
    return std::fflush(stdout) == 0;
}

// nullopt with a complaint when the world cannot be read.
std::optional<sim::SimWorldFile> ReadWorld(const std::string& path) {
    // A world is as large as its author makes it; only a pipe or a device is refused.
    const Result<std::string> text = ReadWholeFile(path, std::numeric_limits<std::uintmax_t>::max());
    if (!text) {
        Complain(path + ": " + text.error().description);
        return std::nullopt;
    }
    try {
        return sim::ParseWorld(text.value());
    } catch (const sim::InputError& e) {
        Complain(e.At(path));
    }
    return std::nullopt;
}

// commandLine: the program's name, then args.
int Run(const std::vector<std::string>& commandLine) {
    const std::vector<std::string> args(commandLine.begin() + (commandLine.empty() ? 0 : 1), commandLine.end());
    std::string error;
    const auto options = report::ParseArguments(args, error, true);
    if (!options) {
        Complain(error);
        std::fputs(report::UsageText(true).c_str(), stderr);
        return report::kExitUsage;
    }
    if (options->help || options->version) {
        if (Write(options->help ? report::HelpText(true) : report::VersionText() + "\n")) return report::kExitOk;
        Complain("standard output cannot be written");
        return report::kExitFailure;
    }
    if (!options->world && !options->changes) {
        Complain("--world WORLD.json is needed");
        std::fputs(report::UsageText(true).c_str(), stderr);
        return report::kExitUsage;
    }
    // --changes reads no computer: an empty world serves it.
    std::optional<sim::SimWorldFile> world = options->world ? ReadWorld(*options->world) : sim::SimWorldFile{};
    if (!world) return report::kExitUsage;

    auto workerWorld = std::make_shared<sweep::SimWorkerWorld>();
    workerWorld->net = std::move(world->net);
    workerWorld->wmi = std::move(world->wmi);
    workerWorld->network = std::move(world->network);
    sim::SimTextFiles files;
    auto directoryWorld = std::make_shared<sim::SimDirectoryWorld>(std::move(world->directory));
    report::Platform platform{
        .workers = std::make_shared<sweep::SimWorkers>(workerWorld),
        .files = files,
        .locale = world->locale,
        .stop = report::InterruptToken(),
        .directory = [directoryWorld]() -> std::unique_ptr<IDirectory> {
            return std::make_unique<sim::SimDirectory>(*directoryWorld);
        },
        .now = [now = directoryWorld->now] { return now.value_or(std::chrono::system_clock::now()); },
        .commandLine = commandLine,
    };
    report::Console console = report::MakeConsole(
        [](const std::string& line) { return Utf8ToCp1252(line); }, [](const std::string& text) { return text; },
        Write, Complain, report::UsageText(true));
    // Threads of abandoned computers may still use the world.
    return report::Finish(report::RunCommand(*options, platform, console));
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        Complain(std::string("failed: ") + e.what());
    } catch (...) {
        Complain("failed");
    }
    return report::kExitFailure;
}
