// One computer's report: what Save, Print, the console report and the sweep
// all read. Its lines are made in one place (ReportLines); the CSV and the
// history read its table cells and the raw values, never the lines.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/InfoTable.h"
#include "inventory/cWmiInfo.h"
#include "netdir/clsAPI.h"
#include "platform/Locale.h"
#include "platform/Result.h"
#include "platform/Wmi.h"

namespace quorvel::report {

enum class ComputerStatus : std::uint8_t { Ok, Partial, Unreachable, TimedOut };
inline constexpr std::size_t kStatusCount = 4;

// "ok", "partial", "unreachable", "timed out".
std::string_view StatusText(ComputerStatus status);

// The texts of the two workstation lines after their ": ".
struct WorkstationTexts {
    std::string platform;
    std::string comment;
};

struct ComputerReport {
    std::string computer;  // as the report was asked for
    std::optional<WorkstationTexts> workstation;
    // The inventory rows; a computer that did not answer has the 28 empty
    // rows of the fixed block.
    InfoTable table{InfoTable::kFixedBlockLastRow};
    // What the collection went through, with the raw values the rows were
    // made from.
    WmiOutcome wmi;
    ComputerStatus status = ComputerStatus::Unreachable;
    // For a computer that timed out: what it was waiting on ("workstation",
    // "connect" or a class name).
    std::string waitingFor;
};

// ok, partial or unreachable by what the collection went through.
ComputerStatus StatusOf(const WmiOutcome& outcome);

// The report of a computer that did not answer in time: what it read of
// its workstation, and the empty rows of a connection not made.
ComputerReport TimedOutReport(std::string computer, std::optional<WorkstationTexts> workstation,
                              std::string waitingFor);

// ---- Making a report --------------------------------------------------------

// The computer's comment, asked for only when the workstation information is
// present.
using CommentSource = std::function<std::string()>;

// Runs once the workstation information is in, just before the inventory
// (the window lists the workstation lines and sets its busy pointer); a
// failure abandons the report and is its result.
using BeforeInventory = std::function<Status(const ComputerReport& soFar)>;

// GetWorkstationInfo, then a fresh cWmiInfo's GetWmiInfo, both with
// `computer` unchanged, as the window's Execute does it (the collector sends
// no name that is not a plain computer name). Allocation failures propagate
// as std::bad_alloc.
Result<ComputerReport> MakeComputerReport(clsAPI& api, IWmiScripting& wmi, const LocaleSettings& locale,
                                          const std::string& computer, const CommentSource& comment,
                                          const BeforeInventory& beforeInventory = {});

// The browse-list comment of a computer named as the user gave it: for the
// local computer (computer == localName) that of the last record whose name,
// trimmed and upper-cased, is the local name, as the window keeps it; for any
// other computer that of the record listed under exactly that name; else empty.
std::string CommentByName(const std::optional<ServerTable>& servers, const std::string& computer,
                          const std::string& localName);

// ---- Its lines --------------------------------------------------------------

// Where lines go; a failure stops the lines there and is the result.
using LineSink = std::function<Status(const std::string& line)>;

// "Platform ID: " and "Workstation Comments: " when the workstation
// information is present.
Status WorkstationLines(const ComputerReport& report, const LineSink& add);
// One "label: value" line per table row.
Status TableLines(const ComputerReport& report, const LineSink& add);
// The whole report as the window lists it: the workstation lines, then the table's.
std::vector<std::string> LinesOf(const ComputerReport& report);

// ---- Why it is not ok ---------------------------------------------------------

// "0x80041003 Access denied": the HRESULT as 0x and eight upper-case hex
// digits, then the platform's text for it when it has one.
std::string FailureText(const WmiFailure& failure);

// The problems text: empty for ok; "connect: ERROR" or "not a computer
// name" for unreachable; "CLASS: ERROR; ..." for partial; "waiting for STEP"
// for timed out.
std::string ProblemsOf(const ComputerReport& report);

}  // namespace quorvel::report
