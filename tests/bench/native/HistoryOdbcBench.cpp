// The history's cost in PostgreSQL over ODBC: storing a 10,000-computer run
// (150 running services, 3 disks, 5 shares a computer) through StoreRun,
// against the plainest program doing the same work: the same rows through
// the same driver, in arrays of 1,000, in one transaction; and the same run
// into an SQLite file. scripts/bench starts the server and names two empty
// databases: history-odbc-bench "odbc:CONNECTION-A" "odbc:CONNECTION-B".
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
// Rows sent by one full SQLExecute, and the length of each bound array: a text column takes 1,000
// x 256 = 256,000 bytes.
constexpr SQLULEN kArray = 1000;
constexpr std::size_t kWidth = 256;  // the longest text of the fixture fits

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// One INSERT with its parameters bound column-wise, once, to fixed arrays:
// integers or texts of kWidth bytes.
class Batch {
public:
    // kinds has one letter for each ? of sql: i for an integer, d for a double, anything else for
    // a text. The arrays are sized before they are bound and not resized later, because the driver
    // keeps their addresses and reads them at each execute. Columns count from 0 in this class but
    // from 1 in ODBC, hence c + 1.
    Batch(SQLHDBC dbc, const char* sql, const std::string& kinds) : kinds_(kinds) {
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement_);
        SQLPrepare(statement_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS);
        SQLSetStmtAttr(statement_, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0);
        integers_.resize(kinds.size());
        texts_.resize(kinds.size());
        lengths_.assign(kinds.size(), std::vector<SQLLEN>(kArray));
        for (std::size_t c = 0; c < kinds.size(); ++c) {
            const auto n = static_cast<SQLUSMALLINT>(c + 1);
            if (kinds[c] == 'i') {
                integers_[c].resize(kArray);
                SQLBindParameter(statement_, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, integers_[c].data(), 0,
                                 lengths_[c].data());
            } else if (kinds[c] == 'd') {
                // Doubles share the integers' storage, since both take 8 bytes; the C type given
                // to the driver says how the bits are to be read.
                integers_[c].resize(kArray);
                SQLBindParameter(statement_, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, integers_[c].data(), 0,
                                 lengths_[c].data());
            } else {
                texts_[c].resize(kArray * kWidth);
                // The buffer length is also the step from one row's text to the next: row 3,
                // counted from 0, starts at byte 768.
                SQLBindParameter(statement_, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, kWidth, 0, texts_[c].data(),
                                 kWidth, lengths_[c].data());
            }
        }
    }
    ~Batch() { SQLFreeHandle(SQL_HANDLE_STMT, statement_); }

    void Integer(std::size_t c, std::int64_t v) {
        integers_[c][rows_] = v;
        lengths_[c][rows_] = sizeof v;
    }
    void Real(std::size_t c, double v) {
        // Copies the double's bits into the integer slot; a plain assignment would turn 2.5 into
        // the integer 2.
        std::memcpy(&integers_[c][rows_], &v, sizeof v);
        lengths_[c][rows_] = sizeof v;
    }
    // An empty text is NULL where the history keeps none (the run's values).
    void Text(std::size_t c, const std::string& v, bool emptyIsNull = false) {
        if (v.empty() && emptyIsNull) {
            lengths_[c][rows_] = SQL_NULL_DATA;
            return;
        }
        // No terminator is written, as the length is passed beside the text. The text has to fit
        // in its kWidth bytes, or it would run into the next row's slot.
        std::memcpy(&texts_[c][rows_ * kWidth], v.data(), v.size());
        lengths_[c][rows_] = static_cast<SQLLEN>(v.size());
    }
    // Sends by itself when the array is full and leaves the rest for a closing Send: of 2,500
    // rows, 2,000 go out from here in two batches and 500 wait. A result of true means that
    // nothing failed, not that the row has been sent.
    bool EndRow() { return ++rows_ == kArray ? Send() : true; }
    bool Send() {
        // Nothing is left when the rows were an exact multiple of kArray, as with 10,000
        // computers; that counts as success.
        if (rows_ == 0) return true;
        // The last batch may be short, so the driver is told how many rows to read; the slots
        // after them can still hold rows of an earlier batch.
        SQLSetStmtAttr(statement_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(rows_), 0);
        const SQLRETURN rc = SQLExecute(statement_);
        // Cleared on failure too, so the next row starts again at slot 0 and stays inside the
        // arrays.
        rows_ = 0;
        return SQL_SUCCEEDED(rc);
    }

