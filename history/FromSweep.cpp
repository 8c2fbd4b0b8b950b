/*
 * Turns one computer's finished sweep into the plain record the history stores: the run's texts
 * from its CSV row, then, if it answered, the fixed values and the appended blocks.
 */
#include "history/FromSweep.h"

#include "inventory/Sections.h"
#include "report/PlainValue.h"
#include "sweep/Csv.h"

namespace quorvel::history {
namespace {

// The CSV's columns the history keeps per computer: the workstation texts and
// the 28 fixed values (after Computer, Status, Problems, Started, Seconds).
constexpr std::size_t kFirstValueColumn = 5;
// With 28 fixed rows this is 30 columns, so the copy loop takes columns 5 to 34.
constexpr std::size_t kValueColumns = 2 + inventory::kFixedRowCount;

// "Win32_LogicalDisk" becomes "LogicalDisk"; a name without the prefix stays as it is.
std::string SectionName(std::string_view className) {
    constexpr std::string_view kPrefix = "Win32_";
    return std::string(className.starts_with(kPrefix) ? className.substr(kPrefix.size()) : className);
}

}  // namespace

ComputerRun ComputerRunOf(const std::string& computer, const sweep::Ended& ended) {
    const report::ComputerReport& report = ended.report;
    const std::vector<std::string> row = sweep::CsvRow(computer, ended);
    const std::vector<std::string>& header = sweep::CsvHeader();
    ComputerRun run;
    run.computer = computer;
    run.status = row[1];
    run.problems = row[2];
    run.started = row[3];
    run.seconds = ended.seconds;
    run.answered = report.status == report::ComputerStatus::Ok || report.status == report::ComputerStatus::Partial;
    // Without an answer the record ends here, with no values and no blocks.
    if (!run.answered) return run;
    for (std::size_t c = kFirstValueColumn; c < kFirstValueColumn + kValueColumns; ++c) {
        run.computerValues.emplace_back(header[c], row[c]);
    }
    for (const WmiOutcome::Block& block : report.wmi.blocks) {
        const inventory::BlockSection& section = *inventory::kBlockSections[block.section];
        Block kept;
        kept.section = SectionName(section.className);
        kept.item = report::PlainValue(block.values[section.itemRow]);
        // A block's values run parallel to its section's rows: value k belongs to property k, and
        // itemRow is an index into the same list.
        for (std::size_t k = 0; k < section.rows.size(); ++k) {
            kept.properties.emplace_back(std::string(section.rows[k].property), report::PlainValue(block.values[k]));
        }
        run.blocks.push_back(std::move(kept));
    }
    return run;
}

}  // namespace quorvel::history
