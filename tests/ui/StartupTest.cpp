#include <algorithm>

#include "tests/ui/FormFixture.h"

namespace quorvel::test {
namespace {

using ::testing::ElementsAre;

class StartupTest : public FormTest {
protected:
    // The comment Execute reports for list entry k.
    std::string CommentOf(int k) {
        Select(k);
        form().cmdExecute_Click();
        const std::vector<std::string> report = Report();
        for (const std::string& l : report) {
            if (l.starts_with("Workstation Comments: ")) return l.substr(22);
        }
        ADD_FAILURE() << "no comment line for entry " << k;
        return {};
    }
};

TEST_F(StartupTest, ShowsDomainAndListsOtherComputersAfterTheLocalOne) {
    Load();
    EXPECT_EQ(view().logonDomain().caption(), "CORP");
    EXPECT_THAT(view().computers().items(), ElementsAre("[Local Computer]", "FILES"));
    EXPECT_EQ(view().computers().selected(), -1);
    EXPECT_TRUE(Report().empty());
    // Start-up asks for the local computer by the name it was given.
    EXPECT_THAT(transcript.lines(),
                ElementsAre("getcomputername", "wkstagetinfo ADMIN01 102", "caption lblLogonDomain CORP",
                            "serverenum 101 4096", "clear lstComputers", "add lstComputers [Local Computer]",
                            "add lstComputers FILES", "listindex lstComputers -1"));
    EXPECT_EQ(CommentOf(0), "Admin");
    EXPECT_EQ(CommentOf(1), "File server");
}

// Rows that name the local computer once upper-cased and trimmed are not
// listed; the last of them gives entry 0 its comment; every other entry keeps
// its own comment wherever the local rows stand.
TEST_F(StartupTest, LocalRowsMatchUpperCasedAndTrimmedAndCommentsStayAligned) {
    net.servers = {Server("alpha", "first"), Server(" admin01 ", "lower"), Server("Beta ", "second"),
                   Server("ADMIN01", "upper"), Server("gamma", "")};
    for (const char* n : {"alpha", "Beta ", "gamma"}) net.workstation[n] = Workstation("CORP");
    Load();
    EXPECT_THAT(view().computers().items(), ElementsAre("[Local Computer]", "alpha", "Beta ", "gamma"));
    EXPECT_EQ(CommentOf(0), "upper");
    EXPECT_EQ(CommentOf(1), "first");
    EXPECT_EQ(CommentOf(2), "second");
    EXPECT_EQ(CommentOf(3), "");
}

TEST_F(StartupTest, LocalNameIsComparedAsStoredNotUpperCased) {
    net.localComputerName = "admin01";
    net.workstation["admin01"] = Workstation("CORP");
    Load();
    // "ADMIN01" upper-cased is not "admin01": the local computer is listed under its name too.
    EXPECT_THAT(view().computers().items(), ElementsAre("[Local Computer]", "ADMIN01", "FILES"));
}

TEST_F(StartupTest, FailedQueriesLeaveAnEmptyDomainAndTheLocalEntryAlone) {
    net.workstation.clear();
    net.serversStatus = 6118;
    net.servers.clear();
    Load();
    EXPECT_EQ(view().logonDomain().caption(), "");
    EXPECT_THAT(Lines("caption"), ElementsAre("caption lblLogonDomain "));
    EXPECT_THAT(view().computers().items(), ElementsAre("[Local Computer]"));
}

// Without a local name the workstation query goes to the empty name (the
// local computer); only a blank server name then counts as local.
TEST_F(StartupTest, EmptyLocalNameStillFindsTheDomain) {
    net.localComputerName = std::nullopt;
    net.servers = {Server("ADMIN01", "Admin"), Server("  ", "blank")};
    Load();
    EXPECT_THAT(Lines("wkstagetinfo"), ElementsAre("wkstagetinfo  102"));
    EXPECT_EQ(view().logonDomain().caption(), "CORP");
    EXPECT_THAT(view().computers().items(), ElementsAre("[Local Computer]", "ADMIN01"));
    Select(0);
    form().cmdExecute_Click();
    EXPECT_THAT(Messages(),
                ElementsAre("0 Quorvel|You must select a computer from the list before clicking [Execute]"));
}

TEST_F(StartupTest, FailingToolkitStepsAreSkipped) {
    faultList = {{"Caption", "lblLogonDomain", 1, 5, "Invalid"},
                 {"Clear", "lstComputers", 1, 5, "Invalid"},
                 {"ListIndex", "lstComputers", 1, 5, "Invalid"}};
    net.servers = {Server("ONE", "c1"), Server("TWO", "c2"), Server("THREE", "c3")};
    for (const char* n : {"ONE", "TWO", "THREE"}) net.workstation[n] = Workstation("CORP");
    // The second entry cannot be added: it takes its comment with it.
    faultList.push_back({"AddItem", "lstComputers", 3, 7, "Out of memory"});
    Load();
    EXPECT_THAT(view().computers().items(), ElementsAre("[Local Computer]", "ONE", "THREE"));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(CommentOf(1), "c1");
    EXPECT_EQ(CommentOf(2), "c3");
}

TEST_F(StartupTest, ClickInTheListSetsTheBusyPointerAndClearsItOnlyWithASelection) {
    Load();
    transcript.clear();
    form().lstComputers_Click();  // nothing selected
    EXPECT_THAT(transcript.lines(), ElementsAre("pointer 11"));
    EXPECT_EQ(view().mousePointer(), 11);
    transcript.clear();
    Select(1);
    EXPECT_THAT(transcript.lines(), ElementsAre("pointer 11", "pointer 0"));
    EXPECT_EQ(view().mousePointer(), 0);
}

TEST_F(StartupTest, ExitUnloadsTheWindow) {
    Load();
    form().cmdExit_Click();
    EXPECT_TRUE(view().unloaded());
    EXPECT_EQ(transcript.lines().back(), "unload");
}

}  // namespace
}  // namespace quorvel::test
