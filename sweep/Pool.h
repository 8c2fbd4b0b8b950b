// A bounded pool of worker threads over the computers of a sweep, each
// computer with a deadline from its first call to its last. A computer past
// it is abandoned: its thread is asked to stop and let go, a fresh worker
// takes its place, and what it brings back later is dropped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "report/ComputerReport.h"
#include "sweep/WorkerPlatform.h"

namespace quorvel::sweep {

using report::ComputerReport;
using report::ComputerStatus;
using report::WorkstationTexts;

struct Ended {
    std::size_t index = 0;
    double seconds = 0;
    // When it was taken up (its first call), on the system's clock.
    std::chrono::system_clock::time_point started;
    // For a computer that timed out: its workstation texts, if read, and
    // what it was waiting on; its computer name is left to the caller.
    ComputerReport report;
};

struct PoolOptions {
    std::size_t jobs = 16;
    std::chrono::milliseconds timeout{60'000};
};

// Inventories computer `index` on the worker's platform. `workstation` hands
// over the workstation texts as soon as they are read, so that a computer
// that times out later still has them.
using Work = std::function<ComputerReport(IWorkerPlatform& platform, std::size_t index,
                                     const std::function<void(const WorkstationTexts&)>& workstation)>;

// The threads of abandoned computers that may still run.
class Abandoned {
public:
    std::size_t Running() const;
    // Waits at most `limit` for them to end; true when none runs.
    bool WaitFor(std::chrono::milliseconds limit) const;

private:
    friend class PoolState;
    mutable std::mutex mutex_;
    mutable std::condition_variable ended_;
    std::size_t running_ = 0;
};

// Runs computers 0 to count-1, at most options.jobs at a time, and calls
// onEnd on the calling thread for each as it ends, in the order they end.
// The factory and whatever `work` refers to must outlive the abandoned threads.
std::shared_ptr<const Abandoned> RunPool(std::size_t count, const PoolOptions& options,
                                         std::shared_ptr<IPlatformFactory> factory, Work work,
                                         const std::function<void(Ended&&)>& onEnd);

}  // namespace quorvel::sweep
