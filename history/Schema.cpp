/*
 * Decides whether a database may serve as the history, and fills an empty one. CheckSchema works
 * through the store's interface alone: it reads the version number, asks about tables when that
 * number is 0, then runs kStatements in order and writes the version last. It begins no
 * transaction of its own, so the caller begins one first and commits or rolls back by the status
 * it gets.
 */
#include "history/Schema.h"

#include <string>

namespace quorvel::history {
namespace {

inline constexpr char kSource[] = "Quorvel history";

// A computer's stable values are stored once per change (a state) and each
// run refers to it; what changes by itself is kept per run, in the row of
// the run (the fixed block's) or in disk_free (a disk's free space).
inline constexpr std::string_view kStatements[] = {
    "CREATE TABLE runs (\n"
    "  run_id INTEGER PRIMARY KEY,\n"
    "  started TEXT NOT NULL,\n"
    "  ended TEXT NOT NULL\n"
    ")",
    "CREATE TABLE computers (\n"
    "  computer_id INTEGER PRIMARY KEY,\n"
    "  name_key TEXT NOT NULL UNIQUE\n"
    ")",
    "CREATE TABLE states (\n"
    "  state_id INTEGER PRIMARY KEY,\n"
    "  computer_id INTEGER NOT NULL REFERENCES computers (computer_id),\n"
    "  digest TEXT NOT NULL\n"
    ")",
    "CREATE INDEX states_by_digest ON states (computer_id, digest)",
    "CREATE TABLE state_values (\n"
    "  state_id INTEGER NOT NULL REFERENCES states (state_id),\n"
    "  block INTEGER NOT NULL,\n"
    "  section TEXT NOT NULL,\n"
    "  item TEXT NOT NULL,\n"
    "  position INTEGER NOT NULL,\n"
    "  property TEXT NOT NULL,\n"
    "  value TEXT NOT NULL,\n"
    "  PRIMARY KEY (state_id, block, position)\n"
    ")",
    "CREATE TABLE computer_runs (\n"
    "  answer_id INTEGER PRIMARY KEY,\n"
    "  run_id INTEGER NOT NULL REFERENCES runs (run_id),\n"
    "  computer_id INTEGER NOT NULL REFERENCES computers (computer_id),\n"
    "  computer TEXT NOT NULL,\n"
    "  status TEXT NOT NULL,\n"
    "  problems TEXT NOT NULL,\n"
    "  started TEXT NOT NULL,\n"
    "  seconds DOUBLE PRECISION NOT NULL,\n"
    "  state_id INTEGER REFERENCES states (state_id),\n"
    "  FreePhysicalMemory TEXT,\n"
    "  FreeVirtualMemory TEXT,\n"
    "  FreeSpaceInPagingFiles TEXT,\n"
    "  NumberOfProcesses TEXT,\n"
    "  NumberOfUsers TEXT,\n"
    "  UserName TEXT\n"
    ")",
    "CREATE INDEX computer_runs_by_computer ON computer_runs (computer_id, answer_id)",
    "CREATE TABLE disk_free (\n"
    "  answer_id INTEGER NOT NULL REFERENCES computer_runs (answer_id),\n"
    "  item TEXT NOT NULL,\n"
    "  FreeSpace TEXT NOT NULL,\n"
    "  PRIMARY KEY (answer_id, item)\n"
    ")",
};

}  // namespace

// The views point at string literals in a constant array, so the span stays valid for the whole
// program.
std::span<const std::string_view> SchemaStatements() { return kStatements; }

Status CheckSchema(IHistoryStore& store, bool create) {
    const Result<std::int64_t> version = store.SchemaVersion();
    if (!version) return version.error();
    if (version.value() == kSchemaVersion) return {};
    // With kSchemaVersion at 1, a database that carries 2 is refused here, before anything is
    // written to it.
    if (version.value() != 0) {
        return Error{0,
                     "a Quorvel history of another version (" + std::to_string(version.value()) +
                         "); this program keeps version " + std::to_string(kSchemaVersion),
                     kSource};
    }
    // Version 0 fits both a new database and a foreign one that set no version; whether it holds
    // tables tells them apart.
    const Result<bool> tables = store.HoldsTables();
    if (!tables) return tables.error();
    if (tables.value()) return Error{0, "not a Quorvel history: the database holds tables of its own", kSource};
    if (!create) return Error{0, "not a Quorvel history: the database is empty", kSource};
    // The order matters: computer_runs refers to runs, computers and states, and an index needs
    // its table. A failure returns with the earlier tables made, and the caller's rollback takes
    // them away.
    for (const std::string_view statement : kStatements) {
        if (Status made = store.ExecuteSql(statement); !made) return made;
    }
    // Written last, so the version stands for a complete set of tables; the next call then returns
    // at the first comparison.
    return store.SetSchemaVersion(kSchemaVersion);
}

}  // namespace quorvel::history
