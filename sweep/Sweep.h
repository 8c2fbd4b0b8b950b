// One sweep: the computers inventoried a bounded number at a time, a report
// file for each that answered as soon as it ends, a progress line for each on
// the console, then the CSV summary and the summary line.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "netdir/clsAPI.h"
#include "platform/Locale.h"
#include "platform/Result.h"
#include "platform/TextFile.h"
#include "sweep/Pool.h"

namespace quorvel::sweep {

// The 28 labels of the fixed block, rows 0 to 27.
const std::vector<std::string>& FixedBlockLabels();

// The CSV header line and the row of one computer (fields, unquoted).
std::vector<std::string> CsvHeader();
std::vector<std::string> CsvRow(const std::string& computer, const Ended& ended);

// Seconds with one decimal and a full stop.
std::string SecondsText(double seconds);

// What every computer of a run shares: the local computer's name, the user's
// locale, and the browse list, read once when a comment first needs it.
class RunContext {
public:
    RunContext(std::string localName, LocaleSettings locale)
        : localName_(std::move(localName)), locale_(std::move(locale)) {}

    const std::string& localName() const { return localName_; }
    const LocaleSettings& locale() const { return locale_; }
    // The browse list, read through api the first time it is asked for.
    std::optional<ServerTable> Servers(clsAPI& api);
    // The comment of `computer` as the window has it.
    std::string Comment(clsAPI& api, const std::string& computer);

private:
    const std::string localName_;
    const LocaleSettings locale_;
    std::mutex mutex_;
    bool read_ = false;
    std::optional<ServerTable> servers_;
};

// One computer on one worker's platform, as the window's Execute does it. A
// name that is not a plain computer name is unreachable without any call:
// its lines are the 28 empty rows of a failed connect.
Inventory InventoryOf(IWorkerPlatform& platform, RunContext& context, const std::string& computer,
                      const std::function<void(const WorkstationTexts&)>& workstation);

struct SweepRequest {
    // In computer order, no duplicates; shared with the workers.
    std::shared_ptr<const std::vector<std::string>> computers;
    std::string outDir;                  // UTF-8
    std::optional<std::string> csvPath;  // UTF-8
    PoolOptions pool;
};

struct SweepSummary {
    std::size_t counts[4] = {};  // by ComputerStatus
    bool filesFailed = false;    // a report file or the CSV could not be written
    bool stopped = false;
    std::shared_ptr<const Abandoned> abandoned;
    int ExitStatus() const;
};

// `message` gets each console line without the program's prefix.
// Once control.stop is requested the run ends at once with the message
// "stopped": no CSV, no summary line.
SweepSummary RunSweep(const SweepRequest& request, std::shared_ptr<RunContext> context,
                      std::shared_ptr<IPlatformFactory> factory, ITextFiles& files,
                      const std::function<void(const std::string& message)>& message,
                      const PoolControl& control = {});

// Creates `dir` with its parents when missing; the absolute folder (UTF-8),
// or an error text.
Result<std::string> MakeOutputFolder(const std::string& dir);

}  // namespace quorvel::sweep
