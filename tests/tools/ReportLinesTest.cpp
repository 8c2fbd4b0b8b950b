// quorvel-report's lines on the substitute platform: the workstation lines
// and the comment lookup the window makes, the inventory lines, the directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/sim/SimNetApi.h"
#include "platform/sim/SimWmi.h"
#include "report/ComputerReport.h"
#include "tools/quorvel-report/ReportCommand.h"

namespace quorvel::report {
namespace {

using sim::SimNetWorld;
using sim::SimServerRecord;
using sim::SimWmiWorld;
using sim::SimWorkstation;

// A report row is written as label, colon, space, value, so a row that found nothing still leaves
// ": ". The block keeps all 28 rows, which is why a filled row can be checked by a fixed index.
const std::vector<std::string> kEmptyInventory(28, ": ");

// Each test edits net_ and wmi_ first and then calls Report(), which builds new substitutes over
// them on every call.
class ReportLinesTest : public ::testing::Test {
protected:
    ReportLinesTest() {
        // Must stay the same name as the "VM" that Report() hands to CommentByName, or the local
        // computer's comment would be looked up as if it were another computer's.
        net_.localComputerName = "VM";
        SimWorkstation local;
        local.langroup = "CORP";
        net_.workstation["VM"] = local;
        net_.workstation["OTHER"] = SimWorkstation{};
        net_.serversStatus = 0;
    }

    // A failed result turns into an empty list, so a failure shows up in the caller's comparison
    // instead of as a crash.
    std::vector<std::string> Report(const std::string& computer) {
        sim::SimNetApi netApi(net_);
        sim::SimWmi wmi(wmi_);
        clsAPI api(netApi);
        // As the one-computer report makes them: the browse list read for
        // the comment, then the report's lines.
        const std::optional<ServerTable> servers = api.GetServers();
        const Result<ComputerReport> made = MakeComputerReport(
            api, wmi, LocaleSettings{}, computer, [&] { return CommentByName(servers, computer, "VM"); });
        auto lines = made ? LinesOf(made.value()) : std::vector<std::string>{};
        // Checked after the report is made, so each test going through Report() also proves that
        // the buffers were given back. EXPECT, because an ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_EQ(netApi.buffersOutstanding(), 0u);
        return lines;
    }

    // The min keeps the end iterator inside a list shorter than n; the shorter result then simply
    // fails the comparison.
    static std::vector<std::string> Head(const std::vector<std::string>& lines, std::size_t n) {
        return {lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(n, lines.size()))};
    }

    SimNetWorld net_;
    SimWmiWorld wmi_;
};

// For VM, "vm " and " VM" both become "VM" once trimmed and upper-cased, and the later row gives
// "later row". OTHER is matched exactly, so the "other" row after it must not replace its comment.
TEST_F(ReportLinesTest, WorkstationLinesCarryTheCommentTheWindowWouldShow) {
    net_.servers = {
        SimServerRecord{.name = "vm ", .comment = "earlier row"},
        SimServerRecord{.name = "OTHER", .comment = "the other one"},
        SimServerRecord{.name = "other", .comment = "lower case"},
        SimServerRecord{.name = " VM", .comment = "later row"},
    };
    struct Case {
        std::string computer;
        std::string comment;
    };
    const Case cases[] = {
        // The local computer: upper-cased, trimmed names; the last match wins.
        {"VM", "later row"},
        // Another computer: its own row, by the exact name.
        {"OTHER", "the other one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.computer);
        const auto lines = Report(c.computer);
        // 2 workstation lines and 28 inventory lines. ASSERT, because begin() + 2 below would run
        // past the end of a shorter list.
        ASSERT_EQ(lines.size(), 30u);
        EXPECT_EQ(Head(lines, 2),
                  (std::vector<std::string>{"Platform ID: NT Platform", "Workstation Comments: " + c.comment}));
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), kEmptyInventory);
    }
}

TEST_F(ReportLinesTest, CommentIsEmptyWithoutAMatchingRowOrBrowseList) {
    net_.servers = {SimServerRecord{.name = "ELSEWHERE", .comment = "x"}};
    // Replaces the default record, which reads as NT Platform, so that the platform line is seen
    // to follow platform_id.
    SimWorkstation win9x;
    win9x.platform_id = 300;
    net_.workstation["Other"] = win9x;
    EXPECT_EQ(Head(Report("Other"), 2),
              (std::vector<std::string>{"Platform ID: Win9x Platform", "Workstation Comments: "}));

    // A non-zero status makes the browse list fail. The platform line stays, since it comes from
    // the workstation information, and only the comment is left empty.
    net_.serversStatus = 6118;
    net_.servers.clear();
    EXPECT_EQ(Head(Report("VM"), 2),
              (std::vector<std::string>{"Platform ID: NT Platform", "Workstation Comments: "}));
}

TEST_F(ReportLinesTest, NoWorkstationInformationGivesOnlyTheInventory) {
    EXPECT_EQ(Report("NOSUCH"), kEmptyInventory);
}

TEST_F(ReportLinesTest, InventoryRowsBecomeLabelColonValueLines) {
    sim::SimComputer vm;
    vm.classes["Win32_OperatingSystem"].instances = {{{"Caption", PropertyValue::Text("Some OS")}}};
    vm.classes["Win32_LogicalDisk"].instances = {
        {{"Name", PropertyValue::Text("C:")}, {"FileSystem", PropertyValue::Text("NTFS")}}};
    wmi_.computers["VM"] = vm;

    const auto lines = Report("VM");
    ASSERT_EQ(lines.size(), 2u + 28u + 7u);
    EXPECT_EQ(lines[2 + 24], "Caption: Some OS");
    EXPECT_EQ(lines[2 + 23], ": ");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 30, lines.end()),
              (std::vector<std::string>{"Drive Letter: C:", "\tFileSystem: NTFS", ": ", ": ", ": ", ": ", ": "}));
}

// The controller is looked up under the local workstation's langroup, CORP, and is listed without
// its leading backslashes. A computer with no comment still gets its tab.
TEST_F(ReportLinesTest, DirectoryListsDomainControllerAndComputers) {
    net_.domainControllers["CORP"] = "\\\\DC01";
    net_.servers = {SimServerRecord{.name = "A", .comment = "first"}, SimServerRecord{.name = "B", .comment = std::nullopt}};
    sim::SimNetApi netApi(net_);
    clsAPI api(netApi);
    EXPECT_EQ(DirectoryLines(api), (std::vector<std::string>{"Local Computer: VM", "Logon Domain: CORP",
                                                             "Platform: NT Platform", "Domain Controller: DC01",
                                                             "Computers: 2", "A\tfirst", "B\t"}));
}

TEST_F(ReportLinesTest, DirectoryWhenEveryCallFails) {
    // A world of its own, because net_ already has a local name and workstations. The labels stay
    // with empty values, and the count is 0.
    SimNetWorld nothing;
    nothing.localComputerName = std::nullopt;
    sim::SimNetApi netApi(nothing);
    clsAPI api(netApi);
    EXPECT_EQ(DirectoryLines(api),
              (std::vector<std::string>{"Local Computer: ", "Logon Domain: ", "Platform: ", "Domain Controller: ",
                                        "Computers: 0"}));
}

}  // namespace
}  // namespace quorvel::report
