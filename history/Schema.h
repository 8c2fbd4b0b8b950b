// The history's tables: SQL that SQLite and PostgreSQL both read as it is.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "history/Store.h"
#include "platform/Result.h"

namespace quorvel::history {

// Raised whenever a table changes; a history of another version is refused.
inline constexpr std::int64_t kSchemaVersion = 1;

// CREATE TABLE and CREATE INDEX statements, in order.
std::span<const std::string_view> SchemaStatements();

// Inside the run's transaction: checks that the database is a Quorvel
// history of this version, or (create) makes the tables in an empty one.
Status CheckSchema(IHistoryStore& store, bool create);

}  // namespace quorvel::history
