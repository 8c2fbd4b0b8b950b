/*
 * Keeps the history in a database server reached through ODBC. OpenOdbcStore connects, turns
 * automatic commit off and picks a Dialect; work then runs in transactions from BeginWrite or
 * BeginRead to Commit or Rollback. Statements made by Prepare register with the store: an INSERT's
 * Execute holds its row, and FlushAll sends the held rows in arrays, statement by statement, when
 * one statement is full, on Flush or on Commit. Query sends its parameters at once and reads the
 * whole result. Statements refer to the store, so they must be destroyed before it.
 */
#include "history/OdbcStore.h"

// Windows' ODBC headers need its base types first.
#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "history/Schema.h"
#include "platform/Text.h"
#include "sweep/RunLog.h"

namespace quorvel::history {
namespace {

// Wide and Narrow copy unit for unit, and the buffer sizes below count on it, so a driver manager
// with a four-byte SQLWCHAR must fail to build here.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the wide ODBC functions take UTF-16");

inline constexpr char kSource[] = "ODBC";
// The number of an error whose records hold a serialisation failure or a
// deadlock (SQLSTATE 40001, 40P01): the transaction may be tried again.
inline constexpr std::int32_t kTransientNumber = 40001;
// A batch's parameter buffers stay below this, however long its texts.
inline constexpr std::size_t kBatchBytes = 16u << 20;
// The table that holds the schema version (a file keeps it in its header).
inline constexpr std::string_view kVersionTable = "history_version";
inline constexpr std::string_view kOwnTables[] = {"runs",          "computers", "states", "state_values",
                                                  "computer_runs", "disk_free", kVersionTable};

// What differs between servers, as data. Writers take turns behind one lock
// held to the end of the transaction, so the keys a run takes (the largest
// so far, plus one) never collide and two first runs never both make the
// tables; a server without such a lock runs writers serialisable instead,
// and a conflict is tried once more.
struct Dialect {
    std::string_view dbms;  // SQL_DBMS_NAME
    // Run in order at the start of a write; empty entries are skipped. An empty first entry also
    // tells BeginWrite that there is no lock and that the transaction must be serialisable.
    std::array<std::string_view, 2> beginWrite;
    std::string_view currentSchema;  // a query of the schema unqualified names are made in
};

// The time limit comes first so that it already covers the wait for the lock. Both end with the
// transaction, so neither commit nor rollback has to undo them. The lock's number must be the same
// in all writers: two that used different numbers would not wait for each other.
inline constexpr Dialect kDialects[] = {
    {"PostgreSQL",
     {"SET LOCAL lock_timeout = '300s'", "SELECT pg_advisory_xact_lock(5139472361201226)"},
     "SELECT current_schema()"},
};
// Used for a server not listed above: serialisable writes, and no schema to narrow the table
// search.
inline constexpr Dialect kOtherServer = {"", {}, ""};

// The closing zero lets callers pass SQL_NTS instead of a length; whoever needs the text's own
// length takes one off the size. ODBC wants a writable buffer, hence a vector and not a constant
// string.
std::vector<SQLWCHAR> Wide(std::string_view utf8) {
    const std::u16string utf16 = Utf8ToUtf16(utf8);
    std::vector<SQLWCHAR> wide(utf16.begin(), utf16.end());
    wide.push_back(0);
    return wide;
}

// The length is in units, not bytes, and leaves out the closing zero; callers with a byte count
// from ODBC divide it first.
std::string Narrow(const SQLWCHAR* text, std::size_t length) {
    std::u16string utf16(length, u'\0');
    for (std::size_t i = 0; i < length; ++i) utf16[i] = static_cast<char16_t>(text[i]);
    return Utf16ToUtf8(utf16);
}

// Every diagnostic record of the handle, on one line.
Error ErrorOf(SQLSMALLINT type, SQLHANDLE handle, std::string_view doing) {
    // Call this straight after the failed call: the next ODBC call on the same handle clears its
    // records. The first record's native code becomes the error's number, unless a record marks
    // the failure as transient.
    std::string text(doing);
    std::int32_t number = 0;
    bool transient = false;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        std::vector<SQLWCHAR> message(1024);
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, message.data(),
                                      static_cast<SQLSMALLINT>(message.size()), &length);
        // The length reported is that of the full message. One of 1500 units does not fit the 1024
        // here, so the buffer grows to 1501 and the same record is asked for again.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
            message.resize(static_cast<std::size_t>(length) + 1);
            rc = SQLGetDiagRecW(type, handle, record, state, &native, message.data(),
                                static_cast<SQLSMALLINT>(message.size()), &length);
        }
        if (!SQL_SUCCEEDED(rc)) break;
        const std::string sqlState = Narrow(state, 5);
        std::string said = Narrow(message.data(), std::min<std::size_t>(static_cast<std::size_t>(length),
                                                                         message.size() - 1));
        std::replace_if(said.begin(), said.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
        while (!said.empty() && said.back() == ' ') said.pop_back();
        text += (record == 1 ? ": " : "; ") + sqlState + " " + said;
        if (record == 1) number = static_cast<std::int32_t>(native);
        if (sqlState == "40001" || sqlState == "40P01") transient = true;
    }
    // Replaces the server's own code so that Transient can test one number: a deadlock reported as
    // 40P01 also ends up as 40001.
    if (transient) number = kTransientNumber;
    // A driver may repeat the connection string in its message.
    return Error{number, sweep::WithoutSecrets(text), kSource};
}

