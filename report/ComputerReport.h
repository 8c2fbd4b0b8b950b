// One computer's report: what Save, Print, the console report and the sweep
// all read. Its lines are made in one place (ReportLines); the CSV and the
// history read its table cells and the raw values, never the lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/InfoTable.h"
#include "inventory/cWmiInfo.h"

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

}  // namespace quorvel::report
