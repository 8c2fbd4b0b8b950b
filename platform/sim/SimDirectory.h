// The substitute's directory: the world's domain controller, its accounts and
// its computers, searched with the filter forms an administrator writes
// (equality, presence, substrings, >=, <=, &, |, ! and the bit-and rule). Like
// a real directory it caps an unpaged search at maxPageSize entries, so a
// listing without its paging loop fails here too.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Directory.h"

namespace quorvel::sim {

struct SimDirectoryEntry {
    std::string dn;
    // By attribute name; numbers are kept as their decimal text.
    std::map<std::string, std::string> attributes;
};

struct SimDirectoryWorld {
    std::optional<std::string> dc;  // nullopt: no domain controller found
    // The clock for --inactive-days (nullopt: the real clock).
    std::optional<std::chrono::system_clock::time_point> now;
    std::string defaultNamingContext = "DC=corp,DC=example,DC=test";
    std::map<std::string, std::string> users;  // account: password
    bool currentUser = true;                   // the current user may bind
    std::string currentUserName = "CORP\\user";
    std::uint32_t maxPageSize = kDirectoryPageSize;
    std::vector<SimDirectoryEntry> computers;
};

// The failure of an LDAP result code with the library's text for it.
Error LdapError(std::int32_t number);

class SimDirectory : public IDirectory {
public:
    // world must outlive this object and its connections.
    explicit SimDirectory(const SimDirectoryWorld& world) : world_(world) {}

    Result<std::string> FindDomainController(const std::string* dnsDomain) override;
    Result<std::unique_ptr<IDirectoryConnection>> Connect(const std::string& host,
                                                           const DirectoryAccount* account) override;
    std::string CurrentUserName() override { return world_.currentUserName; }

    // Binds made, for tests: every one of them negotiated.
    std::size_t binds() const { return binds_; }

private:
    const SimDirectoryWorld& world_;
    std::size_t binds_ = 0;
};

}  // namespace quorvel::sim
