// What the listing of the domain's computers relies on from the directory,
// run against every implementation over one fixture: a domain whose naming
// context holds more than 1,000 computer accounts (some disabled, some
// without lastLogonTimestamp), a quarter of them servers ("Windows Server
// 2022") in OU=Servers, and a domain controller at 127.0.0.1 where nothing
// listens on 127.0.0.2:1.
//
// An implementation takes part through an environment class Env with
//   Env();
//   IDirectory& Directory();
//   std::string Host();                  the domain controller, as --dc names it
//   DirectoryAccount Account();          an account that may bind
//   std::string DnsDomain();             the domain's DNS name
//   std::string NamingContext();
//   std::size_t Computers();             computer accounts under the naming context
//   std::size_t EnabledComputers();
//   std::size_t Servers();               computer accounts in OU=Servers
// then: INSTANTIATE_TYPED_TEST_SUITE_P(Sim, DirectoryContract, SimDirectoryEnv);
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>

#include "platform/Directory.h"

namespace quorvel::contract {

// Holds every directory implementation to one set of expectations, each test over a fresh Env.
// Bound opens a connection with the Env's account, and ReadAll follows a search through its pages
// and tallies what came back. The tests compare those tallies with the counts the Env reports, so
// an Env's numbers must match its fixture exactly. Failures come back as Result values whose
// number and text are part of the contract. Connections are locals of a test body and so are
// destroyed before the Env that served them.
template <class Env>
class DirectoryContract : public ::testing::Test {
protected:
    void SetUp() override { env_ = std::make_unique<Env>(); }

    Env& env() { return *env_; }

    // A failed connect is recorded without ending the test, because a fatal assertion cannot be
    // used in a function that returns a value. Callers therefore check for nullptr before using
    // the connection.
    std::unique_ptr<IDirectoryConnection> Bound() {
        const DirectoryAccount account = env_->Account();
        auto connected = env_->Directory().Connect(env_->Host(), &account);
        EXPECT_TRUE(connected.ok()) << (connected ? "" : connected.error().description);
        return connected ? std::move(connected.value()) : nullptr;
    }

    // dns collects distinguished names, not host names. As a set it drops repeats, so it is
    // smaller than entries when an entry came back twice.
    struct Read {
        std::size_t entries = 0;
        std::size_t pages = 0;
        std::size_t largestPage = 0;
        std::set<std::string> dns;
        std::size_t withoutName = 0;
        std::size_t withLastLogon = 0;
    };

    // Every page of one search for name and lastLogonTimestamp.
    Result<Read> ReadAll(IDirectoryConnection& connection, const std::string& base, const std::string& filter) {
        // The order of the attributes fixes the order of the values: values[0] is name and
        // values[1] is lastLogonTimestamp.
        DirectorySearch search{base, filter, {"name", "lastLogonTimestamp"}};
        // Set once before the loop, so the 120 seconds cover all pages together and not each one.
        search.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        Read read;
        std::string cookie;
        // An empty cookie both starts the search and marks its end, so it can only be tested after
        // a page has been read.
        do {
            auto page = connection.Search(search, cookie);
            if (!page) return page.error();
            ++read.pages;
            read.largestPage = std::max(read.largestPage, page.value().entries.size());
            for (const DirectoryEntry& e : page.value().entries) {
                ++read.entries;
                read.dns.insert(e.dn);
                // An attribute the entry lacks must still take its place as an empty value. A
                // shorter list would shift the positions, so such an entry is reported and skipped
                // before values[1] is touched.
                EXPECT_EQ(e.values.size(), 2u) << e.dn;
                if (e.values.size() != 2) continue;
                if (!e.values[0] || e.values[0]->empty()) ++read.withoutName;
                if (e.values[1]) ++read.withLastLogon;
            }
            cookie = page.value().cookie;
        } while (!cookie.empty() && read.pages < 100);
        // Also reached when 100 pages were read and the cookie is still set, which keeps an
        // endless cookie from hanging the test. The tally is then partial and carries no error.
        return read;
    }

private:
    std::unique_ptr<Env> env_;
};
TYPED_TEST_SUITE_P(DirectoryContract);

TYPED_TEST_P(DirectoryContract, TheRootDseNamesTheNamingContext) {
    auto connection = this->Bound();
    ASSERT_NE(connection, nullptr);
    auto nc = connection->DefaultNamingContext();
    ASSERT_TRUE(nc.ok()) << nc.error().description;
    EXPECT_EQ(nc.value(), this->env().NamingContext());
}

// With 1,200 computers and a limit of 1,000 a page, the search takes two pages, 1,000 and 200. The
// fixture must exceed one page, or the cookie is never put to use.
TYPED_TEST_P(DirectoryContract, EveryPageIsReadAndNoneHoldsMoreThanAThousand) {
    auto connection = this->Bound();
    ASSERT_NE(connection, nullptr);
    auto read = this->ReadAll(*connection, this->env().NamingContext(), "(objectCategory=computer)");
    ASSERT_TRUE(read.ok()) << read.error().description;
    EXPECT_EQ(read.value().entries, this->env().Computers());
    // The total alone could hide one entry missed and another read twice; the distinct names tell
    // these apart.
    EXPECT_EQ(read.value().dns.size(), read.value().entries) << "an entry read twice";
    EXPECT_GE(read.value().pages, 2u);
    EXPECT_LE(read.value().largestPage, kDirectoryPageSize);
    EXPECT_EQ(read.value().withoutName, 0u);
    EXPECT_GT(read.value().withLastLogon, 0u);
    EXPECT_LT(read.value().withLastLogon, read.value().entries) << "some have no lastLogonTimestamp";
}

TYPED_TEST_P(DirectoryContract, BaseAndFilterChooseTheComputers) {
    auto connection = this->Bound();
    ASSERT_NE(connection, nullptr);
    const std::string nc = this->env().NamingContext();
    // The first filter tests bit 2 of userAccountControl, the disabled flag, with the bitwise AND
    // rule: 4098 (4096 + 2) is left out, 4096 is kept. The third needs a prefix match that ignores
    // case, since the fixture writes "Windows Server 2022". The fourth also accepts computers
    // without an operatingSystem, yet expects just the servers, so every other computer in the
    // fixture must have one.
    const struct {
        std::string base;
        std::string filter;
        std::size_t expected;
    } cases[] = {
        {nc, "(&(objectCategory=computer)(!(userAccountControl:1.2.840.113556.1.4.803:=2)))",
         this->env().EnabledComputers()},
        {"OU=Servers," + nc, "(objectCategory=computer)", this->env().Servers()},
        {nc, "(&(objectCategory=computer)(operatingSystem=windows server*))", this->env().Servers()},
        {nc, "(&(objectCategory=computer)(|(operatingSystem=Windows Server 2022)(!(operatingSystem=*))))",
         this->env().Servers()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base + " " + c.filter);
        auto read = this->ReadAll(*connection, c.base, c.filter);
        ASSERT_TRUE(read.ok()) << read.error().description;
        EXPECT_EQ(read.value().entries, c.expected);
    }
}

TYPED_TEST_P(DirectoryContract, AnAttributeTheEntryLacksIsNoValue) {
    auto connection = this->Bound();
    ASSERT_NE(connection, nullptr);
    // The search still asks for lastLogonTimestamp, so each entry must bring two values with the
    // second one empty.
    auto read = this->ReadAll(*connection, this->env().NamingContext(),
                              "(&(objectCategory=computer)(!(lastLogonTimestamp=*)))");
    ASSERT_TRUE(read.ok()) << read.error().description;
    // Without at least one entry the two zero counts below would hold for an empty result.
    EXPECT_GT(read.value().entries, 0u);
    EXPECT_EQ(read.value().withLastLogon, 0u);
    EXPECT_EQ(read.value().withoutName, 0u);
}

TYPED_TEST_P(DirectoryContract, FailuresCarryTheirLdapNumbers) {
    DirectoryAccount wrong = this->env().Account();
    // A named string stays alive through Connect, whether the account copies the password or only
    // views it.
    const std::string wrongPassword = std::string(wrong.password) + "-wrong";
    wrong.password = wrongPassword;
    auto refused = this->env().Directory().Connect(this->env().Host(), &wrong);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().number, kLdapInvalidCredentials);
    EXPECT_EQ(refused.error().description, "Invalid Credentials");