// SQLFreeHandle must be told the kind of handle, so each Handle carries it along.
struct HandleFree {
    SQLSMALLINT type;
    void operator()(void* handle) const { SQLFreeHandle(type, handle); }
};
using Handle = std::unique_ptr<void, HandleFree>;

// A failed allocation leaves its records on the parent, which is why the parent's type is passed
// too. An environment has no parent to ask and gets a fixed text instead.
Result<Handle> Allocate(SQLSMALLINT type, SQLHANDLE parent, SQLSMALLINT parentType) {
    SQLHANDLE raw = SQL_NULL_HANDLE;
    if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent, &raw))) {
        if (parent == SQL_NULL_HANDLE) return Error{0, "no ODBC driver manager answers (SQLAllocHandle)", kSource};
        return ErrorOf(parentType, parent, "SQLAllocHandle");
    }
    return Handle(raw, HandleFree{type});
}

// Ignores the case of ASCII letters only. Servers differ in how they fold unquoted names, so
// HISTORY_VERSION must count as history_version.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

class OdbcStore;

// A statement. An INSERT holds its rows and sends them in arrays; anything
// else runs at once.
class OdbcStatement final : public IStatement {
public:
    OdbcStatement(OdbcStore& store, Handle statement, bool holdsRows);
    ~OdbcStatement() override;

    Status Execute(SqlParams parameters) override;
    Status Flush() override;
    Result<std::vector<SqlRow>> Query(SqlParams parameters) override;

    // Sends the rows held; the store calls it for every statement in turn.
    Status SendHeld();
    // Forgets the rows without sending them; Rollback uses it.
    void DropHeld() { held_.clear(); }
    bool Holding() const { return !held_.empty(); }
    SQLHSTMT Native() const { return statement_.get(); }

private:
    Status Send(std::span<const SqlRow> rows);
    Status RunNow(SqlParams parameters);
    Result<std::vector<SqlRow>> Rows();

    OdbcStore& store_;
    Handle statement_;
    bool holdsRows_;
    // Rows taken by Execute but not yet sent. Destroying the statement loses them, so Flush or
    // Commit has to come first.
    std::vector<SqlRow> held_;
};

class OdbcStore final : public IHistoryStore {
public:
    OdbcStore(Handle environment, Handle connection, const Dialect& dialect)
        : environment_(std::move(environment)), connection_(std::move(connection)), dialect_(dialect) {}

    ~OdbcStore() override {
        // A run that did not commit leaves the database as it was.
        if (inTransaction_) Rollback();
        // ODBC refuses to disconnect while a transaction is open, so the rollback above comes
        // first. The handles themselves are freed after this body, with the members.
        SQLDisconnect(connection_.get());
    }

    Status BeginWrite() override {
        // Behind the lock, read committed is what is needed: each query after the wait sees what
        // the previous writer committed, where a snapshot taken before the wait could miss its
        // keys.
        const SQLULEN isolation = dialect_.beginWrite[0].empty() ? SQL_TXN_SERIALIZABLE : SQL_TXN_READ_COMMITTED;
        if (Status s = Isolation(isolation); !s) return s;
        // Set before the opening statements run, so that a lock that times out is still rolled
        // back by the destructor.
        inTransaction_ = true;
        for (const std::string_view sql : dialect_.beginWrite) {
            if (sql.empty()) continue;
            if (Status s = ExecuteSql(sql); !s) return s;
        }
        return {};
    }

    // One snapshot for every query of the read.
    Status BeginRead() override {
        if (Status s = Isolation(SQL_TXN_REPEATABLE_READ); !s) return s;
        inTransaction_ = true;
        return {};
    }

