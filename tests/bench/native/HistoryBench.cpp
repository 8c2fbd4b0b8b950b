// The history's cost:
// - time: storing a 10,000-computer run (150 running services, 3 disks, 5
//   shares a computer) through StoreRun, against the plainest program doing
//   the same work: the same rows inserted through the same SQLite, in one
//   transaction, with prepared statements;
// - size: the file after 30 unchanged nights of those computers, against
//   after one.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "history/History.h"
#include "history/Schema.h"
#include "history/Values.h"
#include "tests/history/Fixtures.h"

namespace {

using namespace quorvel::history;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kComputers = 10'000;
constexpr int kNights = 30;

// Builds the fixture computer once and copies it, so that the computers differ only in their names
// and both programs store identical content.
std::vector<ComputerRun> Computers() {
    std::vector<ComputerRun> computers;
    const ComputerRun model = testing::Computer("MODEL", 150);
    for (int i = 0; i < kComputers; ++i) {
        computers.push_back(model);
        computers.back().computer = "PC" + std::to_string(100000 + i);
    }
    return computers;
}

// The same rows, written as plainly as SQLite allows.
bool Floor(const std::string& path, const RunRecord& run) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) return false;
    // The journal mode cannot be changed to WAL inside a transaction, so this comes before BEGIN.
    sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    // Takes the write lock at once. The tables and all rows go into this one transaction, so the
    // time holds a single commit rather than one for each insert.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const std::string_view s : SchemaStatements()) sqlite3_exec(db, std::string(s).c_str(), nullptr, nullptr, nullptr);
    const char* sql[] = {
        "INSERT INTO runs (run_id, started, ended) VALUES (?, ?, ?)",
        "INSERT INTO computers (computer_id, name_key) VALUES (?, ?)",
        "INSERT INTO states (state_id, computer_id, digest) VALUES (?, ?, ?)",
        "INSERT INTO state_values (state_id, block, section, item, position, property, value) VALUES (?, ?, ?, ?, ?, ?, ?)",
        "INSERT INTO computer_runs (answer_id, run_id, computer_id, computer, status, problems, started, seconds, "
        "state_id, FreePhysicalMemory, FreeVirtualMemory, FreeSpaceInPagingFiles, NumberOfProcesses, NumberOfUsers, "
        "UserName) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        "INSERT INTO disk_free (answer_id, item, FreeSpace) VALUES (?, ?, ?)",
    };
    // Preparing a statement needs its table to exist, so this follows the schema. The index is the
    // statement's place in sql: 0 runs, 1 computers, 2 states, 3 state_values, 4 computer_runs, 5
    // disk_free.
    sqlite3_stmt* st[6] = {};
    for (int i = 0; i < 6; ++i) sqlite3_prepare_v2(db, sql[i], -1, &st[i], nullptr);
    const auto text = [](sqlite3_stmt* s, int n, const std::string& v) {
        sqlite3_bind_text(s, n, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
    };
    const auto step = [](sqlite3_stmt* s) {
        sqlite3_step(s);
        sqlite3_reset(s);
    };
    sqlite3_bind_int64(st[0], 1, 1);
    text(st[0], 2, run.started);
    text(st[0], 3, run.ended);
    step(st[0]);
    // One number serves as computer_id, state_id and answer_id, since each computer here has one
    // state and one answer in one run: PC100002, the third, has 3 in all of them.
    std::int64_t id = 0;
    for (const ComputerRun& c : run.computers) {
        ++id;
        sqlite3_bind_int64(st[1], 1, id);
        text(st[1], 2, c.computer);
        step(st[1]);
        sqlite3_bind_int64(st[2], 1, id);
        sqlite3_bind_int64(st[2], 2, id);
        text(st[2], 3, "digest");
        step(st[2]);
        // Inserts one property of the current computer's state. The texts are bound by pointer,
        // not copied; the step is taken in here, while the arguments, including temporaries such
        // as the "Computer" section, are still alive.
        const auto value = [&](std::int64_t block, const std::string& section, const std::string& item, std::int64_t position,
                               const std::string& property, const std::string& v) {
            sqlite3_bind_int64(st[3], 1, id);
            sqlite3_bind_int64(st[3], 2, block);
            text(st[3], 3, section);
            text(st[3], 4, item);
            sqlite3_bind_int64(st[3], 5, position);
            text(st[3], 6, property);
            text(st[3], 7, v);
            step(st[3]);
        };
        // Counted before the test for skipping, so a position is the property's place in the full
        // list and may leave gaps: with the second of three values empty, the rows get positions 1
        // and 3.
        std::int64_t position = 0;
        for (const auto& [p, v] : c.computerValues) {
            ++position;
            if (!v.empty() && !NeverCompared("Computer", p)) value(0, "Computer", "", position, p, v);
        }
        // These values wait here because their disk_free rows carry an answer_id whose
        // computer_runs row is inserted further down.
        std::vector<std::pair<std::string, std::string>> free;
        // Block 0 stands for the computer's own values, so its blocks are counted from 1.
        std::int64_t block = 0;
        for (const Block& b : c.blocks) {
            ++block;
            position = 0;
            for (const auto& [p, v] : b.properties) {
                ++position;
                if (v.empty()) continue;
                if (NeverCompared(b.section, p)) {
                    free.emplace_back(b.item, v);
                } else {
                    value(block, b.section, b.item, position, p, v);
                }
            }
        }
        sqlite3_bind_int64(st[4], 1, id);
        sqlite3_bind_int64(st[4], 2, 1);
        sqlite3_bind_int64(st[4], 3, id);
        text(st[4], 4, c.computer);
        text(st[4], 5, c.status);
        text(st[4], 6, c.problems);
        text(st[4], 7, c.started);
        sqlite3_bind_double(st[4], 8, c.seconds);
        sqlite3_bind_int64(st[4], 9, id);
        // Parameters 1 to 9 are bound above; 10 to 15 are FreePhysicalMemory to UserName. n goes
        // up even where no value matches, so a missing one does not shift those after it.
        // kRunColumns has to name the columns in the INSERT's order.
        int n = 10;
        for (const std::string_view column : kRunColumns) {
            for (const auto& [p, v] : c.computerValues) {
                if (p == column) text(st[4], n, v);
            }
            ++n;
        }
        step(st[4]);
        for (const auto& [item, v] : free) {
            sqlite3_bind_int64(st[5], 1, id);
            text(st[5], 2, item);
            text(st[5], 3, v);
            step(st[5]);
        }
    }
    // sqlite3_close refuses a connection that still has statements, so they are finalized before
    // it.
    for (sqlite3_stmt* s : st) sqlite3_finalize(s);
    const bool committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return committed;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

}  // namespace

