// The domain's directory over LDAP, as the listing of its computers uses it:
// find the domain controller, connect and bind, read the RootDSE, and search
// one page at a time (the caller keeps the paging loop, so a directory that
// caps its answers is read whole). Failures carry the LDAP error number and
// the library's text for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace quorvel {

inline constexpr const char kSourceLdap[] = "LDAP";

// The LDAP result codes the listing tells apart.
inline constexpr std::int32_t kLdapSizeLimitExceeded = 4;
inline constexpr std::int32_t kLdapNoSuchObject = 32;
inline constexpr std::int32_t kLdapInvalidCredentials = 49;
inline constexpr std::int32_t kLdapServerDown = 81;
inline constexpr std::int32_t kLdapTimeout = 85;
inline constexpr std::int32_t kLdapFilterError = 87;

// The directory's usual page limit, and the page the listing asks for.
inline constexpr std::uint32_t kDirectoryPageSize = 1000;
inline constexpr std::uint16_t kLdapPort = 389;

// Another account for the bind (DOMAIN\user or user@domain). The password
// is a view of its one owner (a Secret), never a copy.
struct DirectoryAccount {
    std::string user;
    std::string_view password;
};

struct DirectorySearch {
    std::string base;    // subtree search under this DN
    std::string filter;  // an RFC 4515 filter
    std::vector<std::string> attributes;
    // 0: no paging control (the server's size limit applies).
    std::uint32_t pageSize = kDirectoryPageSize;
    // No page is waited for beyond it.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

struct DirectoryEntry {
    std::string dn;
    // In the order of DirectorySearch::attributes: each one's first value as
    // UTF-8 text, nullopt when the entry lacks it.
    std::vector<std::optional<std::string>> values;
};

struct DirectoryPage {
    std::vector<DirectoryEntry> entries;
    // Opaque: handed back for the next page. Empty: this was the last one.
    std::string cookie;
};

class IDirectoryConnection {
public:
    virtual ~IDirectoryConnection() = default;
    // The RootDSE's defaultNamingContext.
    virtual Result<std::string> DefaultNamingContext() = 0;
    // One page of the search: an empty cookie starts it.
    virtual Result<DirectoryPage> Search(const DirectorySearch& search, const std::string& cookie) = 0;
};

class IDirectory {
public:
    virtual ~IDirectory() = default;
    // The domain controller the platform names for dnsDomain (nullptr: this
    // computer's domain), as a host name.
    virtual Result<std::string> FindDomainController(const std::string* dnsDomain) = 0;
    // Connects to host ("name", "address", either with ":PORT"; default 389)
    // and binds negotiated, signed and sealed: as the current user, or as
    // account. Never a simple bind.
    virtual Result<std::unique_ptr<IDirectoryConnection>> Connect(const std::string& host,
                                                                   const DirectoryAccount* account) = 0;
    // The user who runs the program, for messages ("CORP\user").
    virtual std::string CurrentUserName() = 0;
};

}  // namespace quorvel