    // Sends the held rows first, so a row the server rejects can surface here. On failure
    // inTransaction_ stays true, and the destructor rolls back unless the caller has done so.
    Status Commit() override {
        if (Status s = FlushAll(); !s) return s;
        if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, connection_.get(), SQL_COMMIT))) {
            return ErrorOf(SQL_HANDLE_DBC, connection_.get(), "commit");
        }
        inTransaction_ = false;
        return {};
    }

    void Rollback() override {
        // Held rows belong to the transaction being given up; left in place, they would be sent by
        // the next one's flush.
        for (OdbcStatement* s : statements_) s->DropHeld();
        SQLEndTran(SQL_HANDLE_DBC, connection_.get(), SQL_ROLLBACK);
        inTransaction_ = false;
    }

    // Answers 0 both when the version table is missing and when it is empty, so a database without
    // a history is no error.
    Result<std::int64_t> SchemaVersion() override {
        const Result<bool> versioned = HoldsTable(kVersionTable);
        if (!versioned) return versioned.error();
        if (!versioned.value()) return std::int64_t{0};
        Result<std::vector<SqlRow>> rows = QueryOnce("SELECT version FROM " + std::string(kVersionTable), {});
        if (!rows) return rows.error();
        return rows.value().empty() ? std::int64_t{0} : IntegerOf(rows.value()[0][0]);
    }

    // Makes the table if need be, then deletes and inserts so that one row remains, the one
    // SchemaVersion reads. This goes through QueryOnce and takes effect inside the current
    // transaction.
    Status SetSchemaVersion(std::int64_t version) override {
        const Result<bool> versioned = HoldsTable(kVersionTable);
        if (!versioned) return versioned.error();
        const std::string table(kVersionTable);
        if (!versioned.value()) {
            if (Status s = ExecuteSql("CREATE TABLE " + table + " (version INTEGER NOT NULL)"); !s) return s;
        }
        if (Status s = ExecuteSql("DELETE FROM " + table); !s) return s;
        const std::array<SqlParam, 1> value = {version};
        Result<std::vector<SqlRow>> inserted = QueryOnce("INSERT INTO " + table + " (version) VALUES (?)", value);
        if (!inserted) return inserted.error();
        return {};
    }

    // A server's database is shared: only tables of the history's names
    // count, in the schema its tables would be made in.
    Result<bool> HoldsTables() override {
        for (const std::string_view table : kOwnTables) {
            // Stops at the first table found, and equally at the first failure, which is passed on
            // instead of being taken for "no table".
            const Result<bool> held = HoldsTable(table);
            if (!held || held.value()) return held;
        }
        return false;
    }

    Status ExecuteSql(std::string_view sql) override {
        Result<std::vector<SqlRow>> done = QueryOnce(sql, {});
        if (!done) return done.error();
        return {};
    }

    Result<std::unique_ptr<IStatement>> Prepare(std::string_view sql) override {
        Result<Handle> statement = Allocate(SQL_HANDLE_STMT, connection_.get(), SQL_HANDLE_DBC);
        if (!statement) return statement.error();
        std::vector<SQLWCHAR> text = Wide(sql);
        if (!SQL_SUCCEEDED(SQLPrepareW(statement.value().get(), text.data(), SQL_NTS))) {
            return ErrorOf(SQL_HANDLE_STMT, statement.value().get(), "prepare");
        }
        // Decides whether Execute holds rows. The text must begin with the word and a space, in
        // either case: "insert into runs" is held, while a statement with leading blanks or a WITH
        // clause runs at once.
        const bool insert = SameName(sql.substr(0, 7), "INSERT ");
        return std::unique_ptr<IStatement>(std::make_unique<OdbcStatement>(*this, std::move(statement.value()), insert));
    }

    // The source is checked as well, because a number alone could come from another kind of error.
    bool Transient(const Error& error) const override {
        return error.source == kSource && error.number == kTransientNumber;
    }

    // Rows reach the server in the order their statements were prepared:
    // a run prepares a table's statement before those of the tables that
    // refer to it, so every row finds the rows it refers to.
    Status FlushAll() {
        for (OdbcStatement* s : statements_) {
            if (Status sent = s->SendHeld(); !sent) return sent;
        }
        return {};
    }

    // The store keeps plain pointers in this list. Statements add themselves when constructed and
    // take themselves out when destroyed, so a statement must stay at one address.
    void Register(OdbcStatement* statement) { statements_.push_back(statement); }
    void Unregister(OdbcStatement* statement) { std::erase(statements_, statement); }

    Status ReadSchema() {
        if (dialect_.currentSchema.empty()) return {};
        Result<std::vector<SqlRow>> rows = QueryOnce(dialect_.currentSchema, {});
        if (!rows) return rows.error();
        if (!rows.value().empty() && !rows.value()[0].empty()) schema_ = TextOf(rows.value()[0][0]);
        // The read began a transaction; the first write sets its isolation.
        Rollback();
        return {};
    }

