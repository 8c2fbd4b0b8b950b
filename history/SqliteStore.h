// The history in an SQLite file: WAL, so readers never block the writer; a
// busy timeout, so two runs that write one file at once take turns; every
// value bound, never written into the SQL.
#pragma once

#include <memory>
#include <string>

#include "history/Store.h"
#include "platform/Result.h"

namespace quorvel::history {

// How long a writer waits for another to commit before it gives up.
inline constexpr int kBusyTimeoutMs = 300'000;

enum class OpenMode {
    CreateWhenMissing,  // a run: the file, and its folder, made when missing
    Existing,           // --changes: a missing file is an error
};

// path is UTF-8. The store's statements must not outlive it.
Result<std::unique_ptr<IHistoryStore>> OpenSqliteStore(const std::string& path, OpenMode mode);

}  // namespace quorvel::history
