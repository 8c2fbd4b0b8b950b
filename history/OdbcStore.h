// The history in a database server reached over ODBC (--history
// odbc:CONNECTION): the same tables and SQL as the file, the rows sent in
// arrays, one transaction per run, writers taking turns.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "history/Store.h"
#include "platform/Result.h"

namespace quorvel::history {

// A connect that has not succeeded by then fails (a server that accepts and
// never answers would otherwise hang the run).
inline constexpr int kOdbcLoginTimeoutSeconds = 30;
// Rows sent in one array (SQL_ATTR_PARAMSET_SIZE).
inline constexpr std::size_t kOdbcBatchRows = 1000;

// connection is an ODBC connection string (UTF-8), without "odbc:". Error
// descriptions hold every diagnostic record, any PWD= or Password= value
// replaced by ***. The store's statements must not outlive it.
Result<std::unique_ptr<IHistoryStore>> OpenOdbcStore(const std::string& connection);

}  // namespace quorvel::history
