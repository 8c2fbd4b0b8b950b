/*
 * Runs a sweep from making the output folder to the summary line. RunSweep opens the CSV, then
 * gives the pool a work function that calls ReportOf on the worker threads. Each ended computer
 * comes back on the calling thread, where it is counted, announced, written to its report file if
 * it answered, and kept as a CSV row if one is wanted; that single thread is why counts and rows
 * need no lock. The CSV lines are written after the pool returns, and a stop skips them.
 */
#include "sweep/Sweep.h"

#include <cstdint>
#include <string_view>

#include "platform/Text.h"
#include "sweep/Csv.h"
#include "sweep/FileNames.h"
#include "sweep/ReportFiles.h"

namespace quorvel::sweep {
namespace {

// The CSV rows of a run, kept until the end: packed one after another in
// large blocks, so that a row costs its own bytes and little more.
class RowStore {
public:
    explicit RowStore(std::size_t rows) : at_(rows) {}

    // A row is never split: a block with a capacity of 262,144 bytes and 262,100 used has 44 left,
    // so a 100-byte row opens a new one. A row longer than kBlockBytes gets a block reserved at
    // its own size. `index` must be below the count given to the constructor.
    void Put(std::size_t index, std::string_view row) {
        if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < row.size()) {
            blocks_.emplace_back();
            blocks_.back().reserve(std::max(kBlockBytes, row.size()));
        }
        at_[index] = Place{static_cast<std::uint32_t>(blocks_.size() - 1),
                           static_cast<std::uint32_t>(blocks_.back().size()), static_cast<std::uint32_t>(row.size())};
        blocks_.back().append(row);
    }

    // Row `index`; empty when none was put.
    std::string_view Get(std::size_t index) const {
        const Place& p = at_[index];
        return p.size == 0 ? std::string_view() : std::string_view(blocks_[p.block]).substr(p.offset, p.size);
    }

private:
    static constexpr std::size_t kBlockBytes = 256 * 1024;
    // Positions as three 32-bit numbers, 12 bytes a row. A size of 0 stands for a row never put,
    // so an empty row looks the same.
    struct Place {
        std::uint32_t block = 0;
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
    };
    std::vector<std::string> blocks_;
    std::vector<Place> at_;
};

bool Answered(ComputerStatus status) { return status == ComputerStatus::Ok || status == ComputerStatus::Partial; }

}  // namespace

// The account is set anew for each plain name, null included, so that none stays from an earlier
// computer. It is a bare pointer into `context`, which must stay alive while the platform uses it.
ComputerReport ReportOf(IWorkerPlatform& platform, const RunContext& context, const std::string& computer,
                        const std::function<void(const WorkstationTexts&)>& workstation) {
    if (!IsPlainComputerName(computer)) {
        // Neither the network directory nor WMI is asked about it.
        ComputerReport report;
        report.computer = computer;
        return report;
    }
    // Windows refuses credentials on a local connection: the local computer
    // is inventoried with the rights of the user who runs the program.
    platform.SetAccount(SameName(computer, context.localName) ? nullptr : context.account.get());
    clsAPI api(platform.Net());
    Result<ComputerReport> made = report::MakeComputerReport(
        api, platform.Wmi(), context.locale, computer,
        [&] { return report::CommentByName(context.servers, computer, context.localName); },
        [&workstation](const ComputerReport& soFar) -> Status {
            if (soFar.workstation) workstation(*soFar.workstation);
            return {};
        });
    return std::move(made.value());
}

// A partial report counts as answered: 3 ok and 1 partial give 0, while one timed-out computer,
// one failed file or a stop gives 1.
int SweepSummary::ExitStatus() const {
    const bool allAnswered = counts[static_cast<std::size_t>(ComputerStatus::Unreachable)] == 0 &&
                             counts[static_cast<std::size_t>(ComputerStatus::TimedOut)] == 0;
    return allAnswered && !filesFailed && !stopped ? 0 : 1;
}

std::string ProgressLine(std::size_t ended, std::size_t total, const std::string& computer,
                         const ComputerReport& report) {
    std::string line = "[" + std::to_string(ended) + "/" + std::to_string(total) + "] " + computer + ": " +
                       std::string(report::StatusText(report.status));
    if (report.status != ComputerStatus::Ok) line += ": " + report::ProblemsOf(report);
    return line;
}

