/*
 * Builds, for each call of ForWorker, a separate pair of simulated network and WMI layers over the
 * factory's one world, and hands both the same stop token, so that one request ends the waits of
 * either.
 */
#include "sweep/sim/SimWorkers.h"

#include "platform/sim/SimNetApi.h"
#include "platform/sim/SimWmi.h"

namespace quorvel::sweep {
namespace {

class SimWorker final : public IWorkerPlatform {
public:
    SimWorker(std::shared_ptr<const SimWorkerWorld> world, std::stop_token stop)
        : world_(std::move(world)),
          net_(world_->net, nullptr, &world_->network, stop),
          wmi_(world_->wmi, nullptr, &world_->network, stop) {}

    INetApi& Net() override { return net_; }
    IWmiScripting& Wmi() override { return wmi_; }
    // The substitute's waits end by the stop token, which the pool requests
    // at the deadline.
    void SetDeadline(Clock::time_point) override {}
    void SetAccount(const Account* account) override { wmi_.SetAccount(account); }

private:
    // Declared first: net_ and wmi_ are initialised from it, and it is released only after both
    // are destroyed.
    std::shared_ptr<const SimWorkerWorld> world_;
    sim::SimNetApi net_;
    sim::SimWmi wmi_;
};

}  // namespace

std::unique_ptr<IWorkerPlatform> SimWorkers::ForWorker(std::stop_token stop) {
    return std::make_unique<SimWorker>(world_, stop);
}

}  // namespace quorvel::sweep
