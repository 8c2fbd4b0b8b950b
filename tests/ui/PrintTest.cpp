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

// ---- Keeping every character on the page ----------------------------------

// 18 points: 200 twips a character, so the title is 8400 wide. 12 points: 500
// a character; from 1000 a page 12400 wide holds 22 of them, a tab counting 8.
class PrintInPageTest : public PrintTest {
protected:
    PrintInPageTest() {
        printerWorld->scaleWidth = 12400;
        printerWorld->charWidth = {{12, 500}, {18, 200}};
    }
    // What is printed from the first report line on.
    std::vector<std::string> ReportPrints(const std::vector<std::string>& report) {
        LoadWithLocalSelected();
        SetReport(report);
        form().cmdPrint_Click();
        std::vector<std::string> all = transcript.lines();
        const auto font12 = std::find(all.begin(), all.end(), "printer fontsize 12");
        return font12 == all.end() ? all : std::vector<std::string>(font12 + 1, all.end());
    }
};

TEST_F(PrintInPageTest, TitleMovesLeftOrBreaksOnlyWhenItWouldRunOffThePage) {
    struct Case {
        double scaleWidth;
        std::vector<std::string> title;  // from the title to the font change
    };
    const Case cases[] = {
        // Ends exactly at the edge: printed as always.
        {12400,
         {"printer print 4000 1320 Information for Computer, [Local Computer]", "printer print 0 1680 ",
          "printer print 0 2040 "}},
        // Moved left so that it ends at the edge.
        {10000,
         {"printer print 1600 1320 Information for Computer, [Local Computer]", "printer print 0 1680 ",
          "printer print 0 2040 "}},
        // Wider than the page: from the left edge, in pieces of at most 15
        // characters, each broken after its last space.
        {3000,
         {"printer print 0 1320 Information ", "printer print 0 1680 for Computer, ",
          "printer print 0 2040 [Local ", "printer print 0 2400 Computer]", "printer print 0 2760 ",
          "printer print 0 3120 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scaleWidth);
        printerWorld->scaleWidth = c.scaleWidth;
        LoadWithLocalSelected();
        form().cmdPrint_Click();
        std::vector<std::string> expected = {"printer copies 1", "printer fontsize 18", "printer print 0 0 ",
                                             "printer print 0 960 "};
        expected = Then(Then(expected, c.title), {"printer fontsize 12", "printer enddoc"});
        EXPECT_THAT(transcript.lines(), ElementsAreArray(expected));
    }
}

TEST_F(PrintInPageTest, LongLinesBreakIntoPiecesThatFit) {
    struct Case {
        const char* what;
        std::string line;
        std::vector<std::string> prints;
    };
    const Case cases[] = {
        {"22 characters fit", "0123456789 ABCDEFGHIJ.", {"printer print 1000 2400 0123456789 ABCDEFGHIJ."}},
        {"after the last space of each piece",
         "Service Path: C:\\Program Files\\App\\app.exe",
         {"printer print 1000 2400 Service Path: ", "printer print 1000 2640 C:\\\\Program ",
          "printer print 1000 2880 Files\\\\App\\\\app.exe"}},
        {"no space: 22 characters a piece", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ",
         {"printer print 1000 2400 0123456789ABCDEFGHIJKL", "printer print 1000 2640 MNOPQRSTUVWXYZ"}},
        {"a space that is the piece's first character is no break",
         " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ",
         {"printer print 1000 2400  0123456789ABCDEFGHIJK", "printer print 1000 2640 LMNOPQRSTUVWXYZ"}},
        // Printed with two tabs (16 characters' width): the pieces after the
        // first start past them, at 9000, where 6 characters fit.
        {"leading tabs indent every following piece", "\tDescription: Local Fixed Disk",
         {"printer print 1000 2400 \\t\\tDescri", "printer print 9000 2640 ption:",
          "printer print 9000 2880  Local", "printer print 9000 3120  Fixed", "printer print 9000 3360  Disk"}},
        {"characters, not bytes", "Gr\u00f6\u00dfe: 1.024,00 K \u00e4\u00e4\u00e4\u00e4\u00e4\u00e4",
         {"printer print 1000 2400 Gr\u00f6\u00dfe: 1.024,00 K ",
          "printer print 1000 2640 \u00e4\u00e4\u00e4\u00e4\u00e4\u00e4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THAT(ReportPrints({c.line, "next"}),
                    ElementsAreArray(Then(c.prints, {"printer print 1000 " +
                                                         std::to_string(2400 + 240 * c.prints.size()) + " next",
                                                     "printer enddoc"})));
    }
}

TEST_F(PrintInPageTest, PageTestRunsAfterEveryPiece) {
    printerWorld->scaleHeight = 3240;  // the foot at 2640, where the first piece ends
    EXPECT_THAT(ReportPrints({"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"}),
                ElementsAre("printer print 1000 2400 0123456789ABCDEFGHIJKL", "printer newpage",
                            "printer print 0 600 ", "printer print 1000 840 MNOPQRSTUVWXYZ", "printer enddoc"));
}

// Whatever the widths, the pieces give the text back unchanged and each one
// ends inside the page, unless it is a single character.
TEST_F(PrintInPageTest, PiecesJoinedAreTheLineAndStayInsideThePage) {
    const std::vector<std::string> lines = {
        "\tPath Name: C:\\WINDOWS\\System32\\svchost.exe -k netsvcs -p -s Schedule",
        "Caption:   spaced    out   words   ", "\t\tx\ty z", "Gr\u00f6\u00dfe \u20ac\u20ac\u20ac\u20ac",
        "Description: " + std::string(60, 'w')};
    for (const double width : {1001.0, 1500.0, 3700.0, 9000.0, 20000.0}) {
        for (const double charWidth : {7.0, 100.0, 333.0}) {
            for (const std::string& line : lines) {
                SCOPED_TRACE(line + " in " + std::to_string(width) + " at " + std::to_string(charWidth));
                printerWorld->scaleWidth = width;
                printerWorld->charWidth = {{12, charWidth}};
                ReportPrints({line});
                const std::string expected = line.starts_with('\t') ? "\t" + line : line;
                const std::size_t tabs = expected.find_first_not_of('\t');
                std::string joined;
                for (const sim::SimPrintedLine& p : printer().printed()) {
                    if (p.fontSize != 12 || p.text.empty()) continue;
                    EXPECT_EQ(p.x, joined.empty() ? 1000 : 1000 + 8 * charWidth * static_cast<double>(tabs));
                    joined += p.text;
                    int characters = 0;
                    double widths = 0;
                    for (const char ch : p.text) {
                        if ((static_cast<unsigned char>(ch) & 0xC0) == 0x80) continue;
                        ++characters;
                        widths += ch == '\t' ? 8 : 1;
                    }
                    if (characters > 1) {
                        EXPECT_LE(p.x + widths * charWidth, width) << p.text;
                    }
                }
                EXPECT_EQ(joined, expected);
            }
        }
    }
}

TEST_F(PrintInPageTest, AWidthThatCannotBeReadPrintsTheTextWhole) {
    struct Case {
        SimFault fault;
        std::vector<std::string> prints;  // the title line, then the report
    };
    const std::vector<std::string> titleWhole = {"printer print 4000 1320 Information for Computer, [Local Computer]"};
    const std::vector<std::string> lineWhole = {"printer print 1000 2400 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"};
    const Case cases[] = {
        {{"ScaleWidth", "Printer", 1, 5, "x"}, titleWhole},
        {{"TextWidth", "Printer", 1, 5, "x"}, titleWhole},
        {{"ScaleWidth", "Printer", 2, 5, "x"}, lineWhole},
        {{"TextWidth", "Printer", 2, 5, "x"}, lineWhole},
        // Halfway through finding where the line breaks.
        {{"TextWidth", "Printer", 3, 5, "x"}, lineWhole},
        {{"TextWidth", "Printer", 6, 5, "x"}, lineWhole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault.op + " " + std::to_string(c.fault.at));
        faultList = {c.fault};
        // The title fits only when it is moved, the line only in pieces.
        printerWorld->scaleWidth = c.fault.at == 1 ? 10000 : 12400;
        LoadWithLocalSelected();
        SetReport({"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"});
        form().cmdPrint_Click();
        EXPECT_THAT(Lines(c.fault.at == 1 ? "printer print 4000" : "printer print 1000"), ElementsAreArray(c.prints));
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(transcript.lines().back(), "printer enddoc");
    }
}

}  // namespace
}  // namespace quorvel::test
