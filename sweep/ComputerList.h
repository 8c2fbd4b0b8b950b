// The computers of one sweep, in order: the names given, the names of a
// computers file, the browse list; a name seen before is dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "netdir/clsAPI.h"
#include "platform/Result.h"
#include "platform/Text.h"

namespace quorvel::sweep {

// The most a computers file may hold.
inline constexpr std::uintmax_t kMostComputersFileBytes = std::uintmax_t{64} << 20;

// A name as admins write it, `\\FILES`, without its two backslashes.
std::string_view WithoutBackslashes(std::string_view name);

// The names of a computers file: UTF-8 (a byte-order mark optional) or
// UTF-16 with a byte-order mark, either byte order; lines end in LF, CR LF or
// CR; from '#' to the end of a line is a comment; names are separated by
// commas, spaces and tabs. Text not valid in its encoding, or a name holding
// a control character, fails with "line N: ..." as the error's description.
Result<std::vector<std::string>> ParseComputersFile(std::string_view bytes);

// The computers the window lists at start-up, the local computer by its own
// name in place of "[Local Computer]". Names that are blank are left out: the
// window refuses to inventory them.
std::vector<std::string> BrowseListComputers(const std::string& localName, const std::optional<ServerTable>& servers);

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
