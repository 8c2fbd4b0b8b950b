/*
 * Makes the header and the rows of the CSV summary, and the quoting that turns fields into a line.
 * CsvHeader and CsvRow must keep the same column order: seven leading columns, one for each row of
 * the fixed block, then one for each block section. Both take the fixed part from FixedColumns.
 * Rows come out unquoted, and CsvLine adds the quotes when the line is put together.
 */
#include "sweep/Csv.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>

#include "inventory/Sections.h"
#include "report/PlainValue.h"

namespace quorvel::sweep {
namespace {

// The fixed block's rows 0 to 27: the property each is made from, and
// whether its value is a WMI date.
struct FixedColumn {
    std::string_view property;
    bool date = false;
};

// Built once, on the first call. Each property is stored at its row's own number, so the order of
// the sections does not matter, and at() throws for a number outside the block.
const std::array<FixedColumn, inventory::kFixedRowCount>& FixedColumns() {
    static const std::array<FixedColumn, inventory::kFixedRowCount> columns = [] {
        std::array<FixedColumn, inventory::kFixedRowCount> out{};
        for (const inventory::FixedSection& section : inventory::kFixedSections) {
            for (const inventory::FixedRow& row : section.rows) {
                out.at(static_cast<std::size_t>(row.row)) = {row.property, row.form == inventory::ValueForm::DateTime};
            }
        }
        return out;
    }();
    return columns;
}

}  // namespace

// The text say "hi" becomes "say ""hi""" with its outer quotes. Spaces alone do not cause quoting.
std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string CsvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += ',';
        line += CsvField(fields[i]);
    }
    line += "\r\n";
    return line;
}

const std::vector<std::string>& CsvHeader() {
    static const std::vector<std::string> header = [] {
        std::vector<std::string> out = {"Computer",  "Status",     "Problems", "Started",
                                        "Seconds",   "PlatformId", "WorkstationComments"};
        for (const FixedColumn& column : FixedColumns()) out.emplace_back(column.property);
        for (const inventory::BlockSection* section : inventory::kBlockSections) out.emplace_back(section->counted);
        return out;
    }();
    return header;
}

std::string SecondsText(double seconds) {
    char text[32];
    // A negative duration counts as 0.0, and 12.34 gives "12.3". std::to_chars writes a full stop
    // whatever the locale.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, std::max(seconds, 0.0), std::chars_format::fixed, 1);
    return ec == std::errc() ? std::string(text, end) : std::string("0.0");
}

std::string UtcText(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // Rounds down, not towards zero, so a moment half a second before 1970 belongs to 23:59:59 of
    // the day before and the time of day is never negative.
    const sys_seconds seconds = floor<std::chrono::seconds>(when);
    const sys_days day = floor<days>(seconds);
    const year_month_day date(day);
    const hh_mm_ss time(seconds - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

// The name is passed in, because a report made by the pool for a computer that timed out carries
// an empty one.
std::vector<std::string> CsvRow(const std::string& computer, const Ended& ended) {
    const report::ComputerReport& report = ended.report;
    std::vector<std::string> row = {computer, std::string(report::StatusText(report.status)),
                                    report::ProblemsOf(report), UtcText(ended.started), SecondsText(ended.seconds)};
    row.reserve(CsvHeader().size());
    row.push_back(report.workstation ? report.workstation->platform : std::string());
    row.push_back(report.workstation ? report.workstation->comment : std::string());
    const bool answered = report.status == ComputerStatus::Ok || report.status == ComputerStatus::Partial;
    for (std::size_t r = 0; r < inventory::kFixedRowCount; ++r) {
        // A computer that did not answer still gets its empty fields, so that each row has the
        // same number of columns as the others.
        if (!answered) {
            row.emplace_back();
            continue;
        }
        const PropertyValue& value = report.wmi.fixedValues[r];
        row.push_back(FixedColumns()[r].date ? report::PlainDateValue(value) : report::PlainValue(value));
    }
    for (const std::int32_t blocks : report.wmi.appendedBlocks) {
        // Blank, not "0", without an answer: a zero would say that the computer was asked and had
        // none.
        row.push_back(answered ? std::to_string(blocks) : std::string());
    }
    return row;
}

}  // namespace quorvel::sweep
