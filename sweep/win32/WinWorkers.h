// Workers on the real platform: each thread in COM's multithreaded
// apartment with its own network layer, and for each computer a WMI
// scripting object of its own (its own locator) that gives up at the
// computer's deadline.
#pragma once

#include <memory>

#include "sweep/WorkerPlatform.h"

namespace quorvel::sweep {

// Make a win32::ComInit on the main thread first: it sets the process's
// COM security before any worker starts.
class WinWorkers final : public IPlatformFactory {
public:
    std::unique_ptr<IWorkerPlatform> ForWorker(std::stop_token stop) override;
};

}  // namespace quorvel::sweep
