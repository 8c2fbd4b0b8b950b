// quorvel-report's work once its arguments are read: one computer's report
// on standard output, the network directory, or a sweep of many computers.
// The same code for the Windows build and the native one; each gives its
// platform and its console.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "netdir/clsAPI.h"
#include "platform/Directory.h"
#include "platform/Locale.h"
#include "platform/TextFile.h"
#include "platform/Wmi.h"
#include "sweep/Pool.h"
#include "sweep/WorkerPlatform.h"
#include "tools/quorvel-report/Options.h"

namespace quorvel::report {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct Console {
    // Standard output; false when it cannot be written.
    std::function<bool(const std::vector<std::string>& lines)> reportLines;
    std::function<bool(const std::string& text)> text;
    // One line on standard error, after the program's "quorvel-report: ".
    std::function<void(const std::string& message)> error;
    // The usage on standard error.
    std::function<void()> usage;
};

struct Platform {
    std::shared_ptr<sweep::IPlatformFactory> workers;
    ITextFiles& files;
    LocaleSettings locale;
    // Stopped when the user asks the program to stop (Ctrl+C, SIGINT, SIGTERM).
    std::stop_token stop = {};
    // The domain's directory, made when --ad needs it.
    std::function<std::unique_ptr<IDirectory>()> directory = {};
    // The clock --inactive-days counts from.
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
    // The arguments as given (the program's name first), for the log.
    std::vector<std::string> commandLine = {};
};

struct Outcome {
    int status = kExitOk;
    // Threads of abandoned computers that may still run: the program ends
    // without waiting for them.
    std::shared_ptr<const sweep::Abandoned> abandoned;
};


// The local computer, its logon domain, platform and domain controller, the
// number of computers in the browse list, then one "name<TAB>comment" line
// per computer.
std::vector<std::string> DirectoryLines(clsAPI& api);

// Everything but --help, --version and the reading of the arguments.
Outcome RunCommand(const Options& options, Platform& platform, Console& console);

// A program's console: report lines and other text turned into its output's
// bytes by `reportBytes` and `textBytes` (each line ended by CR LF) and
// written by `write`; complaints by `complain`; `usage` is the usage text.
Console MakeConsole(std::function<std::string(const std::string&)> reportBytes,
                    std::function<std::string(const std::string&)> textBytes,
                    std::function<bool(const std::string& bytes)> write,
                    std::function<void(const std::string&)> complain, std::string usage);

// The run's exit status. When threads of abandoned computers may still run
// (a computer that timed out may hold its thread in a platform call), the
// process ends here, its output flushed, without destroying what they use.
int Finish(const Outcome& outcome);

}  // namespace quorvel::report
