/*
 * Answers directory lookups from a world held in memory, with LDAP result codes for failures.
 * FindDomainController gives the world's controller name, Connect checks host and account against
 * the world and hands out a connection, and Search on that connection selects, pages and copies
 * entries. Each search reads its filter text anew for every entry through FilterMatch, which
 * parses and evaluates at once. Names and filter values are compared after case folding.
 * Connections keep a reference to the world, so the world must outlive them.
 */
#include "platform/sim/SimDirectory.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

#include "platform/Text.h"

namespace quorvel::sim {
namespace {

constexpr std::int32_t kLdapProtocolError = 2;
constexpr std::int32_t kErrorNoSuchDomain = 1355;

struct LdapText {
    std::int32_t number;
    const char* text;
};

// The texts wldap32 gives for the codes the substitute returns.
constexpr LdapText kLdapTexts[] = {
    {kLdapProtocolError, "Protocol Error"},
    {kLdapSizeLimitExceeded, "Size Limit Exceeded"},
    {kLdapNoSuchObject, "No Such Object"},
    {kLdapInvalidCredentials, "Invalid Credentials"},
    {kLdapServerDown, "Server Down"},
    {kLdapTimeout, "Timeout"},
    {kLdapFilterError, "Filter Error"},
};

std::string Folded(std::string_view text) { return UpperCaseLatin(text); }

bool SameText(std::string_view a, std::string_view b) { return Folded(a) == Folded(b); }

// Callers put a comma before the tail so that a match starts at a name boundary: "OU=x,DC=test"
// lies under "DC=test", "OU=xDC=test" does not.
bool EndsWithText(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && SameText(text.substr(text.size() - tail.size()), tail);
}

// The whole text must be a decimal integer within int64: "-5" is read, while "", "+5" and "12a"
// give nullopt.
std::optional<std::int64_t> Number(std::string_view text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// ---- Filters: parsed and matched in one pass over the text ------------------

constexpr std::string_view kBitAndRule = "1.2.840.113556.1.4.803";

// Holds one filter and one entry for a single Run. Whether the result is nullopt depends on the
// filter text alone and not on the entry; Search builds on this when it checks a filter once
// against an empty entry.
class FilterMatch {
public:
    FilterMatch(std::string_view filter, const SimDirectoryEntry& entry) : text_(filter), entry_(entry) {}

    // nullopt: a form the substitute does not read.
    std::optional<bool> Run() {
        const auto result = Filter();
        // Text left over after the closing parenthesis makes the whole filter unreadable.
        if (!result || pos_ != text_.size()) return std::nullopt;
        return result;
    }

private:
    std::optional<bool> Filter() {
        if (!Eat('(')) return std::nullopt;
        std::optional<bool> result;
        if (Eat('&') || Eat('|')) {
            const bool all = text_[pos_ - 1] == '&';
            // Starts from the neutral value, so "(&)" is true and "(|)" is false.
            bool value = all;
            while (pos_ < text_.size() && text_[pos_] == '(') {
                // Every operand is parsed even when the result is already settled: pos_ has to
                // pass it, and an unreadable form in it must still be noticed.
                const auto one = Filter();
                if (!one) return std::nullopt;
                value = all ? (value && *one) : (value || *one);
            }
            result = value;
        } else if (Eat('!')) {
            const auto one = Filter();
            if (!one) return std::nullopt;
            result = !*one;
        } else {
            result = Item();
        }
        if (!result || !Eat(')')) return std::nullopt;
        return result;
    }

    // attr=value, attr=*, attr=a*b, attr>=n, attr<=n, attr:1.2.840.113556.1.4.803:=n
    std::optional<bool> Item() {
        const std::size_t close = text_.find(')', pos_);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view item = text_.substr(pos_, close - pos_);
        // Stops on the ')' without consuming it; Filter eats it after the item.
        pos_ = close;
        if (item.find('(') != std::string_view::npos) return std::nullopt;
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos || eq == 0) return std::nullopt;
        const char before = item[eq - 1];
        const std::string_view value = item.substr(eq + 1);
        if (before == '>' || before == '<') {
            const auto wanted = Number(value);
            const auto have = Attribute(item.substr(0, eq - 1));
            // An unreadable number in the filter is an error of the filter, whereas a missing or
            // non-numeric attribute below just does not match.
            if (!wanted) return std::nullopt;
            const auto number = have ? Number(*have) : std::nullopt;
            if (!number) return false;
            return before == '>' ? *number >= *wanted : *number <= *wanted;
        }
        if (before == ':') {
            const std::string_view lhs = item.substr(0, eq - 1);
            const std::size_t colon = lhs.find(':');
            if (colon == std::string_view::npos || lhs.substr(colon + 1) != kBitAndRule) return std::nullopt;
            const auto wanted = Number(value);
            if (!wanted) return std::nullopt;
            const auto have = Attribute(lhs.substr(0, colon));
            const auto number = have ? Number(*have) : std::nullopt;
            // All wanted bits must be set: 4098 & 2 is 2, so 4098 matches a wanted 2, while 4096 &
            // 2 is 0 and does not.
            return number && (static_cast<std::uint64_t>(*number) & static_cast<std::uint64_t>(*wanted)) ==
                                 static_cast<std::uint64_t>(*wanted);
        }
        const std::string_view attr = item.substr(0, eq);
        // The forms "~=" and those with a ':' elsewhere in the name are reported as unread instead
        // of being compared as a plain name.
        if (attr.find_first_of("~:") != std::string_view::npos) return std::nullopt;
        // True for every entry, whether or not it carries this attribute, since the world's list
        // holds computers.
        if (SameText(attr, "objectCategory") && SameText(value, "computer")) return true;
        const auto have = Attribute(attr);
        if (value == "*") return have.has_value();
        if (!have) return false;
        return Wildcard(Folded(*have), Folded(value));
    }

    // value with '*' standing for any run of characters.
    static bool Wildcard(std::string_view text, std::string_view pattern) {
        std::size_t star = pattern.find('*');
        if (star == std::string_view::npos) return text == pattern;
        if (text.substr(0, star) != pattern.substr(0, star)) return false;
        std::size_t at = star;
        pattern.remove_prefix(star + 1);
        while (true) {
            star = pattern.find('*');
            const std::string_view piece = pattern.substr(0, star);
            if (star == std::string_view::npos) {
                // The size check keeps the last piece from overlapping what is already matched:
                // "AB*B" does not match "AB", since 2 < 2 + 1.
                return text.size() >= at + piece.size() && text.substr(text.size() - piece.size()) == piece;
            }
            const std::size_t found = text.find(piece, at);
            if (found == std::string_view::npos) return false;
            at = found + piece.size();
            pattern.remove_prefix(star + 1);
        }
    }

    std::optional<std::string> Attribute(std::string_view name) const {
        for (const auto& [key, value] : entry_.attributes) {
            if (SameText(key, name)) return value;
        }
        return std::nullopt;
    }

    bool Eat(char c) {
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }

    std::string_view text_;
    const SimDirectoryEntry& entry_;
    std::size_t pos_ = 0;
};

class SimConnection : public IDirectoryConnection {
public:
    explicit SimConnection(const SimDirectoryWorld& world) : world_(world) {}

