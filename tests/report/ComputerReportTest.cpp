// The one way a computer's report is made and listed: order of calls and
// lines, the comment asked for only when needed, the first failure abandoning
// the run, the outcome handed through; the by-name comment rule; the
// problems text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/sim/SimNetApi.h"
#include "platform/sim/SimWmi.h"
#include "platform/sim/Transcript.h"
#include "report/ComputerReport.h"

namespace quorvel {
namespace {

// Sink, comment source and platform all write into one log, so the test
// sees the order in which they were reached.
class ReportRun : public ::testing::Test {
protected:
    // FILES has workstation information and a single WMI class with one share, which has a Name
    // but no Path. The other classes are left out on purpose; the inventory counts them as failed,
    // as the outcome test below relies on.
    ReportRun() {
        net.workstation["FILES"] = sim::SimWorkstation{};
        wmi.computers["FILES"].classes["Win32_Share"].instances = {{{"Name", PropertyValue::Text("C$")}}};
    }

    // Lists the report as the window does: the workstation lines before the
    // inventory, then the table's.
    Status Run(const std::string& computer, WmiOutcome* outcome = nullptr) {
        // The simulators are built anew for each run but work on the fixture's worlds and log.
        // What a test changes in net or wmi before Run takes effect, and a second Run appends to
        // the same log.
        sim::SimNetApi netApi(net, &log);
        sim::SimWmi wmiApi(wmi, &log);
        clsAPI api(netApi);
        const report::LineSink add = [this](const std::string& line) -> Status {
            log.Line("add " + line);
            // The line is logged before it may be refused, so a refused line still counts in the
            // log. The count starts at 1 and runs through workstation and table lines alike, which
            // is why 0 in failAtAdd matches no line.
            if (++adds == failAtAdd) return Error{5, "add refused", "Test"};
            return {};
        };
        // The first callback supplies the comment; the second is the hook that runs on the
        // unfinished report before the connect. An error the hook returns, including one from
        // listing the workstation lines, becomes the result of MakeComputerReport.
        const Result<report::ComputerReport> made = report::MakeComputerReport(
            api, wmiApi, LocaleSettings{}, computer,
            [this] {
                log.Line("comment");
                return std::string("File server");
            },
            [&](const report::ComputerReport& soFar) -> Status {
                if (Status s = report::WorkstationLines(soFar, add); !s) return s;
                log.Line("before");
                // Fails after "before" is logged, so the log proves that the hook was reached.
                if (failBefore) return Error{6, "pointer refused", "Test"};
                return {};
            });
        // Stands ahead of the early return so that abandoned runs, too, are checked for network
        // buffers left unfreed.
        EXPECT_EQ(netApi.buffersOutstanding(), 0u);
        if (!made) return made.error();
        // Copied before the table is listed, so the caller has the outcome even if a later line is
        // refused.
        if (outcome != nullptr) *outcome = made.value().wmi;
        // The table is listed only once it is complete. In the log all class queries therefore
        // precede the first inventory line.
        return report::TableLines(made.value(), add);
    }

    std::vector<std::string> Log() const { return log.lines(); }

    // Appends to head what a full inventory of FILES logs: 7 queries, then 30 added lines. The
    // first 28 are empty rows, the same number a computer that timed out lists; the share's two
    // rows follow.
    static std::vector<std::string> Inventory(std::vector<std::string> head) {
        std::vector<std::string> lines = std::move(head);
        for (const char* c : {"Win32_OperatingSystem", "Win32_ComputerSystem", "Win32_LogicalDisk", "Win32_Printer",
                              "Win32_Share", "Win32_Service", "Win32_NetworkAdapterConfiguration"}) {
            lines.push_back(std::string("instancesof ") + c + " 16");
        }
        for (int i = 0; i < 28; ++i) lines.push_back("add : ");
        lines.push_back("add Share Name: C$");
        lines.push_back("add : ");  // the share has no Path
        return lines;
    }

