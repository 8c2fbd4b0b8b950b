// The in-memory WMI scripting provider: serves SimWmiWorld, and records
// "connect MONIKER" and "instancesof CLASS FLAGS" in the transcript.
#pragma once

#include <memory>
#include <string_view>

#include "platform/Wmi.h"
#include "platform/sim/SimWorld.h"
#include "platform/sim/Transcript.h"

namespace quorvel::sim {

class SimWmi : public IWmiScripting {
public:
    // world must outlive this object and every object it hands out.
    explicit SimWmi(const SimWmiWorld& world, Transcript* transcript = nullptr)
        : world_(world), transcript_(transcript) {}

    std::unique_ptr<IWmiServices> ConnectByMoniker(std::string_view moniker) override;

private:
    const SimWmiWorld& world_;
    Transcript* transcript_;
};

}  // namespace quorvel::sim
