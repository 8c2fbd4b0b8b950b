// What a worker is waiting on: its platform wrapped so that each call that
// crosses the network first notes its step ("workstation", "connect", or the
// class being queried or enumerated), for the pool to read when it abandons
// the computer. The collector does not know it is watched.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "sweep/WorkerPlatform.h"

namespace quorvel::sweep {

inline constexpr std::string_view kStepWorkstation = "workstation";
inline constexpr std::string_view kStepConnect = "connect";

// One worker's current step, written on its thread, read by the pool's.
class StepSlot {
public:
    void Set(std::string_view step);
    std::string Get() const;

private:
    mutable std::mutex mutex_;
    std::string step_;
};

// Makes the wrapped platform of one worker; `slot` must outlive it.
std::unique_ptr<IWorkerPlatform> WatchSteps(IWorkerPlatform& inner, StepSlot& slot);

}  // namespace quorvel::sweep
