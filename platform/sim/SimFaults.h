// The fault plan of the substitute platform: an operation on a control fails
// at its Nth call with a given error. Calls are counted from 1 over the whole
// run, per (operation, control), failed calls included.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Result.h"

namespace quorvel::sim {

struct SimFault {
    std::string op;       // "AddItem", "Print", "ShowSave", "Write", ...
    std::string control;  // "lstMachineInfo", "Printer", "CommonDialog1", "File", ...
    std::uint64_t at = 1;  // the failing call, counted from 1
    std::int32_t number = 0;
    std::string description;
};

// Safe to share between threads: calls are counted under a lock.
class FaultPlan {
public:
    FaultPlan() = default;
    explicit FaultPlan(std::vector<SimFault> faults) : faults_(std::move(faults)) {}

    // Counts one call of op on control; the error when this call fails.
    // The error's source is "Quorvel", or "CommonDialog" for ShowSave.
    std::optional<Error> Call(std::string_view op, std::string_view control);

    // Calls counted so far of op on control.
    std::uint64_t Count(std::string_view op, std::string_view control) const;

private:
    std::vector<SimFault> faults_;
    mutable std::mutex mutex_;  // guards calls_
    std::map<std::pair<std::string, std::string>, std::uint64_t, std::less<>> calls_;
};

// The operation and control names a fault may name.
bool IsFaultOperation(std::string_view op);
bool IsFaultControl(std::string_view control);

}  // namespace quorvel::sim