private:
    Status Isolation(SQLULEN level) {
        if (!SQL_SUCCEEDED(SQLSetConnectAttrW(connection_.get(), SQL_ATTR_TXN_ISOLATION,
                                              reinterpret_cast<SQLPOINTER>(level), 0))) {
            return ErrorOf(SQL_HANDLE_DBC, connection_.get(), "transaction isolation");
        }
        return {};
    }

    // Prepares, runs and discards a statement. It goes through Query because Execute would only
    // hold an INSERT's row, which would then vanish with the statement. Rows held by other
    // statements are not sent first.
    Result<std::vector<SqlRow>> QueryOnce(std::string_view sql, SqlParams parameters) {
        Result<std::unique_ptr<IStatement>> statement = Prepare(sql);
        if (!statement) return statement.error();
        // The statement holds no rows: a one-off INSERT runs at once.
        auto* odbc = static_cast<OdbcStatement*>(statement.value().get());
        if (Status s = odbc->SendHeld(); !s) return s.error();
        return odbc->Query(parameters);
    }

    // The catalog, not a query that may fail inside the transaction.
    Result<bool> HoldsTable(std::string_view name) {
        Result<Handle> statement = Allocate(SQL_HANDLE_STMT, connection_.get(), SQL_HANDLE_DBC);
        if (!statement) return statement.error();
        SQLHSTMT s = statement.value().get();
        // An empty schema_ is passed as a null pointer, which leaves the search open to all
        // schemas; the check in the loop is then skipped as well.
        std::vector<SQLWCHAR> schema = Wide(schema_);
        std::vector<SQLWCHAR> type = Wide("TABLE");
        if (!SQL_SUCCEEDED(SQLTablesW(s, nullptr, 0, schema_.empty() ? nullptr : schema.data(),
                                      schema_.empty() ? 0 : SQL_NTS, nullptr, 0, type.data(), SQL_NTS))) {
            return ErrorOf(SQL_HANDLE_STMT, s, "the tables");
        }
        // Names are patterns there ("_" any character): compared here exactly.
        std::array<SQLWCHAR, 256> schemaName{}, tableName{};
        SQLLEN schemaLength = 0, tableLength = 0;
        // The catalog's result has the schema in column 2 and the table name in column 3. Each
        // fetch overwrites these two buffers.
        SQLBindCol(s, 2, SQL_C_WCHAR, schemaName.data(), sizeof(schemaName), &schemaLength);
        SQLBindCol(s, 3, SQL_C_WCHAR, tableName.data(), sizeof(tableName), &tableLength);
        bool found = false;
        SQLRETURN rc;
        while (SQL_SUCCEEDED(rc = SQLFetch(s))) {
            const auto text = [](const std::array<SQLWCHAR, 256>& buffer, SQLLEN length) {
                if (length == SQL_NULL_DATA || length < 0) return std::string();
                // ODBC gives the length in bytes, and it can exceed the buffer when a name was cut
                // off, so it is turned into units and capped below the closing zero.
                return Narrow(buffer.data(), std::min<std::size_t>(static_cast<std::size_t>(length) / sizeof(SQLWCHAR),
                                                                   buffer.size() - 1));
            };
            if (!schema_.empty() && text(schemaName, schemaLength) != schema_) continue;
            if (SameName(text(tableName, tableLength), name)) found = true;
        }
        // The loop ends on any result that is not a success. Only SQL_NO_DATA means the list was
        // read to its end, so that anything else is not mistaken for a missing table.
        if (rc != SQL_NO_DATA) return ErrorOf(SQL_HANDLE_STMT, s, "the tables");
        SQLFreeStmt(s, SQL_CLOSE);
        return found;
    }

    // Declared before the connection so that it is destroyed after it: ODBC needs the connection
    // freed first.
    Handle environment_;
    Handle connection_;
    const Dialect& dialect_;
    // The schema in which new tables are made, set by ReadSchema. Empty means unknown.
    std::string schema_;
    bool inTransaction_ = false;
    std::vector<OdbcStatement*> statements_;  // in the order they were prepared
};

OdbcStatement::OdbcStatement(OdbcStore& store, Handle statement, bool holdsRows)
    : store_(store), statement_(std::move(statement)), holdsRows_(holdsRows) {
    store_.Register(this);
}