    sim::SimNetWorld net;
    sim::SimWmiWorld wmi;
    sim::Transcript log;
    // Run does not reset this; a test that runs several cases has to.
    int adds = 0;
    int failAtAdd = 0;  // 0: no add fails
    bool failBefore = false;
};

// Pins down the sequence: the comment is fetched after the workstation query and before any line
// is added, and both workstation lines are listed before the connect, which may take long. Escape
// writes the moniker's backslashes the way the log does.
TEST_F(ReportRun, WorkstationLinesCommentPointerHookThenTheInventory) {
    ASSERT_TRUE(Run("FILES"));
    EXPECT_EQ(Log(), Inventory({"wkstagetinfo FILES 102", "comment", "add Platform ID: NT Platform",
                                "add Workstation Comments: File server", "before",
                                "connect " + sim::Transcript::Escape("winMgmts:\\\\FILES")}));
}

// With no workstation entry the query is still made, but its two lines and the comment drop out.
// The hook and the whole inventory go on as usual, so this is not a failure of the run.
TEST_F(ReportRun, WithoutWorkstationInformationTheCommentIsNeverAskedFor) {
    net.workstation.clear();
    ASSERT_TRUE(Run("FILES"));
    EXPECT_EQ(Log(), Inventory({"wkstagetinfo FILES 102", "before",
                                "connect " + sim::Transcript::Escape("winMgmts:\\\\FILES")}));
}

TEST_F(ReportRun, TheFirstFailureAbandonsTheRunAndIsItsResult) {
    struct Case {
        int failAtAdd;
        bool failBefore;
        std::int32_t number;
        std::size_t logLines;  // how far the run got
    };
    const std::size_t full = Inventory({"", "", "", "", "", ""}).size();
    const Case cases[] = {
        {1, false, 5, 3},          // Platform ID
        {2, false, 5, 4},          // Workstation Comments
        {0, true, 6, 5},           // the hook: no connect
        {3, false, 5, full - 29},  // the first inventory line
        {32, false, 5, full},      // the last one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failAtAdd);
        // The cases share one fixture, so log and counter start afresh for each; otherwise the
        // lengths and failAtAdd would refer to all the runs so far.
        log = sim::Transcript();
        adds = 0;
        failAtAdd = c.failAtAdd;
        failBefore = c.failBefore;
        const Status s = Run("FILES");
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().number, c.number);
        EXPECT_EQ(Log().size(), c.logLines);
    }
}

// Classes that fail do not fail the run: Run succeeds although six of the seven gave nothing, and
// the outcome names them in query order. Only Win32_Share is missing from that list.
TEST_F(ReportRun, TheOutcomeIsHandedThrough) {
    wmi.computers["FILES"].classes["Win32_Printer"].queryError = true;
    WmiOutcome outcome;
    ASSERT_TRUE(Run("FILES", &outcome));
    EXPECT_TRUE(outcome.connected);
    EXPECT_EQ(outcome.FailedClasses(), (std::vector<std::string>{"Win32_OperatingSystem", "Win32_ComputerSystem",
                                                               "Win32_LogicalDisk", "Win32_Printer", "Win32_Service",
                                                               "Win32_NetworkAdapterConfiguration"}));
    EXPECT_EQ(outcome.appendedBlocks[2], 1);

    // An unknown computer is not an error of the run either; connected is what tells the caller.
    ASSERT_TRUE(Run("NOSUCH", &outcome));
    EXPECT_FALSE(outcome.connected);
}

// Two rules apply. If the computer equals the local name, rows are compared trimmed and in upper
// case: "vm " and " VM" both match VM, and the later row wins. Any other name must match a row
// exactly, so OTHER and other keep separate comments. No match, or no table, gives an empty
// comment.
TEST(CommentByName, LocalComputerByItsTrimmedUpperCasedNameOthersExactly) {
    ServerTable servers(4);
    const char* rows[][2] = {{"vm ", "earlier"}, {"OTHER", "the other one"}, {"other", "lower case"}, {" VM", "later"}};
    for (std::int32_t r = 0; r < 4; ++r) {
        servers.Store(r, ServerTable::kName, rows[r][0]);
        servers.Store(r, ServerTable::kComment, rows[r][1]);
    }
    struct Case {
        std::optional<ServerTable> servers;
        std::string computer;
        std::string localName;
        std::string comment;
    };
    const Case cases[] = {
        {servers, "VM", "VM", "later"},  // the last match wins
        {servers, "OTHER", "VM", "the other one"},
        {servers, "other", "VM", "lower case"},
        {servers, "vm ", "VM", "earlier"},  // not the local name: exact names only
        {servers, "NOSUCH", "VM", ""},
        {servers, "VM", "", ""},  // no local name: VM is just another name, listed nowhere exactly
        {std::nullopt, "VM", "VM", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.computer + "/" + c.localName);
        EXPECT_EQ(report::CommentByName(c.servers, c.computer, c.localName), c.comment);
    }
}

TEST(Problems, WhyAComputerIsNotOk) {
    // This variable does not hide the namespace of the same name, because a name before :: is
    // looked up among namespaces and types only.
    const auto report = [](const std::string& computer, bool connected, std::optional<WmiFailure> connect,
                           std::vector<WmiClassFailure> failures) {
        report::ComputerReport r;
        r.computer = computer;
        r.wmi.connected = connected;
        r.wmi.connectFailure = std::move(connect);
        r.wmi.failures = std::move(failures);
        // Computed last, since it depends on the wmi fields set above. The cases thus check
        // StatusOf together with ProblemsOf.
        r.status = report::StatusOf(r.wmi);
        return r;
    };
    struct Case {
        const char* what;
        report::ComputerReport report;
        report::ComputerStatus status;
        std::string problems;
    };
    // A code is written as 0x and eight hex digits, followed by the text without its trailing line
    // break; an empty text leaves no space behind. Several classes are joined by "; ". No
    // connection and no connect failure means that the name itself was unusable. The last case
    // takes its status from TimedOutReport, not from the lambda.
    const Case cases[] = {
        {"ok", report("A", true, std::nullopt, {}), report::ComputerStatus::Ok, ""},
        {"connect with the platform's text",
         report("A", false, WmiFailure{0x800706BA, "The RPC server is unavailable.\r\n"}, {}),
         report::ComputerStatus::Unreachable, "connect: 0x800706BA The RPC server is unavailable."},
        {"connect without a text", report("A", false, WmiFailure{0x80070035, ""}, {}),
         report::ComputerStatus::Unreachable, "connect: 0x80070035"},
        {"not a computer name", report("A\\B", false, std::nullopt, {}), report::ComputerStatus::Unreachable,
         "not a computer name"},
        {"classes in the collector's order",
         report("A", true, std::nullopt,
                {{"Win32_Share", WmiFailure{0x80041003, "Access denied"}},
                 {"Win32_Service", WmiFailure{0x80041001, "Generic failure"}}}),
         report::ComputerStatus::Partial,
         "Win32_Share: 0x80041003 Access denied; Win32_Service: 0x80041001 Generic failure"},
        {"timed out", report::TimedOutReport("A", std::nullopt, "Win32_Service"), report::ComputerStatus::TimedOut,
         "waiting for Win32_Service"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.report.status, c.status);
        EXPECT_EQ(report::ProblemsOf(c.report), c.problems);
    }
}

// The computer was still waiting for its connect, so there is no inventory to show. The two
// workstation texts already read are kept, and the table still fills its 28 rows with blanks.
TEST(Problems, AComputerThatTimedOutListsWhatItReadAndTheEmptyRows) {
    const report::ComputerReport r =
        report::TimedOutReport("OLDBOX", report::WorkstationTexts{"NT Platform", "Old box"}, "connect");
    std::vector<std::string> expected = {"Platform ID: NT Platform", "Workstation Comments: Old box"};
    expected.insert(expected.end(), 28, ": ");
    EXPECT_EQ(report::LinesOf(r), expected);
}

}  // namespace
}  // namespace quorvel
