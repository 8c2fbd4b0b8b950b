#include "tests/ui/FormFixture.h"

namespace quorvel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// With line heights of 360 twips at 18 points and 240 at 12, the title block
// ends at 2400, where the first report line starts.
const std::vector<std::string> kTitleBlock = {
    "printer copies 1",
    "printer fontsize 18",
    "printer print 0 0 ",
    "printer print 0 960 ",
    "printer print 4000 1320 Information for Computer, [Local Computer]",
    "printer print 0 1680 ",
    "printer print 0 2040 ",
    "printer fontsize 12",
};

std::vector<std::string> Then(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

class PrintTest : public FormTest {
protected:
    void LoadWithLocalSelected() {
        Load();
        Select(0);
        transcript.clear();
    }
};

TEST_F(PrintTest, TitleBlockThenIndentedLinesInOneDocument) {
    LoadWithLocalSelected();
    SetReport({"Platform ID: NT Platform", "Workstation Comments: Admin"});
    form().cmdPrint_Click();
    EXPECT_THAT(transcript.lines(),
                ElementsAreArray(Then(kTitleBlock, {"printer print 1000 2400 Platform ID: NT Platform",
                                                    "printer print 1000 2640 Workstation Comments: Admin",
                                                    "printer enddoc"})));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(printer().documentsEnded(), 1);
    EXPECT_EQ(printer().copies(), 1);
}

TEST_F(PrintTest, EmptyReportPrintsTheTitleBlockAlone) {
    LoadWithLocalSelected();
    form().cmdPrint_Click();
    EXPECT_THAT(transcript.lines(), ElementsAreArray(Then(kTitleBlock, {"printer enddoc"})));
}

TEST_F(PrintTest, TitleNamesTheEntrySelectedNowAsListed) {
    net.servers.push_back(Server(" spaced ", ""));
    Load();
    form().cmdPrint_Click();
    Select(2);
    form().cmdPrint_Click();
    EXPECT_THAT(Lines("printer print 4000"),
                ElementsAre("printer print 4000 1320 Information for Computer, ",
                            "printer print 4000 1320 Information for Computer,  spaced "));
}

TEST_F(PrintTest, LeadingTabGetsOneMoreTab) {
    LoadWithLocalSelected();
    SetReport({"\tSize: 10", "\t\tDeep", "Plain\t", ""});
    form().cmdPrint_Click();
    EXPECT_THAT(Lines("printer print 1000"),
                ElementsAre("printer print 1000 2400 \\t\\tSize: 10", "printer print 1000 2640 \\t\\t\\tDeep",
                            "printer print 1000 2880 Plain\\t", "printer print 1000 3120 "));
}

// The page test after every line: CurrentY >= ScaleHeight - 600 in single
// precision. The first line ends at 2640.
TEST_F(PrintTest, PageBreakWhenTheLineEndsAtTheFoot) {
    struct Case {
        double scaleHeight;
        std::vector<std::string> lines;
    };
    const std::vector<std::string> breakAfterFirst = {
        "printer print 1000 2400 one", "printer newpage", "printer print 0 600 ",
        "printer print 1000 840 two", "printer enddoc"};
    const Case cases[] = {
        // Exactly at the foot.
        {3240, breakAfterFirst},
        // Below the foot in double precision, at it in single precision.
        {3240.00001, breakAfterFirst},
        // One twip short: the break comes after the last line, still before EndDoc.
        {3241,
         {"printer print 1000 2400 one", "printer print 1000 2640 two", "printer newpage",
          "printer print 0 600 ", "printer enddoc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scaleHeight);
        printerWorld->scaleHeight = c.scaleHeight;
        LoadWithLocalSelected();
        SetReport({"one", "two"});
        form().cmdPrint_Click();
        const std::vector<std::string>& all = transcript.lines();
        EXPECT_THAT(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(kTitleBlock.size()), all.end()),
                    ElementsAreArray(c.lines));
    }
}

TEST_F(PrintTest, NoDefaultPrinterShowsTheMessageAndPrintsNothing) {
    const std::vector<SimFault> noFault;
    const std::vector<SimFault> unreadableDriver = {{"DriverName", "Printer", 1, 482, "Printer error"}};
    struct Case {
        const char* what;
        std::optional<sim::SimPrinterWorld> printer;
        std::vector<SimFault> faults;
    };
    sim::SimPrinterWorld noDriver;
    const Case cases[] = {{"no printer", std::nullopt, noFault},
                          {"empty driver name", noDriver, noFault},
                          {"driver name unreadable", printerWorld, unreadableDriver}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        printerWorld = c.printer;
        faultList = c.faults;
        LoadWithLocalSelected();
        SetReport({"line"});
        form().cmdPrint_Click();
        EXPECT_THAT(Messages(), ElementsAre("0 Quorvel|No default printer available"));
        EXPECT_TRUE(Lines("printer").empty());
    }
}

TEST_F(PrintTest, JobThatCannotStartShowsTheErrorAndStops) {
    printerWorld->startError = Error{482, "Printer offline", "Quorvel"};
    LoadWithLocalSelected();
    SetReport({"line"});
    form().cmdPrint_Click();
    EXPECT_THAT(transcript.lines(), ElementsAre("printer copies 1", "printer fontsize 18", "printer print 0 0 ",
                                                "msgbox 48 Error with Print|Error: Printer offline\\r\\n"
                                                "Error Number: 482\\r\\nError Source: Quorvel"));
    // A later attempt is a new document and fails the same way.
    transcript.clear();
    form().cmdPrint_Click();
    EXPECT_EQ(Lines("msgbox").size(), 1u);
    EXPECT_EQ(printer().documentsEnded(), 0);
}

// Later failing steps are skipped without a message; a failed test counts as held.
TEST_F(PrintTest, FailingStepsAreSkippedAndTheDocumentIsStillEnded) {
    struct Case {
        SimFault fault;
        std::vector<std::string> lines;  // after the title block
    };
    const Case cases[] = {
        // The first line's move right fails: it starts at the left edge.
        {{"CurrentX", "Printer", 3, 5, "x"}, {"printer print 0 2400 one", "printer print 1000 2640 two", "printer enddoc"}},
        // The first page test cannot read the height: a new page follows line one.
        {{"ScaleHeight", "Printer", 1, 5, "x"},
         {"printer print 1000 2400 one", "printer newpage", "printer print 0 600 ", "printer print 1000 840 two",
          "printer enddoc"}},
        // A line that cannot be read prints as a tab.
        {{"List", "lstMachineInfo", 1, 5, "x"}, {"printer print 1000 2400 \\t", "printer print 1000 2640 two", "printer enddoc"}},
        // A failing line is not drawn: the position stays, so the next move right adds to it.
        {{"Print", "Printer", 6, 5, "x"}, {"printer print 1000 2400 one", "printer print 2000 2400 two", "printer enddoc"}},
        // No count: no lines.
        {{"ListCount", "lstMachineInfo", 1, 5, "x"}, {"printer enddoc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault.op);
        faultList = {c.fault};
        LoadWithLocalSelected();
        SetReport({"one", "two"});
        form().cmdPrint_Click();
        EXPECT_TRUE(Messages().empty());
        const std::vector<std::string>& all = transcript.lines();
        ASSERT_GE(all.size(), kTitleBlock.size());
        EXPECT_THAT(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(kTitleBlock.size()), all.end()),
                    ElementsAreArray(c.lines));
    }
}

TEST_F(PrintTest, FailedSettingsAndGapsStillPrintEveryLine) {
    faultList = {{"Copies", "Printer", 1, 5, "x"}, {"FontSize", "Printer", 1, 5, "x"},
                 {"CurrentY", "Printer", 1, 5, "x"}, {"NewPage", "Printer", 1, 5, "x"}};
    printerWorld->scaleHeight = 0;  // every line ends a page
    LoadWithLocalSelected();
    SetReport({"one"});
    form().cmdPrint_Click();
    EXPECT_EQ(Lines("printer print 1000").size(), 1u);
    EXPECT_EQ(transcript.lines().back(), "printer enddoc");
    EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace quorvel::test
