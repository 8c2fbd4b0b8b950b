// The database under the history: a small interface that the SQLite file
// store implements (and a database server's store can). The schema, the
// writing of a run and the reading of changes are written once, above it.
// Values reach the database only as bound parameters, never inside SQL text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/Result.h"

namespace quorvel::history {

// A column: NULL, an integer, a real or a text (UTF-8).
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;
using SqlRow = std::vector<SqlValue>;
// A parameter: the same, its text borrowed for the call (rows are many, and
// copying each value into a parameter would cost more than the insert).
using SqlParam = std::variant<std::monostate, std::int64_t, double, std::string_view>;
using SqlParams = std::span<const SqlParam>;

// One prepared statement, executed any number of times.
class IStatement {
public:
    virtual ~IStatement() = default;
    // Runs the statement with these parameters. A store may hold the rows and
    // send them in batches: the failure may then show at Flush.
    virtual Status Execute(SqlParams parameters) = 0;
    // Sends what Execute held.
    virtual Status Flush() = 0;
    // Runs a query and returns every row.
    virtual Result<std::vector<SqlRow>> Query(SqlParams parameters) = 0;

    Status Execute(std::initializer_list<SqlParam> parameters) {
        return Execute(SqlParams(parameters.begin(), parameters.size()));
    }
    Result<std::vector<SqlRow>> Query(std::initializer_list<SqlParam> parameters) {
        return Query(SqlParams(parameters.begin(), parameters.size()));
    }
};

class IHistoryStore {
public:
    virtual ~IHistoryStore() = default;
    // One transaction. BeginWrite waits (within the store's timeout) for
    // another writer to end; a store destroyed inside a transaction rolls it
    // back.
    virtual Status BeginWrite() = 0;
    virtual Status BeginRead() = 0;
    virtual Status Commit() = 0;
    virtual void Rollback() = 0;
    // The schema version the database carries (0 when none) and whether it
    // holds any table at all.
    virtual Result<std::int64_t> SchemaVersion() = 0;
    virtual Status SetSchemaVersion(std::int64_t version) = 0;
    virtual Result<bool> HoldsTables() = 0;
    // A statement without parameters (the schema's).
    virtual Status ExecuteSql(std::string_view sql) = 0;
    virtual Result<std::unique_ptr<IStatement>> Prepare(std::string_view sql) = 0;
    // Whether a failed transaction is worth one more try as it is (a
    // server's serialisation failure); the file's never are.
    virtual bool Transient(const Error& error) const {
        (void)error;
        return false;
    }
};

inline std::int64_t IntegerOf(const SqlValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    if (const auto* d = std::get_if<double>(&value)) return static_cast<std::int64_t>(*d);
    return 0;
}

inline std::string TextOf(const SqlValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
    return std::string();
}

}  // namespace quorvel::history