OdbcStatement::~OdbcStatement() { store_.Unregister(this); }

// The parameters' texts are borrowed for the call only: a held row owns them.
SqlRow RowOf(SqlParams parameters) {
    SqlRow row;
    row.reserve(parameters.size());
    for (const SqlParam& p : parameters) {
        if (const auto* text = std::get_if<std::string_view>(&p)) {
            row.emplace_back(std::string(*text));
        } else if (const auto* integer = std::get_if<std::int64_t>(&p)) {
            row.emplace_back(*integer);
        } else if (const auto* real = std::get_if<double>(&p)) {
            row.emplace_back(*real);
        } else {
            row.emplace_back();
        }
    }
    return row;
}

// A held row reports success before the server has seen it; its error comes from a later Execute,
// Flush or Commit. When this statement is full the whole store is flushed, not just this
// statement, because its rows may refer to rows another statement still holds.
Status OdbcStatement::Execute(SqlParams parameters) {
    if (!holdsRows_) return RunNow(parameters);
    held_.push_back(RowOf(parameters));
    return held_.size() >= kOdbcBatchRows ? store_.FlushAll() : Status();
}

Status OdbcStatement::Flush() { return store_.FlushAll(); }

// Does not send rows held by INSERT statements. A query that must see them needs a Flush before
// it.
Result<std::vector<SqlRow>> OdbcStatement::Query(SqlParams parameters) {
    if (Status s = RunNow(parameters); !s) return s.error();
    return Rows();
}

Status OdbcStatement::RunNow(SqlParams parameters) {
    const SqlRow row = RowOf(parameters);
    return Send(std::span<const SqlRow>(&row, 1));
}

Status OdbcStatement::SendHeld() {
    // As many rows at once as fit the buffers: a few long texts make a
    // smaller array, never a huge one.
    std::size_t first = 0;
    // Each round picks the rows for one array, then sends them. Its first row is taken whatever
    // its size, so each round moves on, and a single row above the limit travels alone.
    while (first < held_.size()) {
        std::size_t count = 0;
        std::vector<std::size_t> widest(held_[first].size(), 0);
        while (first + count < held_.size() && count < kOdbcBatchRows) {
            std::size_t rowBytes = 0;
            const SqlRow& row = held_[first + count];
            for (std::size_t c = 0; c < row.size() && c < widest.size(); ++c) {
                std::size_t bytes = sizeof(std::int64_t);
                // Counts UTF-8 bytes as if they were UTF-16 units. UTF-16 needs no more units than
                // UTF-8 has bytes, so the estimate can be too high but not too low.
                if (const auto* text = std::get_if<std::string>(&row[c])) bytes = (text->size() + 1) * sizeof(SQLWCHAR);
                rowBytes += std::max(widest[c], bytes);
            }
            // All rows of an array take the width of its longest texts, so the new row's widths
            // are multiplied by the new row count. After ten rows of one short text, a text of
            // 1,000,000 bytes makes 2,000,002 bytes times 11, about 22 million and over the limit:
            // the ten go first and the long one starts the next array.
            if (count > 0 && rowBytes * (count + 1) > kBatchBytes) break;
            for (std::size_t c = 0; c < row.size() && c < widest.size(); ++c) {
                if (const auto* text = std::get_if<std::string>(&row[c])) {
                    widest[c] = std::max(widest[c], (text->size() + 1) * sizeof(SQLWCHAR));
                }
            }
            ++count;
        }
        if (Status s = Send(std::span<const SqlRow>(held_).subspan(first, count)); !s) {
            // The rows are dropped, not kept for another try; repeating the work is up to the
            // caller, with a new transaction.
            held_.clear();
            return s;
        }
        first += count;
    }
    held_.clear();
    return {};
}

