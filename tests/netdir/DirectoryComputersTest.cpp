// The listing of the directory's computers on the substitute's directory:
// the filter it sends, paging past the directory's limit, --inactive-days,
// order and de-duplication, names left out, and each failure's one line.
#include "netdir/DirectoryComputers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/SimDirectory.h"

namespace quorvel {
namespace {

// Checks the directory listing against an in-memory directory, from the filter text to the bytes
// written out. Each test fills a Fixture's world with entries from Computer, adjusts the request
// that Query builds, and compares the names, the entries left out or the error lines. The
// directory is built from the world when a read starts, so the world has to be filled first.
const std::string kNc = "DC=corp,DC=example,DC=test";
// 2026-12-24T00:00:00Z as a FILETIME, and one day of ticks.
constexpr std::int64_t kNow = 134110656000000000;
constexpr std::int64_t kDay = 864'000'000'000;

// The defaults give an enabled account seen one day before kNow, so a test names just what it
// varies. A lastLogon of nullopt leaves the attribute out altogether; a uac of 4098 is 4096 plus
// 2, the disabled bit that the filter tests.
sim::SimDirectoryEntry Computer(const std::string& name, const std::string& ou = "Servers",
                                std::optional<std::int64_t> lastLogon = kNow - kDay, int uac = 4096) {
    sim::SimDirectoryEntry e{"CN=" + name + ",OU=" + ou + "," + kNc, {{"name", name}}};
    e.attributes["userAccountControl"] = std::to_string(uac);
    if (lastLogon) e.attributes["lastLogonTimestamp"] = std::to_string(*lastLogon);
    return e;
}

DirectoryQuery Query() {
    DirectoryQuery q;
    q.dc = "DC01";
    // The query takes a system_clock time while entries carry FILETIME ticks of 100 ns. Taking off
    // the ticks between 1601 and 1970 and dividing by 10,000,000 gives 1766592000 Unix seconds,
    // the same instant as kNow.
    q.now = std::chrono::system_clock::time_point(std::chrono::seconds((kNow - 116444736000000000) / 10'000'000));
    return q;
}

struct Fixture {
    sim::SimDirectoryWorld world;
    Fixture() {
        world.dc = "DC01";
        world.maxPageSize = 3;  // the paging loop shows with few entries
    }
    Result<DirectoryListing> Read(const DirectoryQuery& q) {
        sim::SimDirectory directory(world);
        return ReadDirectoryComputers(q, directory);
    }
};

TEST(DirectoryComputers, TheFilterLeavesOutDisabledAccountsAndAndsTheGivenOne) {
    EXPECT_EQ(ComputerFilter(std::nullopt),
              "(&(objectCategory=computer)(!(userAccountControl:1.2.840.113556.1.4.803:=2)))");
    // The given filter becomes one more term of the same AND, so it can narrow the result but
    // cannot bring disabled accounts back.
    EXPECT_EQ(ComputerFilter("(operatingSystem=Windows*)"),
              "(&(objectCategory=computer)(!(userAccountControl:1.2.840.113556.1.4.803:=2))(operatingSystem=Windows*))");
}

// Nine enabled entries against a limit of three per page force repeated searches. FILES, Files and
// files count as one name, and FILES is kept because capitals come before small letters in byte
// order. The listing itself sorts without regard to case, so beta stands between ALPHA and FILES.
TEST(DirectoryComputers, EveryPageIsReadEnabledOnesAscendingEachOnceInItsSmallestSpelling) {
    Fixture f;
    for (const char* name : {"web2", "Files", "ALPHA", "files", "FILES", "zeta", "Web1", "beta"}) {
        f.world.computers.push_back(Computer(name));
    }
    f.world.computers.push_back(Computer("OFF", "Servers", kNow, 4098));
    f.world.computers.push_back(Computer("Files", "Old"));  // the same name in another OU
    auto listing = f.Read(Query());
    ASSERT_TRUE(listing.ok()) << listing.error().description;
    EXPECT_EQ(listing.value().names, (std::vector<std::string>{"ALPHA", "beta", "FILES", "Web1", "web2", "zeta"}));
    EXPECT_TRUE(listing.value().leftOut.empty());
}

// Guards the substitute itself: if it ignored its limit, the paging test above could pass with a
// reader that fetches a single page.
TEST(DirectoryComputers, TheSubstituteCapsASearchWithoutPagingAsADirectoryDoes) {
    Fixture f;
    for (const char* name : {"A", "B", "C", "D"}) f.world.computers.push_back(Computer(name));
    sim::SimDirectory directory(f.world);
    const DirectoryAccount* currentUser = nullptr;
    auto connection = directory.Connect("dc01", currentUser);
    ASSERT_TRUE(connection.ok());
    DirectorySearch unpaged{kNc, ComputerFilter(std::nullopt), {"name"}, 0};
    auto page = connection.value()->Search(unpaged, "");
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.error().number, kLdapSizeLimitExceeded);
    EXPECT_EQ(page.error().description, "Size Limit Exceeded");
    // A page larger than the directory's limit comes back at the limit.
    DirectorySearch paged{kNc, ComputerFilter(std::nullopt), {"name"}, 1000};
    page = connection.value()->Search(paged, "");
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page.value().entries.size(), 3u);
    // One of the four entries is still unread, and a non-empty cookie is the sign of that.
    EXPECT_FALSE(page.value().cookie.empty());
}