private:
    SQLHSTMT statement_ = SQL_NULL_HSTMT;
    std::string kinds_;
    std::vector<std::vector<std::int64_t>> integers_;
    std::vector<std::vector<char>> texts_;
    // For each column and row, the value's length in bytes, or SQL_NULL_DATA for NULL.
    std::vector<std::vector<SQLLEN>> lengths_;
    // Rows filled but not yet sent; below kArray whenever a new row is begun.
    SQLULEN rows_ = 0;
};

// The same rows as StoreRun writes, table by table (each table's rows after
// those they refer to), through the same driver.
bool Floor(const std::string& connection, const RunRecord& run) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The version has to be set before a connection is allocated from the environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    // Drops the five characters of the prefix odbc: and leaves the driver's connection string.
    const std::string text = connection.substr(5);
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())),
                                        SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))) {
        return false;
    }
    // From here to SQLEndTran everything is one transaction. PostgreSQL includes the creation of
    // tables in it, so a rollback takes the tables away as well.
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    {
        SQLHSTMT s = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s);
        for (const std::string_view sql : SchemaStatements()) {
            const std::string statement(sql);
            SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(const_cast<char*>(statement.c_str())), SQL_NTS);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, s);
    }
    bool ok = true;
    {  // the statements go before the connection
    Batch runs(dbc, "INSERT INTO runs (run_id, started, ended) VALUES (?, ?, ?)", "itt");
    runs.Integer(0, 1);
    runs.Text(1, run.started);
    runs.Text(2, run.ended);
    ok = runs.EndRow() && runs.Send();
    Batch computers(dbc, "INSERT INTO computers (computer_id, name_key) VALUES (?, ?)", "it");
    Batch states(dbc, "INSERT INTO states (state_id, computer_id, digest) VALUES (?, ?, ?)", "iit");
    std::int64_t id = 0;
    for (const ComputerRun& c : run.computers) {
        ++id;
        computers.Integer(0, id);
        computers.Text(1, c.computer);
        states.Integer(0, id);
        states.Integer(1, id);
        states.Text(2, "digest");
        // Both batches fill up at the same row and computers is sent first, so the states of
        // computers 1 to 1,000 find those computers already there. After a failure ok stops
        // further sends, and the remaining loops only overwrite an unsent slot.
        ok = ok && computers.EndRow() && states.EndRow();
    }
    ok = ok && computers.Send() && states.Send();
    Batch values(dbc,
                 "INSERT INTO state_values (state_id, block, section, item, position, property, value) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?)",
                 "iittitt");
    // Each pass over the computers starts from 1 again and goes in the same order, so a computer
    // has the same id in every table.
    id = 0;
    for (const ComputerRun& c : run.computers) {
        ++id;
        const auto value = [&](std::int64_t block, const std::string& section, const std::string& item,
                               std::int64_t position, const std::string& property, const std::string& v) {
            values.Integer(0, id);
            values.Integer(1, block);
            values.Text(2, section);
            values.Text(3, item);
            values.Integer(4, position);
            values.Text(5, property);
            values.Text(6, v);
            ok = ok && values.EndRow();
        };
        std::int64_t position = 0;
        for (const auto& [p, v] : c.computerValues) {
            ++position;
            if (!v.empty() && !NeverCompared("Computer", p)) value(0, "Computer", "", position, p, v);
        }
        std::int64_t block = 0;
        for (const Block& b : c.blocks) {
            ++block;
            position = 0;
            for (const auto& [p, v] : b.properties) {
                ++position;
                if (!v.empty() && !NeverCompared(b.section, p)) value(block, b.section, b.item, position, p, v);
            }
        }
    }
    ok = ok && values.Send();
    // The 15 letters, in three joined literals, match the 15 columns: seven up to started, then
    // seconds as a double and state_id, then the run's six values.
    Batch answers(dbc,
                  "INSERT INTO computer_runs (answer_id, run_id, computer_id, computer, status, problems, started, "
                  "seconds, state_id, FreePhysicalMemory, FreeVirtualMemory, FreeSpaceInPagingFiles, "
                  "NumberOfProcesses, NumberOfUsers, UserName) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  "iiitttt" "di" "tttttt");
    Batch free(dbc, "INSERT INTO disk_free (answer_id, item, FreeSpace) VALUES (?, ?, ?)", "itt");
    id = 0;
    for (const ComputerRun& c : run.computers) {
        ++id;
        answers.Integer(0, id);
        answers.Integer(1, 1);
        answers.Integer(2, id);
        answers.Text(3, c.computer);
        answers.Text(4, c.status);
        answers.Text(5, c.problems);
        answers.Text(6, c.started);
        answers.Real(7, c.seconds);
        answers.Integer(8, id);
        // Column 9, counted from 0, is FreePhysicalMemory. A name from kRunColumns with no value
        // leaves found empty, which is stored as NULL, so the slot does not keep a value from an
        // earlier batch.
        std::size_t n = 9;
        for (const std::string_view column : kRunColumns) {
            std::string found;
            for (const auto& [p, v] : c.computerValues) {
                if (p == column) found = v;
            }
            answers.Text(n++, found, true);
        }
        ok = ok && answers.EndRow();
    }
    // All answers go out before the first disk_free row, which refers to them by answer_id.
    ok = ok && answers.Send();
    id = 0;
    for (const ComputerRun& c : run.computers) {
        ++id;
        for (const Block& b : c.blocks) {
            for (const auto& [p, v] : b.properties) {
                // The opposite of the test for state_values: a block's non-empty value goes into
                // one table or the other, not both.
                if (v.empty() || !NeverCompared(b.section, p)) continue;
                free.Integer(0, id);
                free.Text(1, b.item);
                free.Text(2, v);
                ok = ok && free.EndRow();
            }
        }
    }
    ok = ok && free.Send();
    }
    // The final && ok keeps a rollback that succeeded from being reported as success.
    ok = SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, ok ? SQL_COMMIT : SQL_ROLLBACK)) && ok;
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: history-odbc-bench odbc:FLOOR-DATABASE odbc:HISTORY-DATABASE [COMPUTERS] "
                             "(scripts/bench)\n");
        return 2;
    }
    const int computers = argc == 4 ? std::atoi(argv[3]) : kComputers;
    RunRecord run{"2026-12-24T02:00:00Z", "2026-12-24T02:40:00Z", {}};
    const ComputerRun model = testing::Computer("MODEL", 150);
    for (int i = 0; i < computers; ++i) {
        run.computers.push_back(model);
        run.computers.back().computer = "PC" + std::to_string(100000 + i);
    }
    auto start = Clock::now();
    if (!Floor(argv[1], run)) return std::fprintf(stderr, "history-odbc-bench: the floor program failed\n"), 1;
    const double floor = Seconds(start);
    start = Clock::now();
    if (const quorvel::Status s = StoreRun(argv[2], run); !s) {
        return std::fprintf(stderr, "history-odbc-bench: %s\n", s.error().description.c_str()), 1;
    }
    const double ours = Seconds(start);
    const fs::path folder = fs::temp_directory_path() / ("quorvel-odbc-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // The third time is for the SQLite file alone: making the folder is left out of it, and the
    // clock is read before the folder is removed.
    start = Clock::now();
    if (const quorvel::Status s = StoreRun((folder / "history.db").string(), run); !s) {
        return std::fprintf(stderr, "history-odbc-bench: %s\n", s.error().description.c_str()), 1;
    }
    const double file = Seconds(start);
    fs::remove_all(folder);
    std::printf("history over ODBC: a run of %d computers stored in PostgreSQL in %.2f s; the same rows through the "
                "same driver in arrays of %lu, one transaction, %.2f s; ratio %.2f (target <= 1.25); into an SQLite "
                "file %.2f s\n",
                computers, ours, static_cast<unsigned long>(kArray), floor, ours / floor, file);
    return 0;
}