    // The valid account leaves the unreachable address as the only reason to fail.
    const DirectoryAccount account = this->env().Account();
    auto down = this->env().Directory().Connect("127.0.0.2:1", &account);
    ASSERT_FALSE(down.ok());
    EXPECT_EQ(down.error().number, kLdapServerDown);
    EXPECT_EQ(down.error().description, "Server Down");

    // One connection serves all three searches, so a failed search must leave it able to report
    // the next one's own error.
    auto connection = this->Bound();
    ASSERT_NE(connection, nullptr);
    const std::string nc = this->env().NamingContext();
    const auto past = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    // Each case has one thing wrong: a base outside the domain, a filter without its closing
    // parenthesis, a deadline already past. The last spells out the page size only because the
    // deadline follows it in the initializer.
    const struct {
        DirectorySearch search;
        std::int32_t number;
        const char* text;
    } cases[] = {
        {{"DC=elsewhere,DC=test", "(objectCategory=computer)", {"name"}}, kLdapNoSuchObject, "No Such Object"},
        {{nc, "(objectCategory=computer", {"name"}}, kLdapFilterError, "Filter Error"},
        {{nc, "(objectCategory=computer)", {"name"}, kDirectoryPageSize, past}, kLdapTimeout, "Timeout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search.base + " " + c.search.filter);
        auto page = connection->Search(c.search, "");
        ASSERT_FALSE(page.ok());
        EXPECT_EQ(page.error().number, c.number);
        EXPECT_EQ(page.error().description, c.text);
    }
}

TYPED_TEST_P(DirectoryContract, TheDomainControllerFoundByTheDomainsNameAnswers) {
    const std::string domain = this->env().DnsDomain();
    auto found = this->env().Directory().FindDomainController(&domain);
    ASSERT_TRUE(found.ok()) << found.error().number << " " << found.error().description;
    // Checked first because the first character is looked at next.
    ASSERT_FALSE(found.value().empty());
    EXPECT_NE(found.value()[0], '\\') << "a host name, not a UNC name";
    const DirectoryAccount account = this->env().Account();
    // The name goes to Connect just as it was found, so the lookup must return a form that Connect
    // takes.
    auto connected = this->env().Directory().Connect(found.value(), &account);
    ASSERT_TRUE(connected.ok()) << found.value() << ": " << connected.error().description;
    auto nc = connected.value()->DefaultNamingContext();
    ASSERT_TRUE(nc.ok());
    // An equal naming context shows that the host found serves the fixture's domain and not merely
    // some directory.
    EXPECT_EQ(nc.value(), this->env().NamingContext());
}

// A new TYPED_TEST_P must be added to this list as well, since instantiation runs the tests
// registered here.
REGISTER_TYPED_TEST_SUITE_P(DirectoryContract, TheRootDseNamesTheNamingContext,
                            EveryPageIsReadAndNoneHoldsMoreThanAThousand, BaseAndFilterChooseTheComputers,
                            AnAttributeTheEntryLacksIsNoValue, FailuresCarryTheirLdapNumbers,
                            TheDomainControllerFoundByTheDomainsNameAnswers);

}  // namespace quorvel::contract