int main() {
    // The process id keeps two benches running at once out of each other's databases.
    const fs::path folder = fs::temp_directory_path() / ("quorvel-history-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    RunRecord run{"2026-12-24T02:00:00Z", "2026-12-24T02:40:00Z", Computers()};
    const std::string floorDb = (folder / "floor.db").string();
    const std::string historyDb = (folder / "history.db").string();

    auto start = Clock::now();
    if (!Floor(floorDb, run)) return std::fprintf(stderr, "history-bench: the floor program failed\n"), 1;
    const double floor = Seconds(start);
    start = Clock::now();
    if (const quorvel::Status s = StoreRun(historyDb, run); !s) {
        return std::fprintf(stderr, "history-bench: %s\n", s.error().description.c_str()), 1;
    }
    const double ours = Seconds(start);
    std::printf("history: a run of %d computers stored in %.2f s; the same rows inserted plainly %.2f s; ratio %.2f "
                "(target <= 1.25)\n",
                kComputers, ours, floor, ours / floor);

    const auto oneNight = fs::file_size(historyDb);
    // Sums nights 2 to 30 only, as the first was timed on its own above; the average therefore
    // divides by 29.
    double nights = 0;
    for (int night = 2; night <= kNights; ++night) {
        for (std::size_t i = 0; i < run.computers.size(); ++i) {
            // Only what changes by itself changes.
            ComputerRun& c = run.computers[i];
            // Night 2 gives computer 0 the value 4000062 and night 3 gives it 4000093, so each
            // computer's figure differs from its own of the night before.
            testing::ValueOf(c.computerValues, "FreePhysicalMemory") = std::to_string(4000000 + night * 31 + i);
            // C: loses 4,096 bytes a night, starting from 199999991808 on night 2. The fixture
            // must have a LogicalDisk block named C:, since FindBlock's result is dereferenced at
            // once.
            testing::ValueOf(testing::FindBlock(c, "LogicalDisk", "C:")->properties, "FreeSpace") =
                std::to_string(200000000000LL - night * 4096);
        }
        start = Clock::now();
        if (const quorvel::Status s = StoreRun(historyDb, run); !s) {
            return std::fprintf(stderr, "history-bench: %s\n", s.error().description.c_str()), 1;
        }
        nights += Seconds(start);
    }
    const auto thirtyNights = fs::file_size(historyDb);
    // The growth is that of 29 nights, shared among the computers: 29,000,000 bytes more would be
    // printed as 100 bytes a computer a night. An MB here is 1,000,000 bytes.
    std::printf("history: the file after 1 night %.1f MB, after %d unchanged nights %.1f MB (%.0f bytes a computer a "
                "night); an unchanged night stored in %.2f s\n",
                oneNight / 1e6, kNights, thirtyNights / 1e6,
                static_cast<double>(thirtyNights - oneNight) / (kNights - 1) / kComputers, nights / (kNights - 1));
    fs::remove_all(folder);
    return 0;
}
