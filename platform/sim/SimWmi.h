// The in-memory WMI scripting provider: serves SimWmiWorld, and records
// "connect MONIKER" and "instancesof CLASS FLAGS" in the transcript. The
// connect and each InstancesOf cross the network: they wait as the
// computer's link says.
#pragma once

#include <memory>
#include <stop_token>
#include <string_view>
#include <utility>

#include "platform/Wmi.h"
#include "platform/sim/SimWorld.h"
#include "platform/sim/Transcript.h"

namespace quorvel::sim {

// Safe to use from several threads at once (the world is only read).
class SimWmi : public IWmiScripting {
public:
    // world and network must outlive this object and every object it hands
    // out. network: how each computer answers (nullptr: all at once); stop
    // ends the waits it causes, the call then failing.
    explicit SimWmi(const SimWmiWorld& world, Transcript* transcript = nullptr,
                    const SimNetwork* network = nullptr, std::stop_token stop = {})
        : world_(world), transcript_(transcript), network_(network), stop_(std::move(stop)) {}

    std::unique_ptr<IWmiServices> ConnectByMoniker(std::string_view moniker) override;

private:
    const SimWmiWorld& world_;
    Transcript* transcript_;
    const SimNetwork* network_;
    std::stop_token stop_;
};

}  // namespace quorvel::sim