// With inactiveDays at 30 the cut-off is kNow - 30 * kDay. EDGE lies exactly on it and stays,
// STALE at 31 days goes, and NEVER stays because a missing lastLogonTimestamp does not count as
// inactivity.
TEST(DirectoryComputers, InactiveDaysLeaveOutOnlyThoseLastSeenLongerAgo) {
    Fixture f;
    f.world.computers = {Computer("RECENT", "Servers", kNow - 29 * kDay), Computer("EDGE", "Servers", kNow - 30 * kDay),
                         Computer("STALE", "Servers", kNow - 31 * kDay), Computer("NEVER", "Servers", std::nullopt)};
    DirectoryQuery q = Query();
    q.inactiveDays = 30;
    auto listing = f.Read(q);
    ASSERT_TRUE(listing.ok());
    EXPECT_EQ(listing.value().names, (std::vector<std::string>{"EDGE", "NEVER", "RECENT"}));
    q.inactiveDays.reset();
    EXPECT_EQ(f.Read(q).value().names.size(), 4u);
}

TEST(DirectoryComputers, NamesAComputersFileCannotHoldAreLeftOutAndNamed) {
    Fixture f;
    f.world.computers = {Computer("GOOD"), Computer("LAB PC"), Computer("A,B"), Computer("X#1")};
    // Built by hand because Computer always sets a name. Without one, the message identifies the
    // entry by its distinguished name alone.
    f.world.computers.push_back({"CN=NONAME,OU=Servers," + kNc, {{"userAccountControl", "4096"}}});
    auto listing = f.Read(Query());
    ASSERT_TRUE(listing.ok());
    EXPECT_EQ(listing.value().names, std::vector<std::string>{"GOOD"});
    ASSERT_EQ(listing.value().leftOut.size(), 4u);
    EXPECT_EQ(listing.value().leftOut[0], "CN=LAB PC,OU=Servers," + kNc + ": \"LAB PC\" is not a computer name");
    EXPECT_EQ(listing.value().leftOut[3], "CN=NONAME,OU=Servers," + kNc + ": has no name");
}

TEST(DirectoryComputers, EachFailureIsOneLineAndNothingIsListed) {
    const DirectoryAccount wrong{"CORP\\admin", "nope"};
    const struct {
        const char* what;
        // Bends the world or the query before the directory is built. The account case stores the
        // address of wrong in the query, so wrong must outlive the loop.
        std::function<void(Fixture&, DirectoryQuery&)> set;
        std::string line;
    } cases[] = {
        {"no domain controller", [](Fixture& f, DirectoryQuery& q) { f.world.dc.reset(); q.dc.reset(); },
         "no domain controller found; name one with --dc"},
        {"server down", [](Fixture&, DirectoryQuery& q) { q.dc = "OTHER:389"; },
         "the directory at OTHER:389 cannot be reached: LDAP error 81: Server Down"},
        {"current user refused", [](Fixture& f, DirectoryQuery&) { f.world.currentUser = false; },
         "the directory at DC01 refused the bind of CORP\\user: LDAP error 49: Invalid Credentials"},
        {"account refused", [&wrong](Fixture& f, DirectoryQuery& q) { f.world.users["CORP\\admin"] = "s3cret"; q.account = &wrong; },
         "the directory at DC01 refused the bind of CORP\\admin: LDAP error 49: Invalid Credentials"},
        {"no such base", [](Fixture&, DirectoryQuery& q) { q.base = "DC=other,DC=test"; },
         "the directory at DC01 refused the search of DC=other,DC=test: LDAP error 32: No Such Object"},
        {"filter", [](Fixture&, DirectoryQuery& q) { q.filter = "(cn~=x)"; },
         "the directory at DC01 refused the search of " + kNc + ": LDAP error 87: Filter Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh fixture keeps one case's settings out of the next. FILES would be listed if a
        // failure went unnoticed, which gives the empty output its meaning.
        Fixture f;
        f.world.computers = {Computer("FILES")};
        DirectoryQuery q = Query();
        c.set(f, q);
        sim::SimDirectory directory(f.world);
        std::string out;
        std::vector<std::string> errors;
        const int status = ListDirectory(q, directory, [&out](const std::string& b) { out += b; return true; },
                                         [&errors](const std::string& l) { errors.push_back(l); });
        EXPECT_EQ(status, 1);
        EXPECT_EQ(out, "");
        EXPECT_EQ(errors, std::vector<std::string>{c.line});
    }
}

TEST(DirectoryComputers, TheListingIsUtf8WithCrLfAndNamesLeftOutGoToStandardError) {
    Fixture f;
    f.world.computers = {Computer("ΑΘΗΝΑ"), Computer("BONN"), Computer("LAB PC")};
    sim::SimDirectory directory(f.world);
    std::string out;
    std::vector<std::string> errors;
    // A name left out is reported on the error side, yet the status stays 0.
    EXPECT_EQ(ListDirectory(Query(), directory, [&out](const std::string& b) { out += b; return true; },
                            [&errors](const std::string& l) { errors.push_back(l); }),
              0);
    // Greek capitals encode to bytes above the ASCII range, so ΑΘΗΝΑ follows BONN although it was
    // added first.
    EXPECT_EQ(out, "BONN\r\nΑΘΗΝΑ\r\n");
    EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
}  // namespace quorvel
