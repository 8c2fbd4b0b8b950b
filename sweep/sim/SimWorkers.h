// Workers on the substitute platform: each its own SimNetApi and SimWmi over
// one shared, read-only world, waiting as the world's network says and cut
// short by the worker's stop token.
#pragma once

#include <memory>

#include "platform/sim/SimWorld.h"
#include "sweep/WorkerPlatform.h"

namespace quorvel::sweep {

struct SimWorkerWorld {
    sim::SimNetWorld net;
    sim::SimWmiWorld wmi;
    sim::SimNetwork network;
};

class SimWorkers final : public IPlatformFactory {
public:
    explicit SimWorkers(std::shared_ptr<const SimWorkerWorld> world) : world_(std::move(world)) {}
    std::unique_ptr<IWorkerPlatform> ForWorker(std::stop_token stop) override;

private:
    std::shared_ptr<const SimWorkerWorld> world_;
};

}  // namespace quorvel::sweep