    Result<std::string> DefaultNamingContext() override { return world_.defaultNamingContext; }

    Result<DirectoryPage> Search(const DirectorySearch& search, const std::string& cookie) override {
        if (std::chrono::steady_clock::now() >= search.deadline) return LdapError(kLdapTimeout);
        const std::string& nc = world_.defaultNamingContext;
        // The base must be the naming context itself or lie below it. A base below it that names
        // no entry passes and simply finds nothing.
        if (!SameText(search.base, nc) && !EndsWithText(search.base, "," + nc)) return LdapError(kLdapNoSuchObject);
        // An empty directory still reads the filter.
        static const SimDirectoryEntry kNobody{};
        // Refuses an unreadable filter before any entry is looked at, so value_or(false) below
        // does not hide a filter error.
        if (!FilterMatch(search.filter, kNobody).Run()) return LdapError(kLdapFilterError);

        std::vector<const SimDirectoryEntry*> matches;
        for (const SimDirectoryEntry& e : world_.computers) {
            const bool under = SameText(e.dn, search.base) || EndsWithText(e.dn, "," + search.base);
            if (under && FilterMatch(search.filter, e).Run().value_or(false)) matches.push_back(&e);
        }
        const std::size_t limit = world_.maxPageSize;
        std::size_t first = 0;
        if (!cookie.empty()) {
            const auto offset = Number(cookie);
            // The cookie is the decimal offset of the next match and is valid only in a paged
            // search. Matches are collected afresh on each call, so the offset holds as long as
            // the world and the search stay the same.
            if (search.pageSize == 0 || !offset || *offset < 0) return LdapError(kLdapProtocolError);
            first = std::min(static_cast<std::size_t>(*offset), matches.size());
        }
        std::size_t count = matches.size() - first;
        DirectoryPage page;
        if (search.pageSize == 0) {
            // An unpaged search over the limit fails as a whole and returns no partial list.
            if (count > limit) return LdapError(kLdapSizeLimitExceeded);
        } else {
            // The server's limit also caps a larger requested page. With 5 matches, page size 2
            // and a limit of 1000, the cookies are "2" and "4", and the third page has one entry
            // and sets no cookie.
            count = std::min({count, static_cast<std::size_t>(search.pageSize), limit});
            if (first + count < matches.size()) page.cookie = std::to_string(first + count);
        }
        for (std::size_t i = first; i < first + count; ++i) {
            DirectoryEntry out{matches[i]->dn, {}};
            // Values line up with the requested attributes by position, so a missing one still
            // takes a place, as nullopt.
            for (const std::string& name : search.attributes) {
                std::optional<std::string> value;
                for (const auto& [key, text] : matches[i]->attributes) {
                    if (SameText(key, name)) value = text;
                }
                out.values.push_back(std::move(value));
            }
            page.entries.push_back(std::move(out));
        }
        return page;
    }

private:
    const SimDirectoryWorld& world_;
};

}  // namespace

Error LdapError(std::int32_t number) {
    for (const LdapText& t : kLdapTexts) {
        if (t.number == number) return Error{number, t.text, kSourceLdap};
    }
    // A number outside the table keeps its code and gets an empty text.
    return Error{number, {}, kSourceLdap};
}

// The requested domain is ignored: the world has one controller or none.
Result<std::string> SimDirectory::FindDomainController(const std::string* /*dnsDomain*/) {
    if (!world_.dc) {
        return Error{kErrorNoSuchDomain, "The specified domain either does not exist or could not be contacted.",
                     "DsGetDcName"};
    }
    return *world_.dc;
}

Result<std::unique_ptr<IDirectoryConnection>> SimDirectory::Connect(const std::string& host,
                                                                      const DirectoryAccount* account) {
    std::string_view name = host;
    // An optional port after the last colon must be from 1 to 65535, but it plays no further part:
    // "dc1:389" and "dc1" reach the same controller.
    if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) {
        const auto port = Number(name.substr(colon + 1));
        if (!port || *port < 1 || *port > 65535) return LdapError(kLdapServerDown);
        name = name.substr(0, colon);
    }
    if (!world_.dc || !SameText(name, *world_.dc)) return LdapError(kLdapServerDown);
    // Counts attempts that reach the controller, including those refused below for their
    // credentials; a wrong host or port is not counted.
    ++binds_;
    // A null account means the current user, whose acceptance is a setting of the world. Otherwise
    // the user must be listed and the password must match exactly, without folding.
    const bool accepted = account == nullptr ? world_.currentUser : [&] {
        const auto it = world_.users.find(account->user);
        return it != world_.users.end() && it->second == account->password;
    }();
    if (!accepted) return LdapError(kLdapInvalidCredentials);
    return std::unique_ptr<IDirectoryConnection>(std::make_unique<SimConnection>(world_));
}

}  // namespace quorvel::sim
