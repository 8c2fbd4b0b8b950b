/*
 * Carries out one parsed command line and turns the result into an exit status. RunCommand picks
 * one of five jobs: history changes, directory lines, a sweep, a plain list of the directory's
 * computers, or the report of one computer. The last three share a RunAccount, filled once before
 * they start. A sweep and a single report also build one read-only RunContext on the main thread
 * and hand it to pool threads. An Outcome brings back the status together with the threads left
 * behind by computers that timed out, and Finish needs both to decide how the process may end.
 */
#include "tools/quorvel-report/ReportCommand.h"

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

#include "history/FromSweep.h"
#include "history/History.h"
#include "netdir/DirectoryComputers.h"
#include "platform/Clock.h"
#include "platform/Password.h"
#include "platform/WholeFile.h"
#include "report/ComputerReport.h"
#include "sweep/ComputerList.h"
#include "sweep/Csv.h"
#include "sweep/FileNames.h"
#include "sweep/ReportFiles.h"
#include "sweep/RunLog.h"
#include "sweep/Sweep.h"

namespace quorvel::report {
namespace {

using namespace quorvel::sweep;

// Also serves mistakes that show only once the run has begun, such as a computers file that cannot
// be read: these end with status 2 and the usage text, not with status 1.
Outcome Usage(Console& console, const std::string& message) {
    console.error(message);
    console.usage();
    return {kExitUsage, nullptr};
}

// The job count must not be negative here: the cast to an unsigned size would turn -1 into a huge
// number.
PoolOptions PoolOf(const Options& options) {
    return PoolOptions{static_cast<std::size_t>(options.jobs), std::chrono::seconds(options.timeoutSeconds)};
}

// The main thread's own platform objects: the local name, the browse list,
// the directory.
struct MainPlatform {
    // `api` is built from `platform`, so `platform` must stay declared first: members are
    // initialised in the order of declaration and destroyed in reverse.
    explicit MainPlatform(IPlatformFactory& workers) : platform(workers.ForWorker({})), api(platform->Net()) {}
    std::unique_ptr<IWorkerPlatform> platform;
    clsAPI api;
};

// The account of --user, its password read once before anything else.
struct RunAccount {
    // `wmi` holds the address of this password and `directory` a view into it. A filled RunAccount
    // must therefore stay where it is, neither copied nor moved; RunCommand creates it behind a
    // shared pointer and passes that on.
    Secret password;
    std::optional<Account> wmi;
    std::optional<DirectoryAccount> directory;
};

// What every computer of the run shares, read on the main thread.
std::shared_ptr<const RunContext> ContextOf(Platform& platform, MainPlatform& main, std::string localName,
                                            const std::shared_ptr<const RunAccount>& account) {
    // The account's pointer keeps the whole RunAccount, its password too.
    std::shared_ptr<const Account> wmi = account->wmi ? std::shared_ptr<const Account>(account, &*account->wmi) : nullptr;
    // The server list is asked for once here, so the computers of a sweep share one answer. The
    // context is const because several threads may read it at the same time. Its account is null
    // when no --user was given.
    return std::make_shared<const RunContext>(RunContext{.localName = std::move(localName),
                                                         .locale = platform.locale,
                                                         .servers = main.api.GetServers(),
                                                         .account = std::move(wmi)});
}

// A single computer goes through the same pool as a sweep, as a pool of one, so that --timeout
// applies to it too and a hanging call cannot hold up the main thread.
Outcome OneComputer(const Options& options, Platform& platform, Console& console, MainPlatform& main,
                    const std::shared_ptr<const RunAccount>& account) {
    // Read even when a computer was named, because the context needs it. An empty answer ends the
    // run only when it would have been the computer to report.
    const std::string localName = main.api.GetLocalMachineName();
    const std::string computer = options.computer.value_or(localName);
    if (computer.empty()) {
        console.error("the local computer's name cannot be read; name a computer");
        return {kExitFailure, nullptr};
    }
    const std::shared_ptr<const RunContext> context = ContextOf(platform, main, localName, account);
    ComputerReport result;
    Outcome outcome;
    // The work captures `context` and `computer` by value: after a timeout its thread may still
    // run when this function has returned. `result` is captured by reference, so the second
    // callback may run only while this function is waiting in RunPool.
    outcome.abandoned = RunPool(
        1, PoolOf(options), platform.workers,
        [context, computer](IWorkerPlatform& worker, std::size_t,
                            const std::function<void(const WorkstationTexts&)>& workstation) {
            return ReportOf(worker, *context, computer, workstation);
        },
        [&result](Ended&& ended) { result = std::move(ended.report); });
    // Set after the pool, because the callback replaces the whole report and would overwrite a
    // name set earlier.
    result.computer = computer;
    // The lines are printed whatever the status is. An unreachable or timed-out computer then gets
    // a complaint on standard error and exit status 1 as well.
    if (!console.reportLines(LinesOf(result))) {
        console.error("standard output cannot be written");
        outcome.status = kExitFailure;
        // Returns `outcome` and not a fresh one, so that Finish still learns of an abandoned
        // thread.
        return outcome;
    }
    if (result.status == ComputerStatus::Unreachable || result.status == ComputerStatus::TimedOut) {
        console.error(computer + ": " + std::string(StatusText(result.status)) + ": " + ProblemsOf(result));
        outcome.status = kExitFailure;
    }
    return outcome;
}

// The directory's part of a run: what --ad and its options ask for.
DirectoryQuery QueryOf(const Options& options, const Platform& platform, const RunAccount& account) {
    // The query points into `account`, which must outlive it; the pointer is null without --user.
    // The time comes from the platform's clock, so a substitute can fix the day from which
    // inactivity is counted.
    return DirectoryQuery{
        .dc = options.dc,
        .base = options.adBase,
        .filter = options.adFilter,
        .inactiveDays = options.inactiveDays,
        .account = account.directory ? &*account.directory : nullptr,
        .now = platform.now(),
        .timeout = std::chrono::seconds(options.timeoutSeconds),
    };
}

// The directory's computers, each left-out entry named; nullopt (the failure
// named) when the directory could not be read.
std::optional<std::vector<std::string>> DirectoryComputers(const Options& options, Platform& platform,
                                                           Console& console, const RunAccount& account) {
    // The factory is an empty function unless the platform sets one, and calling an empty
    // std::function would throw.
    if (!platform.directory) {
        console.error("the directory cannot be read on this platform");
        return std::nullopt;
    }
    const std::unique_ptr<IDirectory> directory = platform.directory();
    const Result<DirectoryListing> listing = ReadDirectoryComputers(QueryOf(options, platform, account), *directory);
    if (!listing) {
        console.error(listing.error().description);
        return std::nullopt;
    }
    // Entries left out are complaints only: the remaining names are still returned and the run
    // goes on.
    for (const std::string& line : listing.value().leftOut) console.error(line);
    return listing.value().names;
}

// --history DB --changes FILE [COMPUTER...]: what changed, as a CSV file.
Outcome Changes(const Options& options, Platform& platform, Console& console) {
    // The history may be given as a connection string, so messages show this form while the calls
    // below get the full text.
    const std::string shown = WithoutSecrets(*options.history);
    // Read before the output file is opened: when the history cannot be read, the file named by
    // --changes is not touched.
    const Result<std::vector<history::ChangeRow>> rows = history::ReadChanges(*options.history, options.computers);
    if (!rows) {
        console.error(shown + ": cannot be read: " + Describe(rows.error()));
        return {kExitFailure, nullptr};
    }
    Result<std::unique_ptr<ITextFile>> file = platform.files.OpenForOutput(*options.changes, kCsvFile);
    if (!file) {
        console.error(*options.changes + ": cannot be written: " + Describe(file.error()));
        return {kExitFailure, nullptr};
    }
    // Keeps the first failure, the one nearest the cause. Close is called even after a failed
    // line, and an error that shows only there still fails the run.
    std::optional<Error> failed;
    for (const std::string& line : history::ChangesLinesOf(rows.value())) {
        if (Status s = file.value()->WriteLine(line); !s && !failed) failed = s.error();
    }
    if (Status s = file.value()->Close(); !s && !failed) failed = s.error();
    if (failed) {
        console.error(*options.changes + ": cannot be written: " + Describe(*failed));
        return {kExitFailure, nullptr};
    }
    return {};
}

// --ad without --out: the names on standard output, a file --computers reads.
Outcome ListDirectoryComputers(const Options& options, Platform& platform, Console& console,
                               const RunAccount& account) {
    // PC1 and PC2 are written as "PC1\r\nPC2\r\n" in one call. A directory that yields no name
    // writes an empty text and ends with status 0, unlike one that cannot be read.
    const std::optional<std::vector<std::string>> names = DirectoryComputers(options, platform, console, account);
    if (!names) return {kExitFailure, nullptr};
    std::string text;
    for (const std::string& name : *names) text += name + "\r\n";
    if (!console.text(text)) {
        console.error("standard output cannot be written");
        return {kExitFailure, nullptr};
    }
    return {};
}

// Gathers the names, checks the paths, opens the log, then runs the pool. The order matters: the
// checks that can refuse the run come before the first file is opened for output.
Outcome Sweep(const Options& options, Platform& platform, Console& console, MainPlatform& main,
              const std::shared_ptr<const RunAccount>& account) {
    ComputerList computers;
    computers.Add(options.computers);
    if (options.computersFile) {
        const Result<std::string> bytes = ReadWholeFile(*options.computersFile, kMostComputersFileBytes);
        // A bad list file is a usage error, found before the server list or the directory is asked
        // for anything.
        if (!bytes) return Usage(console, *options.computersFile + ": " + bytes.error().description);
        const Result<std::vector<std::string>> names = ParseComputersFile(bytes.value());
        if (!names) return Usage(console, *options.computersFile + ": " + names.error().description);
        computers.Add(names.value());
    }
    const std::string localName = main.api.GetLocalMachineName();
    const std::shared_ptr<const RunContext> context = ContextOf(platform, main, localName, account);
    // Uses the server list already in the context, so the browse list and the reports work from
    // the same answer.
    if (options.browseList) computers.Add(BrowseListComputers(localName, context->servers));
    if (options.ad) {
        const std::optional<std::vector<std::string>> names = DirectoryComputers(options, platform, console, *account);
        // A directory that cannot be read stops the whole run, even when other computers were
        // named, so that a partial list is not taken for a complete sweep.
        if (!names) return {kExitFailure, nullptr};
        computers.Add(*names);
    }
    // The network may yield no computer: then the run inventories none.
    if (computers.names().empty() && !options.browseList && !options.ad) {
        return Usage(console, "no computer to inventory");
    }
    // Worked out before the names are moved into the request below, and before the log is opened:
    // a --log path equal to a report's path must be refused while neither file has been opened.
    std::vector<std::string> reportFiles = ReportFileNames(computers.names());
    for (std::string& name : reportFiles) name = PathIn(*options.out, name);
    if (auto clash = FilePathClash(options, reportFiles)) return Usage(console, *clash);

    // The log is opened before any computer is inventoried; its lines are
    // those of standard error, each with the local time.
    std::unique_ptr<ITextFile> logFile;
    if (options.log) {
        Result<std::unique_ptr<ITextFile>> opened = platform.files.OpenForOutput(*options.log, kLogFile);
        if (!opened) {
            console.error(*options.log + ": cannot be written: " + Describe(opened.error()));
            return {kExitFailure, nullptr};
        }
        logFile = std::move(opened.value());
    }
    // The writer dereferences `logFile`, which is null without --log, so calls on `log` must stay
    // behind a check of `logFile`.
    RunLog log([&logFile](const std::string& line) { return logFile->WriteLine(line); },
               [] { return LocalTimeText(std::chrono::system_clock::now()); });
    if (logFile) log.Started(platform.commandLine);
    // Makes `message` name a failing log once, not once per line. That complaint goes straight to
    // the console, since sending it through `message` would write to the failing log again.
    bool logNamed = false;
    const auto message = [&](const std::string& line) {
        console.error(line);
        if (!logFile) return;
        log.Line(line);
        if (log.failure() && !logNamed) {
            logNamed = true;
            console.error(*options.log + ": cannot be written: " + Describe(*log.failure()));
        }
    };

    // TakeNames hands the names over to the request; `computers` is not to be used after this.
    SweepRequest request{std::make_shared<const std::vector<std::string>>(computers.TakeNames()), *options.out,
                         options.csv, PoolOf(options)};
    // The history gets the run once every computer has ended.
    history::RunRecord run;
    run.started = UtcText(std::chrono::system_clock::now());
    if (options.history) {
        // Sized in advance because the callback assigns by index and does not grow the vector. Of
        // A, B and C, C may end first and still lands in slot 2, so the stored order does not
        // depend on which computer was quickest.
        run.computers.resize(request.computers->size());
        request.onComputer = [&run](const std::string& computer, const Ended& ended) {
            run.computers[ended.index] = history::ComputerRunOf(computer, ended);
        };
        request.beforeSummary = [&](const std::function<void(const std::string&)>& say) {
            // The end time is taken before the record is stored, so it does not include the time
            // the store takes.
            run.ended = UtcText(std::chrono::system_clock::now());
            // A computer abandoned before it was handed over has no record.
            std::erase_if(run.computers, [](const history::ComputerRun& c) { return c.computer.empty(); });
            if (Status s = history::StoreRun(*options.history, run); !s) {
                say(WithoutSecrets(*options.history) + ": cannot be written: " + Describe(s.error()));
                return false;
            }
            return true;
        };
    }
    PoolControl control;
    control.stop = platform.stop;
    // `message` and the request's callbacks refer to locals of this function (`run`, `log`,
    // `logFile`), which therefore have to live until RunSweep returns.
    const SweepSummary summary = RunSweep(request, context, platform.workers, platform.files, message, control);
    int status = summary.ExitStatus();
    if (logFile) {
        // A Close error is shown only when no earlier write failed. Either kind of failure
        // replaces the sweep's own status with 1, even if the inventory itself went well.
        if (Status s = logFile->Close(); !s && !log.failure()) {
            console.error(*options.log + ": cannot be written: " + Describe(s.error()));
            status = kExitFailure;
        }
        if (log.failure()) status = kExitFailure;
    }
    return {status, summary.abandoned};
}

}  // namespace

// Missing answers do not stop the listing: without workstation information the domain and platform
// are blank, and without a server list the count is 0 and no rows follow.
std::vector<std::string> DirectoryLines(clsAPI& api) {
    const std::string localName = api.GetLocalMachineName();
    const auto info = api.GetWorkstationInfo(localName);
    const std::string domain = info ? info->langroup : std::string();
    const auto servers = api.GetServers();
    std::vector<std::string> lines = {
        "Local Computer: " + localName,
        "Logon Domain: " + domain,
        "Platform: " + (info ? info->platformText : std::string()),
        "Domain Controller: " + api.GetDC(domain),
        "Computers: " + std::to_string(servers ? servers->RowCount() : 0),
    };
    if (servers) {
        // UBound is the last row's index, not a count, hence `<=`: a bound of 2 gives rows 0, 1
        // and 2.
        for (std::int32_t row = 0; row <= servers->UBound(); ++row) {
            lines.push_back(servers->Cell(row, ServerTable::kName) + "\t" +
                            servers->Cell(row, ServerTable::kComment));
        }
    }
    return lines;
}

// The order of the tests decides which job wins. --changes and --directory come before the
// password step because they use no account.
Outcome RunCommand(const Options& options, Platform& platform, Console& console) {
    // What changed reads the history alone: no computer, no network.
    if (options.changes) return Changes(options, platform, console);
    MainPlatform main(*platform.workers);
    if (options.directory) {
        if (!console.reportLines(DirectoryLines(main.api))) {
            console.error("standard output cannot be written");
            return {kExitFailure, nullptr};
        }
        return {};
    }
    // The password, before anything else happens: typed at the console
    // without echo, or the first line of standard input.
    auto account = std::make_shared<RunAccount>();
    if (options.user) {
        // A prompt needs a console to type at, so redirected input is accepted only when
        // --password-stdin asks for it.
        if (!options.passwordStdin && !StdinIsConsole()) {
            return Usage(console, "--user needs --password-stdin when standard input is not a console");
        }
        Result<Secret> read =
            options.passwordStdin ? ReadPasswordLine() : PromptPassword("Password for " + *options.user + ": ");
        if (!read) {
            console.error("the password of " + *options.user + " cannot be read: " + read.error().description);
            return {kExitFailure, nullptr};
        }
        // The password must be in its final place before the next two lines, which take its
        // address and a view of it.
        account->password = std::move(read.value());
        account->wmi = Account{.user = *options.user, .password = &account->password};
        account->directory = DirectoryAccount{.user = *options.user, .password = account->password.View()};
    }
    // --out is tested before --ad: together they feed the directory's names into a sweep, while
    // --ad alone only lists them.
    if (options.out) return Sweep(options, platform, console, main, account);
    if (options.ad) return ListDirectoryComputers(options, platform, console, *account);
    return OneComputer(options, platform, console, main, account);
}

// `write` is copied into both output functions, so it must be copyable and is not moved. Report
// lines are converted one by one, with CR LF added after the conversion, then sent in a single
// write; `text` is converted whole and brings its own line ends.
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

// With no thread left running, the status is simply returned and the program ends in the normal
// way.
int Finish(const Outcome& outcome) {
    if (outcome.abandoned && outcome.abandoned->Running() > 0) {
        // std::_Exit runs no destructors or exit handlers and need not flush open streams, so both
        // are flushed by hand first.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(outcome.status);
    }
    return outcome.status;
}

}  // namespace quorvel::report
