/*
 * Builds the report of one computer and turns it into text. MakeComputerReport gathers the
 * workstation texts, gives the caller a turn through beforeInventory, then runs the WMI inventory,
 * whose outcome StatusOf reduces to a status. TimedOutReport instead fills a report from what its
 * caller already holds. WorkstationLines and TableLines pass a finished report to a sink line by
 * line, and ProblemsOf words what went wrong; the report itself carries all the state between
 * them.
 */
#include "report/ComputerReport.h"

#include <cstdio>
#include <utility>

#include "platform/Text.h"

namespace quorvel::report {
namespace {

constexpr std::string_view kPlatformPrefix = "Platform ID: ";
constexpr std::string_view kCommentPrefix = "Workstation Comments: ";
// Indexed by the numeric value of ComputerStatus, so the order here must follow the enumerators.
constexpr std::string_view kStatusTexts[kStatusCount] = {"ok", "partial", "unreachable", "timed out"};

}  // namespace

std::string_view StatusText(ComputerStatus status) { return kStatusTexts[static_cast<std::size_t>(status)]; }

// Never yields TimedOut, which TimedOutReport sets itself. Without a connection the failures list
// is not consulted.
ComputerStatus StatusOf(const WmiOutcome& outcome) {
    if (!outcome.connected) return ComputerStatus::Unreachable;
    return outcome.failures.empty() ? ComputerStatus::Ok : ComputerStatus::Partial;
}

ComputerReport TimedOutReport(std::string computer, std::optional<WorkstationTexts> workstation,
                              std::string waitingFor) {
    ComputerReport report;
    report.computer = std::move(computer);
    report.workstation = std::move(workstation);
    report.status = ComputerStatus::TimedOut;
    report.waitingFor = std::move(waitingFor);
    return report;
}

Result<ComputerReport> MakeComputerReport(clsAPI& api, IWmiScripting& wmi, const LocaleSettings& locale,
                                          const std::string& computer, const CommentSource& comment,
                                          const BeforeInventory& beforeInventory) {
    ComputerReport report;
    report.computer = computer;
    // No workstation info leaves the report's workstation unset and comment uncalled, but the
    // inventory still runs.
    if (const std::optional<WorkstationInfo> info = api.GetWorkstationInfo(computer)) {
        report.workstation = WorkstationTexts{info->platformText, comment ? comment() : std::string()};
    }
    // Here the report holds the name and workstation texts but no table or final status yet. An
    // error returned from the callback abandons the report before WMI is contacted.
    if (beforeInventory) {
        if (Status s = beforeInventory(report); !s) return s.error();
    }
    // A fresh collector for every computer: no connection outlives it.
    cWmiInfo collector(wmi, locale);
    report.table = collector.GetWmiInfo(computer, report.wmi);
    report.status = StatusOf(report.wmi);
    return report;
}

std::string CommentByName(const std::optional<ServerTable>& servers, const std::string& computer,
                          const std::string& localName) {
    if (!servers) return {};
    const bool local = computer == localName;
    std::string comment;
    for (std::int32_t row = 0; row <= servers->UBound(); ++row) {
        const std::string& name = servers->Cell(row, ServerTable::kName);
        if (local) {
            // A later record overwrites an earlier one, as in the window's list.
            if (IsLocalComputersRecord(name, computer)) comment = servers->Cell(row, ServerTable::kComment);
        } else if (name == computer) {
            // For another computer the first matching row wins, unlike the local case, which has
            // to read on to the last row.
            return servers->Cell(row, ServerTable::kComment);
        }
    }
    return comment;
}

// Stops at the first line the sink refuses and hands that status back; a report without
// workstation texts adds nothing and succeeds.
Status WorkstationLines(const ComputerReport& report, const LineSink& add) {
    if (!report.workstation) return {};
    if (Status s = add(std::string(kPlatformPrefix) + report.workstation->platform); !s) return s;
    return add(std::string(kCommentPrefix) + report.workstation->comment);
}

Status TableLines(const ComputerReport& report, const LineSink& add) {
    const InfoTable& table = report.table;
    for (std::int32_t row = 0; row <= table.UBound(); ++row) {
        if (Status s = add(table.Cell(row, InfoTable::kLabel) + ": " + table.Cell(row, InfoTable::kValue)); !s) {
            return s;
        }
    }
    return {};
}

std::vector<std::string> LinesOf(const ComputerReport& report) {
    std::vector<std::string> lines;
    // This sink always succeeds, so the statuses of the two calls below can be dropped.
    const LineSink add = [&lines](const std::string& line) -> Status {
        lines.push_back(line);
        return {};
    };
    (void)WorkstationLines(report, add);
    (void)TableLines(report, add);
    return lines;
}

// For example, code 0x80070005 with "Access is denied.\r\n" gives "0x80070005 Access is denied.":
// the \r becomes a blank, the \n adds no second one, and the trailing blank is trimmed. With no
// text left, the number stands alone.
std::string FailureText(const WmiFailure& failure) {
    char number[16];
    std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(failure.hresult));
    // One line: line breaks and tabs become blanks, runs of blanks one.
    std::string text;
    for (const char c : failure.text) {
        const bool blank = c == ' ' || c == '\r' || c == '\n' || c == '\t';
        if (blank) {
            // The empty check drops leading blanks.
            if (!text.empty() && text.back() != ' ') text += ' ';
        } else {
            text += c;
        }
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text.empty() ? std::string(number) : std::string(number) + " " + text;
}

std::string ProblemsOf(const ComputerReport& report) {
    switch (report.status) {
        case ComputerStatus::Ok: return {};
        case ComputerStatus::TimedOut: return "waiting for " + report.waitingFor;
        case ComputerStatus::Unreachable:
            // Tested before the connect failure, so a malformed name is reported as such rather
            // than as a connection error.
            if (!IsPlainComputerName(report.computer)) return "not a computer name";
            return "connect: " + (report.wmi.connectFailure ? FailureText(*report.wmi.connectFailure)
                                                            : std::string("no answer"));
        case ComputerStatus::Partial: break;
    }
    // Two failed classes A and B, the second without details, read "A: 0x80041010; B: failed" when
    // the first has a code but no text.
    std::string problems;
    for (const WmiClassFailure& failed : report.wmi.failures) {
        if (!problems.empty()) problems += "; ";
        problems += failed.className;
        problems += ": ";
        problems += failed.failure ? FailureText(*failed.failure) : std::string("failed");
    }
    return problems;
}

}  // namespace quorvel::report
