/*
 * Counts calls per operation and control and fails the call whose number a planned fault names.
 * Counting and matching happen under one lock, so two threads never get the same number for the
 * same pair. The two name checks only search fixed, case-sensitive lists and never consult the
 * plan; Call itself counts whatever names it is given.
 */
#include "platform/sim/SimFaults.h"

#include <array>

#include "platform/Errors.h"

namespace quorvel::sim {

std::optional<Error> FaultPlan::Call(std::string_view op, std::string_view control) {
    auto key = std::make_pair(std::string(op), std::string(control));
    const std::lock_guard lock(mutex_);
    const std::uint64_t n = ++calls_[key];
    // Equality, not "at least": a fault with at = 3 fails the third call alone and the fourth goes
    // through. The count is raised before the search, so at = 0 never matches.
    for (const SimFault& f : faults_) {
        if (f.at == n && f.op == op && f.control == control) {
            return Error{f.number, f.description, op == "ShowSave" ? kSourceCommonDialog : kSourceProgram};
        }
    }
    return std::nullopt;
}

std::uint64_t FaultPlan::Count(std::string_view op, std::string_view control) const {
    const std::lock_guard lock(mutex_);
    const auto it = calls_.find(std::make_pair(std::string(op), std::string(control)));
    return it == calls_.end() ? 0 : it->second;
}

bool IsFaultOperation(std::string_view op) {
    static constexpr std::array<std::string_view, 22> kOps = {
        "Clear",  "AddItem", "List",        "ListIndex", "ListCount", "Caption",  "MousePointer",
        "DriverName", "Copies", "FontSize", "CurrentX", "CurrentY", "ScaleHeight", "ScaleWidth",
        "TextWidth", "Print",
        "NewPage", "EndDoc", "ShowSave", "Open", "Write", "Close"};
    for (const std::string_view k : kOps) {
        if (k == op) return true;
    }
    return false;
}

bool IsFaultControl(std::string_view control) {
    static constexpr std::array<std::string_view, 7> kControls = {
        "lstComputers", "lstMachineInfo", "lblLogonDomain", "Screen", "Printer", "CommonDialog1", "File"};
    for (const std::string_view k : kControls) {
        if (k == control) return true;
    }
    return false;
}

}  // namespace quorvel::sim
