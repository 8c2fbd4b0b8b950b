/*
 * Runs the window's Execute handler on substitute platforms and checks the report list, the
 * message boxes and the recorded order of platform calls. A test changes the worlds or the fault
 * list first, then calls Load(), selects an entry and calls the handler; changes must come before
 * Load(), which builds the substitutes and the window. Entry 0 of the computer list is the local
 * computer, and entry 1 is FILES unless a test replaces the servers. Loading and selecting also
 * write to the transcript, so tests that check it clear it just before Execute.
 */
#include "tests/ui/FormFixture.h"

namespace quorvel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// In the form Messages() gives: the buttons value, the title, a bar, then the prompt.
constexpr const char* kSelectFirst =
    "0 Quorvel|You must select a computer from the list before clicking [Execute]";

class ExecuteTest : public FormTest {
protected:
    // The full report of a computer whose inventory is empty: 2 workstation lines and 28 rows, 30
    // in all.
    std::vector<std::string> WithWorkstationLines(const std::string& comment) {
        std::vector<std::string> lines = {"Platform ID: NT Platform", "Workstation Comments: " + comment};
        for (const std::string& l : EmptyInventory()) lines.push_back(l);
        return lines;
    }
};

TEST_F(ExecuteTest, LocalEntryQueriesTheLocalNameAndListsPlatformCommentAndInventory) {
    Load();
    Select(0);
    transcript.clear();
    form().cmdExecute_Click();
    EXPECT_THAT(Report(), ElementsAreArray(WithWorkstationLines("Admin")));
    // Both collaborators get the local computer's name, never the entry's text.
    EXPECT_THAT(Lines("wkstagetinfo"), ElementsAre("wkstagetinfo ADMIN01 102"));
    // The eight backslashes in this literal are four in the recorded line.
    EXPECT_THAT(Lines("connect"), ElementsAre("connect winMgmts:\\\\\\\\ADMIN01"));
    EXPECT_THAT(Lines("pointer"), ElementsAre("pointer 11", "pointer 0"));
    // The old report goes before anything is queried, and the pointer is put back after everything
    // else.
    EXPECT_EQ(transcript.lines().front(), "clear lstMachineInfo");
    EXPECT_EQ(transcript.lines().back(), "pointer 0");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ExecuteTest, EveryInventoryRowBecomesLabelColonValueInRowOrder) {
    // A computer that answers: one line per table row, the fixed block first,
    // then the disk's group, whose detail labels begin with a tab.
    sim::SimComputer& files = wmi.computers["FILES"];
    files.classes["Win32_OperatingSystem"].instances = {{{"Caption", PropertyValue::Text("Windows 2000")}}};
    files.classes["Win32_LogicalDisk"].instances = {
        {{"Name", PropertyValue::Text("C:")}, {"FileSystem", PropertyValue::Text("NTFS")}}};
    Load();
    Select(1);
    form().cmdExecute_Click();
    std::vector<std::string> expected = {"Platform ID: NT Platform", "Workstation Comments: File server"};
    std::vector<std::string> inventory = EmptyInventory();
    inventory[24] = "Caption: Windows 2000";
    expected.insert(expected.end(), inventory.begin(), inventory.end());
    for (const char* l : {"Drive Letter: C:", "\tFileSystem: NTFS", ": ", ": ", ": ", ": ", ": "}) expected.push_back(l);
    EXPECT_THAT(Report(), ElementsAreArray(expected));
}

TEST_F(ExecuteTest, WithoutWorkstationInformationTheReportStartsWithRowZero) {
    // Erased before Load(), so the window never sees a workstation record for FILES.
    net.workstation.erase("FILES");
    Load();
    Select(1);
    form().cmdExecute_Click();
    EXPECT_THAT(Report(), ElementsAreArray(EmptyInventory()));
}

TEST_F(ExecuteTest, EmptyCommentGivesABareCommentLine) {
    // Row 1 of the fixture's servers is FILES, the entry selected below. The line keeps its label
    // and the space after the colon.
    net.servers[1].comment = "";
    Load();
    Select(1);
    form().cmdExecute_Click();
    EXPECT_THAT(Report(), ElementsAreArray(WithWorkstationLines("")));
}

