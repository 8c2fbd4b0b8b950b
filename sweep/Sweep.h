// One sweep: the computers inventoried a bounded number at a time, a report
// file for each that answered as soon as it ends, a progress line for each on
// the console, then the CSV summary and the summary line.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "netdir/clsAPI.h"
#include "platform/Account.h"
#include "platform/Locale.h"
#include "platform/Result.h"
#include "platform/TextFile.h"
#include "report/ComputerReport.h"
#include "sweep/Pool.h"

namespace quorvel::sweep {

// What every computer of a run shares, read on the main thread before the
// first computer starts and never changed after: the local computer's name,
// the user's locale and the browse list.
struct RunContext {
    std::string localName;
    LocaleSettings locale;
    std::optional<ServerTable> servers;
    // Another account for every computer but the local one; none: the rights
    // of the user who runs the program. Shared: a computer abandoned in a
    // call may still read it after the run.
    std::shared_ptr<const Account> account;
};

// One computer on one worker's platform, as the window's Execute does it.
// A name that is not a plain computer name is unreachable without any call.
// `workstation` gets the workstation texts as soon as they are read.
ComputerReport ReportOf(IWorkerPlatform& platform, const RunContext& context, const std::string& computer,
                        const std::function<void(const WorkstationTexts&)>& workstation);

struct SweepRequest {
    // In computer order, no duplicates; shared with the workers.
    std::shared_ptr<const std::vector<std::string>> computers;
    std::string outDir;                  // UTF-8
    std::optional<std::string> csvPath;  // UTF-8
    PoolOptions pool;
    // Each computer as it ends (the history's record), and once every
    // computer has ended and the CSV is written, before the summary line:
    // false when what it writes could not be written (it names it).
    std::function<void(const std::string& computer, const Ended& ended)> onComputer = {};
    std::function<bool(const std::function<void(const std::string& message)>& message)> beforeSummary = {};
};

struct SweepSummary {
    std::array<std::size_t, report::kStatusCount> counts{};  // by ComputerStatus
    bool filesFailed = false;  // a report file or the CSV could not be written
    bool stopped = false;      // asked to stop before every computer ended
    std::shared_ptr<const Abandoned> abandoned;
    int ExitStatus() const;
};

// `message` gets each console line without the program's prefix. Once
// control.stop is requested no further computer starts, the ones in progress
// are abandoned, no temporary file is left, the CSV is not written and the
// last message is "stopped".
SweepSummary RunSweep(const SweepRequest& request, std::shared_ptr<const RunContext> context,
                      std::shared_ptr<IPlatformFactory> factory, ITextFiles& files,
                      const std::function<void(const std::string& message)>& message,
                      PoolControl control = {});

// The progress line of a computer that ended: "[K/N] NAME: STATUS", and
// ": PROBLEMS" when it is not ok.
std::string ProgressLine(std::size_t ended, std::size_t total, const std::string& computer,
                         const ComputerReport& report);
// "N computers: A ok, B partial, C unreachable, D timed out".
std::string SummaryLine(std::size_t total, const std::array<std::size_t, report::kStatusCount>& counts);

}  // namespace quorvel::sweep
