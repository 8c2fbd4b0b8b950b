// quorvel-report's command line: the options as one table, read into
// `Options`, and every usage error the command line can hold.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvel::report {

inline constexpr int kDefaultJobs = 16;
inline constexpr int kDefaultTimeoutSeconds = 60;
inline constexpr int kMostJobs = 256;
inline constexpr int kMostTimeoutSeconds = 3600;
inline constexpr int kMostInactiveDays = 36500;

struct Options {
    bool help = false;
    bool version = false;
    bool directory = false;
    // The one computer of a report on standard output (without --out, --ad
    // and --changes); none: the local computer.
    std::optional<std::string> computer;
    // A sweep.
    std::optional<std::string> out;
    std::optional<std::string> csv;
    std::optional<std::string> history;  // a file, or "odbc:" and a connection string
    std::optional<std::string> log;
    std::optional<std::string> computersFile;
    bool browseList = false;
    int jobs = kDefaultJobs;
    int timeoutSeconds = kDefaultTimeoutSeconds;
    // With --history: what changed, as a CSV file.
    std::optional<std::string> changes;
    // Another account: DOMAIN\user or user@domain.
    std::optional<std::string> user;
    bool passwordStdin = false;
    // The directory's computers.
    bool ad = false;
    std::optional<std::string> dc;        // HOST or HOST:PORT
    std::optional<std::string> adBase;    // a DN
    std::optional<std::string> adFilter;  // "(...)", balanced
    std::optional<int> inactiveDays;
    // The COMPUTER arguments, without the two backslashes of `\\NAME`.
    std::vector<std::string> computers;
    std::optional<std::string> world;  // the substitute's world file (native build)
};

// nullopt when the arguments cannot be used; `error` then says why, as the
// one line after "quorvel-report: ". --world is an option only where
// `acceptWorld` (the native build). --help and --version win over anything
// else. The paths of the run's files are checked against each other here;
// against the report files, once the computers are known, by FilePathClash.
std::optional<Options> ParseArguments(const std::vector<std::string>& args, std::string& error,
                                      bool acceptWorld = false);

// Why the run cannot go on when its --csv, --log, --history or --changes
// path is one of `reportFiles` (paths of the run's report files) or another
// of these paths, compared as names are; nullopt when none is.
std::optional<std::string> FilePathClash(const Options& options, const std::vector<std::string>& reportFiles);

// The usage (the synopsis), ended by a line break: after a usage error.
std::string UsageText(bool acceptWorld = false);
// --help: the usage, then what each option does, the exit statuses and an
// example.
std::string HelpText(bool acceptWorld = false);

// "quorvel-report VERSION", without a line end.
std::string VersionText();

}  // namespace quorvel::report
