// The network calls' contract against the substitute, over a world shaped
// like a workstation under Wine: no browse list, no domain controller.
#include "tests/platform/NetApiContract.h"

#include "platform/sim/SimNetApi.h"
#include "platform/sim/SimWorld.h"

namespace quorvel::contract {
namespace {

sim::SimNetWorld Workstation() {
    sim::SimNetWorld world;
    world.localComputerName = "ADMIN01";
    const sim::SimWorkstation self{0, 500, 6, 1, 1, "ADMIN01", "WORKGROUP", std::nullopt};
    world.workstation[""] = self;
    world.workstation["ADMIN01"] = self;
    return world;
}

class SimNetApiEnv {
public:
    ~SimNetApiEnv() {
        EXPECT_EQ(net_.buffersOutstanding(), 0u);
        EXPECT_EQ(net_.badFrees(), 0u);
    }
    SimNetApiEnv() = default;
    SimNetApiEnv(const SimNetApiEnv&) = delete;
    SimNetApiEnv& operator=(const SimNetApiEnv&) = delete;

    INetApi& Net() { return net_; }
    std::string LocalName() { return *world_.localComputerName; }

private:
    sim::SimNetWorld world_ = Workstation();
    sim::SimNetApi net_{world_};
};

INSTANTIATE_TYPED_TEST_SUITE_P(Sim, NetApiContract, SimNetApiEnv);

}  // namespace
}  // namespace quorvel::contract
