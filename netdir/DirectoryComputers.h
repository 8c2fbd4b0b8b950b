// The domain's computers from its directory: the domain controller found or
// named, a negotiated bind, every page of one search for the enabled computer
// accounts, and the names an administrator gets: ascending, each once, only
// those a computers file can hold.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Directory.h"
#include "platform/Result.h"

namespace quorvel {

struct DirectoryQuery {
    std::optional<std::string> dc;      // HOST[:PORT]; none: the platform's domain controller
    std::optional<std::string> base;    // none: the server's defaultNamingContext
    std::optional<std::string> filter;  // ANDed with the computer filter
    std::optional<int> inactiveDays;
    const DirectoryAccount* account = nullptr;  // none: the current user
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    std::chrono::seconds timeout{60};  // the whole listing, every page
};

struct DirectoryListing {
    std::vector<std::string> names;  // ascending by upper-cased code points, each once
    // One line per entry left out, its DN and why (a name holding a blank,
    // a comma, '#' or a control character; no name at all).
    std::vector<std::string> leftOut;
};

// (&(objectCategory=computer)(!(userAccountControl:1.2.840.113556.1.4.803:=2))FILTER)
std::string ComputerFilter(const std::optional<std::string>& filter);

// A failure's description is the whole line the command prints.
Result<DirectoryListing> ReadDirectoryComputers(const DirectoryQuery& query, IDirectory& directory);

// --ad without --out: the names on standard output (UTF-8, CR LF) through
// write, each complaint (one line) through complain. Returns the exit status:
// 0, or 1 when the directory could not be read (nothing written then).
int ListDirectory(const DirectoryQuery& query, IDirectory& directory,
                  const std::function<bool(const std::string& bytes)>& write,
                  const std::function<void(const std::string& line)>& complain);

}  // namespace quorvel
