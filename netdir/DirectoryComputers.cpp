/*
 * Reads computer names from a directory server and prepares them for output.
 * ReadDirectoryComputers settles the host, binds, settles the search base, then gathers pages
 * until the server hands back no cookie; each stage needs the one before it, and a failure at one
 * of them ends the read with a finished message. Entries are sifted as the pages arrive, while
 * sorting and removal of duplicates wait until the last page is in. ListDirectory puts the result
 * on the caller's write and complain functions and turns it into an exit status.
 */
#include "netdir/DirectoryComputers.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "platform/Text.h"

namespace quorvel {
namespace {

// What the search reads of each computer, in this order.
enum Attribute : std::size_t { kName, kLastLogon };
// Must stay in the order of Attribute: its enumerators index each entry's values, which follow the
// attributes asked for.
const std::vector<std::string> kAttributes{"name", "lastLogonTimestamp"};

// The bind's refusals (as opposed to a server that cannot be reached).
constexpr std::int32_t kBindRefusals[] = {7, 8, 48, kLdapInvalidCredentials, 50, 53};

// FILETIME: 100-nanosecond ticks since 1601-01-01 UTC.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
// The 11,644,473,600 seconds from 1601 to 1970, in ticks.
constexpr std::int64_t kUnixEpochTicks = 116'444'736'000'000'000;
constexpr std::int64_t kSecondsPerDay = 86'400;

// Fractions of a second are dropped. 1970-01-02 00:00 UTC is 86,400 seconds, so it gives
// 116,444,736,000,000,000 + 864,000,000,000 = 116,445,600,000,000,000.
std::int64_t FileTime(std::chrono::system_clock::time_point t) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    return kUnixEpochTicks + seconds * kTicksPerSecond;
}

std::string Described(const Error& error) {
    std::string line = "LDAP error " + std::to_string(error.number);
    if (!error.description.empty()) line += ": " + error.description;
    return line;
}

// Swaps only the description; the cause's number and source stay available to the caller.
Error Line(const Error& cause, std::string line) { return Error{cause.number, std::move(line), cause.source}; }

// Why a name cannot stand in a computers file; nullopt when it can.
std::optional<std::string> NotAName(const std::optional<std::string>& name) {
    if (!name || name->empty()) return "has no name";
    for (const char c : *name) {
        // The cast matters where char is signed: the bytes of a non-ASCII UTF-8 letter would be
        // negative there, fall below 0x20 and get the name rejected.
        if (c == ' ' || c == ',' || c == '#' || c == '\t' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return "\"" + *name + "\" is not a computer name";
        }
    }
    return std::nullopt;
}

// Long gone: its last logon more than the days allowed before now. Without
// a readable lastLogonTimestamp a computer is kept.
bool Inactive(const std::optional<std::string>& lastLogon, std::int64_t oldestTicks) {
    if (!lastLogon) return false;
    std::int64_t ticks = 0;
    const char* end = lastLogon->data() + lastLogon->size();
    const auto [ptr, ec] = std::from_chars(lastLogon->data(), end, ticks);
    // The number must fill the whole text; "133x" stops early, counts as unreadable and keeps the
    // computer.
    if (ec != std::errc() || ptr != end) return false;
    return ticks < oldestTicks;
}

}  // namespace

// The caller's filter is pasted in unchanged, so it has to bring its own parentheses, as in
// "(name=PC*)". The long OID is the bitwise AND rule: with 2, the disabled bit, and the negation
// in front, only accounts without that bit match.
std::string ComputerFilter(const std::optional<std::string>& filter) {
    return "(&(objectCategory=computer)(!(userAccountControl:1.2.840.113556.1.4.803:=2))" + filter.value_or("") +
           ")";
}

