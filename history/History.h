// A memory of every sweep (--history DB) and what changed between a
// computer's last two answers (--changes). The input is a plain record of a
// run, made by the sweep from its results; values are the CSV's plain values.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "history/SqliteStore.h"
#include "history/Store.h"
#include "platform/Result.h"

namespace quorvel::history {

using NamedValues = std::vector<std::pair<std::string, std::string>>;

// One appended block of the report.
struct Block {
    std::string section;     // the WMI class without "Win32_": "LogicalDisk", "Service", ...
    std::string item;        // its Name (DisplayName for a service, Caption for an adapter)
    NamedValues properties;  // WMI property name -> plain value, in the section's row order
};

struct ComputerRun {
    std::string computer;  // the name as given
    std::string status;    // "ok", "partial", "unreachable", "timed out"
    std::string problems;
    std::string started;  // UTC, YYYY-MM-DDTHH:MM:SSZ
    double seconds = 0;
    bool answered = false;  // ok or partial: only then are the values kept
    // CSV column header -> plain value: PlatformId, WorkstationComments and
    // the 28 values of the fixed block.
    NamedValues computerValues;
    std::vector<Block> blocks;  // in report order
};

struct RunRecord {
    std::string started;  // UTC, YYYY-MM-DDTHH:MM:SSZ
    std::string ended;
    std::vector<ComputerRun> computers;
};

// What begins a DB that names a database server by an ODBC connection string.
inline constexpr std::string_view kOdbcPrefix = "odbc:";

// The store of db: "odbc:" and a connection string, or else a file (UTF-8 path).
Result<std::unique_ptr<IHistoryStore>> OpenStore(const std::string& db, OpenMode mode);

// Adds the run to the history db (a file made with its folder when missing,
// or a server's database), in one transaction: a run that fails or is
// stopped leaves it as it was; the run counts as stored once it is read back.
// The error's description is the reason, without the path.
Status StoreRun(const std::string& db, const RunRecord& run);
Status StoreRun(IHistoryStore& store, const RunRecord& run);

// One row of --changes.
struct ChangeRow {
    std::string computer, previous, latest, change, section, item, property, oldValue, newValue;
};

// The changes of every computer in the history, or only of `computers`
// (compared as names are), in ascending name order.
Result<std::vector<ChangeRow>> ReadChanges(IHistoryStore& store, const std::vector<std::string>& computers);

// The --changes file's bytes: a byte-order mark, the header and the rows,
// CR LF, RFC 4180. A missing db, or one that is not a Quorvel history, fails.
Result<std::string> ChangesCsv(const std::string& db, const std::vector<std::string>& computers);
std::string ChangesCsvOf(const std::vector<ChangeRow>& rows);
// The same from the file: its rows, or why they cannot be read.
Result<std::vector<ChangeRow>> ReadChanges(const std::string& db, const std::vector<std::string>& computers);
// The header and the rows as CSV lines without their line ends, for the file
// layer (which writes the byte-order mark and the CR LF).
std::vector<std::string> ChangesLinesOf(const std::vector<ChangeRow>& rows);

}  // namespace quorvel::history
