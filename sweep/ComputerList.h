// The computers of one sweep, in order: the names given, the lines of a
// computers file, the browse list; a name seen before is dropped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "netdir/clsAPI.h"

namespace quorvel::sweep {

// The names of a computers file: UTF-8 with an optional byte-order mark, LF
// or CR LF; blank lines and lines whose first non-blank character is '#'
// skipped; leading and trailing spaces and tabs removed.
std::vector<std::string> ParseComputersFile(std::string_view bytes);

// The computers the window lists at start-up, the local computer by its own
// name in place of "[Local Computer]". Names that are blank are left out: the
// window refuses to inventory them.
std::vector<std::string> BrowseListComputers(const std::string& localName, const std::optional<ServerTable>& servers);

// Whether two names are one computer: compared trimmed and upper-cased.
std::string ComputerKey(std::string_view name);

// Appends the names of `more` that are not yet in `computers`.
class ComputerList {
public:
    void Add(const std::vector<std::string>& more);
    const std::vector<std::string>& names() const { return names_; }
    // The names, leaving the list empty.
    std::vector<std::string> TakeNames() {
        keys_.clear();
        std::vector<std::string> names = std::move(names_);
        names_.clear();
        return names;
    }

private:
    std::vector<std::string> names_;
    std::unordered_set<std::string> keys_;
};

}  // namespace quorvel::sweep