// One array of rows, column by column: each parameter's values side by
// side in one buffer, bound once for the whole array.
Status OdbcStatement::Send(std::span<const SqlRow> rows) {
    SQLHSTMT s = statement_.get();
    const std::size_t count = rows.size();
    // The first row sets the number of columns, so there must be at least one row and all must
    // have the same length.
    const std::size_t columns = rows[0].size();
    enum class Kind { Integer, Real, Text };
    struct Column {
        Kind kind = Kind::Integer;
        std::size_t width = 0;  // bytes a value takes in the buffer
        std::vector<unsigned char> buffer;
        std::vector<SQLLEN> indicators;
    };
    // Sized once and not resized afterwards: ODBC keeps the addresses of these buffers and reads
    // them only in SQLExecute.
    std::vector<Column> bound(columns);
    std::vector<std::vector<SQLWCHAR>> texts;
    for (std::size_t c = 0; c < columns; ++c) {
        Column& column = bound[c];
        // A column of nothing but NULL goes as an integer: the server
        // converts that to any of the history's column types.
        for (const SqlRow& row : rows) {
            const SqlValue& v = row[c];
            // One kind must suit the whole column. Text wins over both others, and a real number
            // over integers: 5, NULL and 2.5 go as 5.0, NULL and 2.5. The test for Integer keeps a
            // later number from undoing Text.
            if (std::holds_alternative<std::string>(v)) column.kind = Kind::Text;
            if (std::holds_alternative<double>(v) && column.kind == Kind::Integer) column.kind = Kind::Real;
        }
        texts.assign(count, {});
        // Starts at 1 so that a column of empty texts is still declared with a size above zero.
        std::size_t longest = 1;
        if (column.kind == Kind::Text) {
            for (std::size_t r = 0; r < count; ++r) {
                const SqlValue& v = rows[r][c];
                if (std::holds_alternative<std::monostate>(v)) continue;
                texts[r] = Wide(TextOf(v));
                longest = std::max(longest, texts[r].size() - 1);
            }
            // The width includes the closing zero. With a longest text of 5 units each value takes
            // 12 bytes, and the third row's value starts at byte 24.
            column.width = (longest + 1) * sizeof(SQLWCHAR);
        } else {
            column.width = sizeof(std::int64_t);
        }
        column.buffer.assign(column.width * count, 0);
        column.indicators.assign(count, 0);
        for (std::size_t r = 0; r < count; ++r) {
            const SqlValue& v = rows[r][c];
            unsigned char* at = column.buffer.data() + r * column.width;
            // Tested before the kind: a NULL in a text column has no entry in texts, and taking
            // one off its size of zero would wrap round.
            if (std::holds_alternative<std::monostate>(v)) {
                column.indicators[r] = SQL_NULL_DATA;
            } else if (column.kind == Kind::Text) {
                const std::size_t bytes = (texts[r].size() - 1) * sizeof(SQLWCHAR);
                std::memcpy(at, texts[r].data(), bytes);
                column.indicators[r] = static_cast<SQLLEN>(bytes);
            } else if (column.kind == Kind::Real) {
                const double real = std::holds_alternative<double>(v) ? std::get<double>(v)
                                                                      : static_cast<double>(IntegerOf(v));
                std::memcpy(at, &real, sizeof real);
                column.indicators[r] = sizeof real;
            } else {
                const std::int64_t integer = IntegerOf(v);
                std::memcpy(at, &integer, sizeof integer);
                column.indicators[r] = sizeof integer;
            }
        }
        texts.clear();
        struct Types {
            SQLSMALLINT c, sql;
        };
        const Types types = column.kind == Kind::Text   ? Types{SQL_C_WCHAR, SQL_WVARCHAR}
                            : column.kind == Kind::Real ? Types{SQL_C_DOUBLE, SQL_DOUBLE}
                                                        : Types{SQL_C_SBIGINT, SQL_BIGINT};
        // For a text the size is counted in characters, without the closing zero; the fixed-size
        // types need none.
        const SQLULEN size = column.kind == Kind::Text ? longest : 0;
        if (!SQL_SUCCEEDED(SQLBindParameter(s, static_cast<SQLUSMALLINT>(c + 1), SQL_PARAM_INPUT, types.c, types.sql,
                                            size, 0, column.buffer.data(), static_cast<SQLLEN>(column.width),
                                            column.indicators.data()))) {
            return ErrorOf(SQL_HANDLE_STMT, s, "bind");
        }
    }
    // Filled beforehand with "unused", so that a row the driver never gets to is counted as failed
    // below.
    std::vector<SQLUSMALLINT> statuses(count, SQL_PARAM_UNUSED);
    SQLULEN processed = 0;
    SQLSetStmtAttrW(s, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0);
    SQLSetStmtAttrW(s, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(count)), 0);
    SQLSetStmtAttrW(s, SQL_ATTR_PARAM_STATUS_PTR, statuses.data(), 0);
    SQLSetStmtAttrW(s, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    // A result left open by an earlier run would make SQLExecute fail; with nothing open this does
    // nothing.
    SQLFreeStmt(s, SQL_CLOSE);
    const SQLRETURN rc = SQLExecute(s);
    Status status;
    // SQL_NO_DATA is no error here: it is what a DELETE that finds no row returns, as in
    // SetSchemaVersion on a table just made. The error text is fetched at once, before the calls
    // further down clear the records.
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA) {
        status = ErrorOf(SQL_HANDLE_STMT, s, "execute");
    } else if (count > 1) {
        // A row of the array may fail while the call succeeds.
        const bool failed = processed != count || std::any_of(statuses.begin(), statuses.end(), [](SQLUSMALLINT p) {
                                return p == SQL_PARAM_ERROR || p == SQL_PARAM_UNUSED;
                            });
        if (failed) status = ErrorOf(SQL_HANDLE_STMT, s, "execute");
    }
    // Nothing stays bound to the buffers that go now.
    SQLSetStmtAttrW(s, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
    SQLSetStmtAttrW(s, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
    SQLSetStmtAttrW(s, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(1)), 0);
    // Releases the parameters but leaves a result open, so that Rows can still read it after
    // Query.
    SQLFreeStmt(s, SQL_RESET_PARAMS);
    return status;
}

