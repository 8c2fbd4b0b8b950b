/*
 * Turns one computer's data into text lines and hands each to the caller's sink at once, so lines
 * added before a failure stay there. The inventory is collected whole before its first row goes
 * out.
 */
#include "ui/ReportLines.h"

#include <cstdint>

#include "platform/Text.h"

namespace quorvel {

Status MakeReportLines(clsAPI& api, IWmiScripting& wmi, const LocaleSettings& locale, const std::string& computer,
                       const CommentSource& comment, const ReportSink& sink, WmiOutcome* outcome) {
    if (const std::optional<WorkstationInfo> info = api.GetWorkstationInfo(computer)) {
        if (Status s = sink.add("Platform ID: " + info->platformText); !s) return s;
        // An empty comment source is not called, since that would throw; the line is still added,
        // with no text after the label.
        if (Status s = sink.add("Workstation Comments: " + (comment ? comment() : std::string())); !s) return s;
    }

    if (sink.beforeInventory) {
        if (Status s = sink.beforeInventory(); !s) return s;
    }

    InfoTable table = [&] {
        // A fresh collector for every computer: no connection outlives it.
        cWmiInfo collector(wmi, locale);
        // Takes the outcome when the caller passed no place for it.
        WmiOutcome unused;
        return collector.GetWmiInfo(computer, outcome != nullptr ? *outcome : unused);
    }();

    const std::int32_t lastRow = table.UBound();
    // UBound is the last index, not a count: 2 means rows 0, 1 and 2.
    for (std::int32_t row = 0; row <= lastRow; ++row) {
        if (Status s = sink.add(table.Cell(row, InfoTable::kLabel) + ": " + table.Cell(row, InfoTable::kValue)); !s) {
            return s;
        }
    }
    return {};
}

std::string CommentByName(const std::optional<ServerTable>& servers, const std::string& computer,
                          const std::string& localName) {
    if (!servers) return {};
    const bool local = computer == localName;
    std::string comment;
    for (std::int32_t row = 0; row <= servers->UBound(); ++row) {
        const std::string& name = servers->Cell(row, ServerTable::kName);
        // Only the listed name is normalised, so " pc1 " matches a local name "PC1", but a local
        // name "pc1" matches nothing.
        if (local) {
            // A later record overwrites an earlier one, as in the window's list.
            if (TrimSpaces(UpperCaseLatin(name)) == computer) comment = servers->Cell(row, ServerTable::kComment);
        } else if (name == computer) {
            // Here the first match wins.
            return servers->Cell(row, ServerTable::kComment);
        }
    }
    return comment;
}

}  // namespace quorvel
