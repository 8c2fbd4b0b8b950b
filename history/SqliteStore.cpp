/*
 * Keeps the history in an SQLite file through the store interface. OpenSqliteStore checks the
 * path, opens the connection, sets the busy timeout and switches the file to WAL before it hands
 * out the store. The store owns the connection, and its own transaction, version and table queries
 * go through Prepare like a caller's SQL. A prepared statement borrows that connection and can run
 * many times: each run binds the parameters, steps to the end and is reset in Done, which also
 * turns the last step's code into the status.
 */
#include "history/SqliteStore.h"
#include "platform/WholeFile.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>
#include <utility>

namespace quorvel::history {
namespace {

inline constexpr char kSource[] = "SQLite";
// The pause between tries for WAL. Against a kBusyTimeoutMs of 300000 this allows 15000 pauses
// before the open gives up.
inline constexpr int kWalRetryMs = 20;

Error SqliteError(int code, std::string text) { return Error{code, std::move(text), kSource}; }

// sqlite3_errmsg tells of the connection's latest call, so call this before any other call on db.
// Without a connection (an open that ran out of memory) the code's general text is used.
Error ErrorOf(sqlite3* db, int code) {
    return SqliteError(code, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

struct ConnectionCloser {
    // close_v2: a statement still alive keeps the connection until it goes.
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

class SqliteStatement final : public IStatement {
public:
    SqliteStatement(sqlite3* db, StatementHandle statement) : db_(db), statement_(std::move(statement)) {}

    Status Execute(SqlParams parameters) override {
        if (Status bound = Bind(parameters); !bound) return bound;
        int code;
        while ((code = sqlite3_step(statement_.get())) == SQLITE_ROW) {
        }
        return Done(code);
    }

    // Execute has already run each row by the time it returns, so nothing is held back to send.
    Status Flush() override { return {}; }

    // Every row is copied out before Done resets the statement. If a step fails midway, the rows
    // gathered so far are dropped and the error is returned.
    Result<std::vector<SqlRow>> Query(SqlParams parameters) override {
        if (Status bound = Bind(parameters); !bound) return bound.error();
        std::vector<SqlRow> rows;
        sqlite3_stmt* s = statement_.get();
        int code;
        while ((code = sqlite3_step(s)) == SQLITE_ROW) {
            SqlRow& row = rows.emplace_back();
            const int columns = sqlite3_column_count(s);
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) row.push_back(Column(c));
        }
        if (Status done = Done(code); !done) return done.error();
        return rows;
    }

private:
    // SQLite refuses to bind to a statement that is still being stepped, hence the reset first.
    // Its parameters count from 1, so parameters[0] goes to number 1. With the old bindings
    // cleared, a parameter given no value is NULL; one value too many fails with SQLite's range
    // error.
    Status Bind(SqlParams parameters) {
        sqlite3_stmt* s = statement_.get();
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const int n = static_cast<int>(i) + 1;
            const SqlParam& v = parameters[i];
            int code = SQLITE_OK;
            if (const auto* integer = std::get_if<std::int64_t>(&v)) {
                code = sqlite3_bind_int64(s, n, *integer);
            } else if (const auto* real = std::get_if<double>(&v)) {
                code = sqlite3_bind_double(s, n, *real);
            } else if (const auto* text = std::get_if<std::string_view>(&v)) {
                // Static: the caller's text outlives the step, and Done clears the binding.
                code = sqlite3_bind_text64(s, n, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
            } else {
                code = sqlite3_bind_null(s, n);
            }
            if (code != SQLITE_OK) return ErrorOf(db_, code);
        }
        return {};
    }

    // The error is copied first, while the message still belongs to the failed step. The reset
    // ends the statement, which would otherwise keep its read open on the connection, and clearing
    // the bindings drops the pointers into the caller's text.
    Status Done(int code) {
        sqlite3_stmt* s = statement_.get();
        Status status;
        if (code != SQLITE_DONE) status = ErrorOf(db_, code);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return status;
    }

    // The type is asked before the value is read, since reading as text can convert it. The text
    // call comes before the byte count, so the count is that of the UTF-8 form; using it keeps
    // text with a NUL inside whole.
    SqlValue Column(int c) {
        sqlite3_stmt* s = statement_.get();
        switch (sqlite3_column_type(s, c)) {
        case SQLITE_INTEGER: return SqlValue(static_cast<std::int64_t>(sqlite3_column_int64(s, c)));
        case SQLITE_FLOAT: return SqlValue(sqlite3_column_double(s, c));
        case SQLITE_NULL: return SqlValue();
        default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
            const int bytes = sqlite3_column_bytes(s, c);
            return SqlValue(std::string(text != nullptr ? text : "", static_cast<std::size_t>(bytes)));
        }
        }
    }

    sqlite3* db_;  // the store's connection
    StatementHandle statement_;
};

class SqliteStore final : public IHistoryStore {
public:
    explicit SqliteStore(Connection db) : db_(std::move(db)) {}
    // Autocommit is off just while a transaction is open. This body runs before db_ is closed, and
    // a close alone would leave the transaction open as long as a statement kept the connection
    // alive.
    ~SqliteStore() override {
        // A run that did not commit leaves the file as it was.
        if (sqlite3_get_autocommit(db_.get()) == 0) Rollback();
    }

    // IMMEDIATE takes the write lock here, so the wait for another writer happens before any work.
    // A plain BEGIN would ask for the lock at the first write, where SQLite can refuse without
    // waiting if another run has committed since the first read.
    Status BeginWrite() override { return ExecuteSql("BEGIN IMMEDIATE"); }
    Status BeginRead() override { return ExecuteSql("BEGIN"); }
    Status Commit() override { return ExecuteSql("COMMIT"); }
    // The result is dropped because SQLite rolls back by itself after some errors, and ROLLBACK
    // then fails for want of a transaction.
    void Rollback() override { (void)ExecuteSql("ROLLBACK"); }

    // user_version is a number in the file's header, 0 in a new file, which CheckSchema takes as
    // no version set.
    Result<std::int64_t> SchemaVersion() override {
        Result<std::vector<SqlRow>> rows = QueryOnce("PRAGMA user_version");
        if (!rows) return rows.error();
        return rows.value().empty() || rows.value()[0].empty() ? std::int64_t{0} : IntegerOf(rows.value()[0][0]);
    }

    Status SetSchemaVersion(std::int64_t version) override {
        // A pragma takes no parameter; the version is the program's own number.
        return ExecuteSql("PRAGMA user_version = " + std::to_string(version));
    }

    // sqlite_master also lists indexes, views and triggers, so a database with a single view
    // counts as not empty.
    Result<bool> HoldsTables() override {
        Result<std::vector<SqlRow>> rows = QueryOnce("SELECT count(*) FROM sqlite_master");
        if (!rows) return rows.error();
        return !rows.value().empty() && IntegerOf(rows.value()[0][0]) > 0;
    }

    Status ExecuteSql(std::string_view sql) override {
        Result<std::unique_ptr<IStatement>> statement = Prepare(sql);
        if (!statement) return statement.error();
        return statement.value()->Execute({});
    }

    // Takes one statement: the tail pointer is null, so SQL after the first statement is not run.
    // The length is passed, so sql needs no closing NUL.
    Result<std::unique_ptr<IStatement>> Prepare(std::string_view sql) override {
        sqlite3_stmt* raw = nullptr;
        const int code = sqlite3_prepare_v3(db_.get(), sql.data(), static_cast<int>(sql.size()),
                                            SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
        StatementHandle statement(raw);
        if (code != SQLITE_OK) return ErrorOf(db_.get(), code);
        // Blank text or a lone comment compiles without an error but yields no statement.
        if (!statement) return SqliteError(SQLITE_MISUSE, "empty statement");
        return std::unique_ptr<IStatement>(std::make_unique<SqliteStatement>(db_.get(), std::move(statement)));
    }

private:
    Result<std::vector<SqlRow>> QueryOnce(std::string_view sql) {
        Result<std::unique_ptr<IStatement>> statement = Prepare(sql);
        if (!statement) return statement.error();
        return statement.value()->Query({});
    }

    Connection db_;
};

}  // namespace

Result<std::unique_ptr<IHistoryStore>> OpenSqliteStore(const std::string& path, OpenMode mode) {
    // SQLite would take an empty name as a temporary database, and c_str() would cut a name at a
    // NUL inside it.
    if (path.empty() || path.find('\0') != std::string::npos) return SqliteError(SQLITE_CANTOPEN, "not a file name");
    int flags = SQLITE_OPEN_READWRITE;
    if (mode == OpenMode::CreateWhenMissing) {
        flags |= SQLITE_OPEN_CREATE;
        std::error_code ec;
        const std::filesystem::path folder = PathFromUtf8(path).parent_path();
        if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
            std::filesystem::create_directories(folder, ec);
            if (ec) return SqliteError(SQLITE_CANTOPEN, "its folder cannot be made: " + ec.message());
        }
    } else {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(PathFromUtf8(path), ec)) {
            return SqliteError(SQLITE_CANTOPEN, "no such history file");
        }
    }
    sqlite3* raw = nullptr;
    const int code = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // A failed open usually still gives a handle, which must be closed and holds the message, so
    // it is owned before the code is checked.
    Connection db(raw);
    if (code != SQLITE_OK) return ErrorOf(db.get(), code);
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    auto store = std::make_unique<SqliteStore>(std::move(db));
    // WAL: readers and one writer at once, across processes. A read-only
    // file keeps its mode; its first write then fails with the reason.
    // Switching a new file to WAL needs it alone, and SQLite refuses at once
    // (no busy handler) while another connection reads it: two runs that
    // make one file at once. Try again, within the busy timeout.
    Result<std::unique_ptr<IStatement>> wal = store->Prepare("PRAGMA journal_mode = WAL");
    if (!wal) return wal.error();
    for (int waited = 0;; waited += kWalRetryMs) {
        const Result<std::vector<SqlRow>> journal = wal.value()->Query({});
        if (journal) break;
        // Extended codes carry the basic one in the low byte: 261, a busy during recovery, gives
        // 5, SQLITE_BUSY. waited adds up the pauses alone, not the time spent in Query.
        if ((journal.error().number & 0xFF) != SQLITE_BUSY || waited >= kBusyTimeoutMs) return journal.error();
        sqlite3_sleep(kWalRetryMs);
    }
    return std::unique_ptr<IHistoryStore>(std::move(store));
}

}  // namespace quorvel::history