Result<std::vector<SqlRow>> OdbcStatement::Rows() {
    SQLHSTMT s = statement_.get();
    SQLSMALLINT columns = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(s, &columns))) return ErrorOf(SQL_HANDLE_STMT, s, "result");
    std::vector<SqlRow> rows;
    // An INSERT or a CREATE TABLE has no result columns, and fetching from it would be an error.
    if (columns == 0) return rows;
    enum class Kind { Integer, Real, Text };
    std::vector<Kind> kinds;
    for (SQLSMALLINT c = 1; c <= columns; ++c) {
        SQLSMALLINT type = 0, digits = 0, nullable = 0, nameLength = 0;
        SQLULEN size = 0;
        SQLWCHAR name[128];
        if (!SQL_SUCCEEDED(SQLDescribeColW(s, static_cast<SQLUSMALLINT>(c), name, 128, &nameLength, &type, &size,
                                           &digits, &nullable))) {
            return ErrorOf(SQL_HANDLE_STMT, s, "describe");
        }
        switch (type) {
        case SQL_BIGINT:
        case SQL_INTEGER:
        case SQL_SMALLINT:
        case SQL_TINYINT: kinds.push_back(Kind::Integer); break;
        case SQL_DOUBLE:
        case SQL_FLOAT:
        case SQL_REAL: kinds.push_back(Kind::Real); break;
        // Any other type, a decimal number for one, is read as text and reaches the caller as a
        // string.
        default: kinds.push_back(Kind::Text); break;
        }
    }
    SQLRETURN rc;
    while (SQL_SUCCEEDED(rc = SQLFetch(s))) {
        SqlRow& row = rows.emplace_back();
        // Columns are read from left to right, since many drivers give SQLGetData no way back to
        // an earlier one. ODBC counts them from 1, kinds from 0.
        for (SQLSMALLINT c = 1; c <= columns; ++c) {
            const auto n = static_cast<SQLUSMALLINT>(c);
            SQLLEN indicator = 0;
            const Kind kind = kinds[static_cast<std::size_t>(c - 1)];
            if (kind == Kind::Integer) {
                SQLBIGINT integer = 0;
                if (!SQL_SUCCEEDED(SQLGetData(s, n, SQL_C_SBIGINT, &integer, sizeof integer, &indicator))) {
                    return ErrorOf(SQL_HANDLE_STMT, s, "read");
                }
                row.push_back(indicator == SQL_NULL_DATA ? SqlValue() : SqlValue(static_cast<std::int64_t>(integer)));
                continue;
            }
            if (kind == Kind::Real) {
                double real = 0;
                if (!SQL_SUCCEEDED(SQLGetData(s, n, SQL_C_DOUBLE, &real, sizeof real, &indicator))) {
                    return ErrorOf(SQL_HANDLE_STMT, s, "read");
                }
                row.push_back(indicator == SQL_NULL_DATA ? SqlValue() : SqlValue(real));
                continue;
            }
            // A text in pieces: each call gives the next part, ended by a zero.
            std::vector<SQLWCHAR> piece(2048);
            std::vector<SQLWCHAR> whole;
            bool null = false;
            for (;;) {
                const SQLRETURN got = SQLGetData(s, n, SQL_C_WCHAR, piece.data(),
                                                 static_cast<SQLLEN>(piece.size() * sizeof(SQLWCHAR)), &indicator);
                if (got == SQL_NO_DATA) break;
                if (!SQL_SUCCEEDED(got)) return ErrorOf(SQL_HANDLE_STMT, s, "read");
                if (indicator == SQL_NULL_DATA) {
                    null = true;
                    break;
                }
                // A full piece is 2047 units and the closing zero. The indicator holds what was
                // left before this call: for 3000 units the first call reports 6000 bytes and
                // gives 2047 units, the second reports 1906 bytes and gives the last 953.
                // SQL_NO_TOTAL means the driver does not know the rest, so the piece is full.
                std::size_t chars = piece.size() - 1;
                if (indicator != SQL_NO_TOTAL && static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR) < chars) {
                    chars = static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR);
                }
                whole.insert(whole.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(chars));
                if (got == SQL_SUCCESS) break;
            }
            // Converted only once it is whole, because a piece may end between the two halves of a
            // surrogate pair. An empty text stays an empty string, distinct from NULL.
            row.push_back(null ? SqlValue() : SqlValue(Narrow(whole.data(), whole.size())));
        }
    }
    // A fetch that breaks off returns the error, not the rows read so far.
    if (rc != SQL_NO_DATA) return ErrorOf(SQL_HANDLE_STMT, s, "fetch");
    SQLFreeStmt(s, SQL_CLOSE);
    return rows;
}