// Nothing usable selected: the message, an empty report, no query, the pointer untouched.
TEST_F(ExecuteTest, RefusesWithoutAComputerName) {
    struct Case {
        const char* what;
        std::optional<std::string> localName;
        std::string serverName;  // list entry 1
        int select;
    };
    // A select of -1 means that no entry is clicked at all. The name of spaces is refused although
    // it is not empty.
    const Case cases[] = {
        {"nothing selected", "ADMIN01", "FILES", -1},
        {"local entry without a local name", std::nullopt, "FILES", 0},
        {"an entry of spaces", "ADMIN01", "   ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        net.localComputerName = c.localName;
        net.servers = {Server(c.serverName, "x")};
        // A new window and view for each case, so the single message expected below cannot come
        // from the case before.
        Load();
        if (c.select >= 0) Select(c.select);
        // The old line makes the empty report prove that Execute cleared the list. SetReport also
        // clears the transcript, so the pointer changes made by selecting are not counted.
        SetReport({"old line"});
        form().cmdExecute_Click();
        EXPECT_THAT(Messages(), ElementsAre(kSelectFirst));
        EXPECT_TRUE(Report().empty());
        EXPECT_TRUE(Lines("wkstagetinfo").empty());
        EXPECT_TRUE(Lines("connect").empty());
        EXPECT_TRUE(Lines("pointer").empty());
    }
}

// Spaces count only when deciding whether there is a name at all; the name itself goes on
// untrimmed. In the workstation line the two spaces before FILES are the separator and the name's
// own, and the three after it are the name's two and the separator.
TEST_F(ExecuteTest, NameIsPassedOnWithItsSpaces) {
    net.servers = {Server(" FILES  ", "spaced")};
    Load();
    Select(1);
    transcript.clear();
    form().cmdExecute_Click();
    EXPECT_THAT(Lines("wkstagetinfo"), ElementsAre("wkstagetinfo  FILES   102"));
    EXPECT_THAT(Lines("connect"), ElementsAre("connect winMgmts:\\\\\\\\ FILES  "));
}

TEST_F(ExecuteTest, DoubleClickIsExecute) {
    Load();
    Select(1);
    transcript.clear();
    form().cmdExecute_Click();
    // Kept as copies, because the second run starts from a cleared transcript and replaces the
    // report.
    const std::vector<std::string> byButton = transcript.lines();
    const std::vector<std::string> reportByButton = Report();
    transcript.clear();
    form().lstComputers_DblClick();
    EXPECT_EQ(transcript.lines(), byButton);
    EXPECT_EQ(Report(), reportByButton);
}

// The first run leaves 30 lines and the second only 28, so leftovers would show.
TEST_F(ExecuteTest, EachRunReplacesTheLinesOfTheLastOne) {
    net.workstation.erase("FILES");
    Load();
    Select(0);
    form().cmdExecute_Click();
    Select(1);
    form().cmdExecute_Click();
    EXPECT_THAT(Report(), ElementsAreArray(EmptyInventory()));
}

// One handler for the whole run: the first failing step ends it with the
// box, then the default pointer; lines added before stay.
TEST_F(ExecuteTest, AFailingStepAbandonsTheRunWithOneBox) {
    struct Case {
        // Operation, control, which call of it fails, error number and text. Calls are counted
        // from Load(), so those made while loading and selecting count too.
        SimFault fault;
        std::string box;
        // The box starts with the computer's name only once Execute has read it; the first three
        // cases fail before that.
        std::size_t linesLeft;
        std::vector<std::string> pointers;
    };
    // A failing AddItem adds nothing: failing at call 2 leaves 1 line, at call 30 it leaves 29. A
    // failing pointer change is still recorded, so when the closing "pointer 0" fails, the
    // handler's own reset makes a second one.
    const Case cases[] = {
        {{"Clear", "lstMachineInfo", 1, 5, "Invalid procedure call"},
         "\r\nError Number: 5\r\nError: Invalid procedure call", 0, {"pointer 0"}},
        {{"ListIndex", "lstComputers", 3, 380, "Invalid property value"},  // load, click, Execute
         "\r\nError Number: 380\r\nError: Invalid property value", 0, {"pointer 0"}},
        {{"List", "lstComputers", 1, 381, "Invalid property array index"},
         "\r\nError Number: 381\r\nError: Invalid property array index", 0, {"pointer 0"}},
        {{"AddItem", "lstMachineInfo", 2, 7, "Out of memory"},
         "FILES\r\nError Number: 7\r\nError: Out of memory", 1, {"pointer 0"}},
        {{"MousePointer", "Screen", 3, -2147217406, "Not found"},  // click: 11, 0; Execute: 11
         "FILES\r\nError Number: -2147217406\r\nError: Not found", 2, {"pointer 11", "pointer 0"}},
        {{"AddItem", "lstMachineInfo", 30, 7, "Out of memory"},
         "FILES\r\nError Number: 7\r\nError: Out of memory", 29, {"pointer 11", "pointer 0"}},
        {{"MousePointer", "Screen", 4, 28, "Out of stack space"},  // the final pointer 0
         "FILES\r\nError Number: 28\r\nError: Out of stack space", 30, {"pointer 11", "pointer 0", "pointer 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault.op + " " + std::to_string(c.fault.at));
        // Set before Load(), which builds a new plan from it and so starts the counts again for
        // each case.
        faultList = {c.fault};
        Load();
        Select(1);
        transcript.clear();
        form().cmdExecute_Click();
        EXPECT_THAT(Messages(), ElementsAre("0 Quorvel|" + c.box));
        EXPECT_EQ(Report().size(), c.linesLeft);
        EXPECT_THAT(Lines("pointer"), ElementsAreArray(c.pointers));
        EXPECT_EQ(transcript.lines().back(), "pointer 0");
    }
}

}  // namespace
}  // namespace quorvel::test