// Prints every status, zeros too, in the order of the enum's values. A single ok computer gives "1
// computer: 1 ok, 0 partial, 0 unreachable, 0 timed out".
std::string SummaryLine(std::size_t total, const std::array<std::size_t, report::kStatusCount>& counts) {
    std::string line = std::to_string(total) + (total == 1 ? " computer: " : " computers: ");
    for (std::size_t k = 0; k < report::kStatusCount; ++k) {
        if (k > 0) line += ", ";
        line += std::to_string(counts[k]) + " " + std::string(report::StatusText(static_cast<ComputerStatus>(k)));
    }
    return line;
}

// The early returns, for a folder or CSV that cannot be made, leave `abandoned` null because the
// pool has not run.
SweepSummary RunSweep(const SweepRequest& request, std::shared_ptr<const RunContext> context,
                      std::shared_ptr<IPlatformFactory> factory, ITextFiles& files,
                      const std::function<void(const std::string& message)>& message,
                      PoolControl control) {
    SweepSummary summary;
    // The pool's one line about workers it could not start goes with the others.
    if (!control.notice) control.notice = message;
    const Result<std::string> folder = files.MakeFolder(request.outDir);
    if (!folder) {
        message(request.outDir + ": the folder cannot be made: " + Describe(folder.error()));
        summary.filesFailed = true;
        return summary;
    }
    // The CSV's temporary file is made now, so that a path that cannot be
    // written is known before any computer is inventoried.
    std::unique_ptr<ITextFile> csv;
    if (request.csvPath) {
        Result<std::unique_ptr<ITextFile>> opened = files.OpenForOutput(*request.csvPath, kCsvFile);
        if (!opened) {
            message(*request.csvPath + ": cannot be written: " + Describe(opened.error()));
            summary.filesFailed = true;
            return summary;
        }
        csv = std::move(opened.value());
    }
    const std::shared_ptr<const std::vector<std::string>> computers = request.computers;
    const std::vector<std::string> fileNames = ReportFileNames(*computers);
    const std::size_t total = computers->size();
    RowStore csvRows(request.csvPath ? total : 0);

    // Captures shared pointers by value: an abandoned thread may still run this after RunSweep has
    // returned and its locals are gone. The callback given to RunPool can hold references, as it
    // is called on this thread.
    Work work = [computers, context](IWorkerPlatform& platform, std::size_t index,
                                     const std::function<void(const WorkstationTexts&)>& workstation) {
        return ReportOf(platform, *context, (*computers)[index], workstation);
    };
    std::size_t endedSoFar = 0;
    summary.abandoned = RunPool(total, request.pool, std::move(factory), std::move(work), [&](Ended&& ended) {
        const std::string& computer = (*computers)[ended.index];
        ended.report.computer = computer;
        ++summary.counts[static_cast<std::size_t>(ended.report.status)];
        message(ProgressLine(++endedSoFar, total, computer, ended.report));
        // An unreachable or timed-out computer gets no report file, and one left from an earlier
        // run is not touched. A report that cannot be written is named and the sweep goes on.
        if (Answered(ended.report.status)) {
            const std::string path = PathIn(folder.value(), fileNames[ended.index]);
            if (Status s = WriteReport(files, path, ended.report); !s) {
                message(path + ": cannot be written: " + Describe(s.error()));
                summary.filesFailed = true;
            }
        }
        if (request.csvPath) csvRows.Put(ended.index, CsvLine(CsvRow(computer, ended)));
        if (request.onComputer) request.onComputer(computer, ended);
    }, control);
    if (control.stop.stop_requested()) {
        // The files put in place stay; the CSV's temporary file goes.
        csv.reset();
        // `csv` was dropped without Close, so it does not replace an older CSV, and nothing here
        // holds its temporary file any more.
        files.RemoveTemporaryFiles();
        message("stopped");
        summary.stopped = true;
        return summary;
    }

    if (csv) {
        // Every line is tried; the first failure is the one named.
        std::optional<Error> failed;
        const auto line = [&](std::string_view text) {
            if (Status s = csv->WriteLine(text); !s && !failed) failed = s.error();
        };
        line(CsvLine(CsvHeader()));
        // By index, not by end: if index 2 of three computers ends first, its progress line reads
        // [1/3] but its row still comes last.
        for (std::size_t i = 0; i < total; ++i) line(csvRows.Get(i));
        if (Status s = csv->Close(); !s && !failed) failed = s.error();
        if (failed) {
            message(*request.csvPath + ": cannot be written: " + Describe(*failed));
            summary.filesFailed = true;
        }
    }
    // Runs even when the CSV failed. It gets `message` to name its own failure, so only the flag
    // is set here.
    if (request.beforeSummary && !request.beforeSummary(message)) summary.filesFailed = true;
    message(SummaryLine(total, summary.counts));
    return summary;
}

}  // namespace quorvel::sweep
