// A computer's report lines, made one way for the window's Execute, the
// console report and the sweep: the two workstation lines when the
// workstation information is present, then one "label: value" line per
// inventory row.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "inventory/cWmiInfo.h"
#include "netdir/clsAPI.h"
#include "platform/Locale.h"
#include "platform/Result.h"
#include "platform/Wmi.h"

namespace quorvel {

// Where the lines go. A failing call abandons the rest of the run and its
// failure is the run's result.
struct ReportSink {
    // Adds one line.
    std::function<Status(const std::string& line)> add{};
    // Runs once the workstation lines are in, just before the inventory (the
    // window's busy pointer); may be empty.
    std::function<Status()> beforeInventory{};
};

// The computer's comment, asked for only when the workstation information is
// present.
using CommentSource = std::function<std::string()>;

// GetWorkstationInfo, then a fresh cWmiInfo's GetWmiInfo, both with
// `computer` unchanged. outcome, when given, gets what the collection went
// through. Allocation failures propagate as std::bad_alloc.
Status MakeReportLines(clsAPI& api, IWmiScripting& wmi, const LocaleSettings& locale, const std::string& computer,
                       const CommentSource& comment, const ReportSink& sink, WmiOutcome* outcome = nullptr);

// The browse-list comment of a computer named as the user gave it: for the
// local computer (computer == localName) that of the last record whose name,
// trimmed and upper-cased, is the local name, as the window keeps it; for any
// other computer that of the record listed under exactly that name; else empty.
std::string CommentByName(const std::optional<ServerTable>& servers, const std::string& computer,
                          const std::string& localName);

}  // namespace quorvel