Result<DirectoryListing> ReadDirectoryComputers(const DirectoryQuery& query, IDirectory& directory) {
    // Taken before the controller is looked up, so time spent on finding and binding shortens what
    // the search has left.
    const auto deadline = std::chrono::steady_clock::now() + query.timeout;
    std::string host;
    if (query.dc) {
        host = *query.dc;
    } else {
        auto found = directory.FindDomainController(nullptr);
        // A lookup that succeeds with an empty name is a failure too, reported with number 0 since
        // there is no error to quote.
        if (!found || found.value().empty()) {
            return Error{found ? 0 : found.error().number, "no domain controller found; name one with --dc",
                         kSourceLdap};
        }
        host = found.value();
    }

    auto connected = directory.Connect(host, query.account);
    if (!connected) {
        const Error& e = connected.error();
        // The number decides the message: a refusal names the account that was tried, anything
        // else is reported as an unreachable server.
        const bool refused = std::find(std::begin(kBindRefusals), std::end(kBindRefusals), e.number) !=
                             std::end(kBindRefusals);
        if (!refused) return Line(e, "the directory at " + host + " cannot be reached: " + Described(e));
        const std::string account = query.account ? query.account->user : directory.CurrentUserName();
        return Line(e, "the directory at " + host + " refused the bind of " + account + ": " + Described(e));
    }
    IDirectoryConnection& connection = *connected.value();

    DirectorySearch search;
    if (query.base) {
        search.base = *query.base;
    } else {
        auto nc = connection.DefaultNamingContext();
        if (!nc) {
            return Line(nc.error(), "the directory at " + host + " does not name its defaultNamingContext: " +
                                        Described(nc.error()));
        }
        search.base = nc.value();
    }
    search.filter = ComputerFilter(query.filter);
    search.attributes = kAttributes;
    search.deadline = deadline;

    // With 30 days the cutoff lies 30 * 86,400 * 10,000,000 = 25,920,000,000,000 ticks before now.
    // Without a limit it is the smallest 64-bit value, which no logon time is below, so Inactive
    // drops nothing.
    const std::int64_t oldest =
        query.inactiveDays ? FileTime(query.now) - *query.inactiveDays * kSecondsPerDay * kTicksPerSecond
                           : std::numeric_limits<std::int64_t>::min();
    DirectoryListing listing;
    std::string cookie;
    // The first request goes out with an empty cookie and an empty one coming back marks the last
    // page, hence the test at the end. An error on a later page discards the names already
    // gathered.
    do {
        auto page = connection.Search(search, cookie);
        if (!page) {
            return Line(page.error(), "the directory at " + host + " refused the search of " + search.base + ": " +
                                          Described(page.error()));
        }
        for (const DirectoryEntry& entry : page.value().entries) {
            const auto& name = entry.values[kName];
            const auto& lastLogon = entry.values[kLastLogon];
            // Tested before the name, so an inactive computer with an unusable name goes silently
            // and adds no line to leftOut.
            if (Inactive(lastLogon, oldest)) continue;
            if (const auto why = NotAName(name)) {
                listing.leftOut.push_back(entry.dn + ": " + *why);
                continue;
            }
            listing.names.push_back(*name);
        }
        cookie = std::move(page.value().cookie);
    } while (!cookie.empty());

    // Ascending by the upper-cased names; of the same name, the spelling
    // smallest by code points (UTF-8's byte order is theirs) is kept.
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(listing.names.size());
    // NameKey has returned before the pair is built, and only then is the name moved from, so the
    // key is made from the intact text.
    for (std::string& name : listing.names) keyed.emplace_back(NameKey(name), std::move(name));
    // Pairs sort by key, then spelling, and unique keeps the first of each key: "pc1" and "PC1"
    // share a key, and "PC1" stays because 'P' sorts before 'p'.
    std::sort(keyed.begin(), keyed.end());
    keyed.erase(std::unique(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                keyed.end());
    listing.names.clear();
    for (auto& [key, name] : keyed) listing.names.push_back(std::move(name));
    return listing;
}

int ListDirectory(const DirectoryQuery& query, IDirectory& directory,
                  const std::function<bool(const std::string& bytes)>& write,
                  const std::function<void(const std::string& line)>& complain) {
    auto listing = ReadDirectoryComputers(query, directory);
    if (!listing) {
        complain(listing.error().description);
        return 1;
    }
    // Entries left out are reported but do not change the exit status.
    for (const std::string& line : listing.value().leftOut) complain(line);
    // Joined first and written in one call, which is made even when there are no names.
    std::string bytes;
    for (const std::string& name : listing.value().names) bytes += name + "\r\n";
    if (!write(bytes)) {
        complain("standard output cannot be written");
        return 1;
    }
    return 0;
}

}  // namespace quorvel