// The name must match exactly. A driver that gives no name, or an unlisted one, gets the general
// dialect. The reference is to a constant of this file, so the store may keep it.
const Dialect& DialectOf(SQLHDBC connection) {
    std::array<SQLWCHAR, 128> name{};
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(SQLGetInfoW(connection, SQL_DBMS_NAME, name.data(), sizeof(name), &length))) {
        const std::string dbms = Narrow(name.data(), std::min<std::size_t>(static_cast<std::size_t>(length) /
                                                                              sizeof(SQLWCHAR),
                                                                          name.size() - 1));
        for (const Dialect& d : kDialects) {
            if (dbms == d.dbms) return d;
        }
    }
    return kOtherServer;
}

}  // namespace

Result<std::unique_ptr<IHistoryStore>> OpenOdbcStore(const std::string& connection) {
    Result<Handle> environment = Allocate(SQL_HANDLE_ENV, SQL_NULL_HANDLE, 0);
    if (!environment) return environment.error();
    SQLHENV env = environment.value().get();
    // The version has to be set before a connection can be allocated from the environment.
    if (!SQL_SUCCEEDED(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
        return ErrorOf(SQL_HANDLE_ENV, env, "ODBC 3");
    }
    Result<Handle> link = Allocate(SQL_HANDLE_DBC, env, SQL_HANDLE_ENV);
    if (!link) return link.error();
    SQLHDBC dbc = link.value().get();
    const auto seconds = reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(kOdbcLoginTimeoutSeconds));
    // Has to be set before connecting to apply to the login.
    if (!SQL_SUCCEEDED(SQLSetConnectAttrW(dbc, SQL_ATTR_LOGIN_TIMEOUT, seconds, 0))) {
        return ErrorOf(SQL_HANDLE_DBC, dbc, "login timeout");
    }
    std::vector<SQLWCHAR> text = Wide(connection);
    std::array<SQLWCHAR, 1024> completed{};
    SQLSMALLINT completedLength = 0;
    // NOPROMPT makes an incomplete connection string fail instead of opening a dialog that an
    // unattended run could not answer.
    if (!SQL_SUCCEEDED(SQLDriverConnectW(dbc, nullptr, text.data(), SQL_NTS, completed.data(),
                                         static_cast<SQLSMALLINT>(completed.size()), &completedLength,
                                         SQL_DRIVER_NOPROMPT))) {
        return ErrorOf(SQL_HANDLE_DBC, dbc, "connect");
    }
    // Past the login, a request the server never answers ends too, where the
    // driver offers it (not every one does: its refusal is no failure).
    SQLSetConnectAttrW(dbc, SQL_ATTR_CONNECTION_TIMEOUT, seconds, 0);
    // From here on statements take part in a transaction until SQLEndTran ends it; with automatic
    // commit each one would be stored by itself and Rollback could undo nothing.
    if (!SQL_SUCCEEDED(SQLSetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                          0))) {
        // The error is read before disconnecting, which would clear it. No store exists yet to
        // disconnect, and a handle that is still connected cannot be freed.
        Error error = ErrorOf(SQL_HANDLE_DBC, dbc, "manual commit");
        SQLDisconnect(dbc);
        return error;
    }
    const Dialect& dialect = DialectOf(dbc);
    auto store = std::make_unique<OdbcStore>(std::move(environment.value()), std::move(link.value()), dialect);
    // From here the store owns both handles, so its destructor disconnects if this fails.
    if (Status s = store->ReadSchema(); !s) return s.error();
    return std::unique_ptr<IHistoryStore>(std::move(store));
}

}  // namespace quorvel::history
