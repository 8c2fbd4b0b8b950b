// The substitute shared by several threads: each computer's network link in
// real time, waits cut short by a stop request, and the shared transcript,
// fault plan and buffer accounting staying whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/Text.h"
#include "platform/sim/SimFaults.h"
#include "platform/sim/SimNetApi.h"
#include "platform/sim/SimWmi.h"
#include "platform/sim/Transcript.h"

namespace quorvel::sim {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Checks the simulated network where time and threads matter: how long a call waits, what ends the
// wait, and whether shared counters and lines stay whole. World holds the computers and their
// links, and kNetworkCalls lets one loop put the same demands on a WMI connect, a WMI query and a
// workstation call. An entry first prepares its call and then runs it, so that Timed measures the
// run alone. The last test leaves the table and drives the shared objects from sixteen threads.
constexpr std::uint32_t kLatencyMs = 60;
constexpr std::uint32_t kFarMs = 1500;  // a stop request must end this wait early

// Four computers with the same share and a default workstation record, so that only the link tells
// them apart. FAST has no link and answers at once, SLOW waits 60 ms, and OLDBOX hangs on connect.
// FAR has no link either until a test gives it one.
struct World {
    SimWmiWorld wmi;
    SimNetWorld net;
    SimNetwork network;

    World() {
        for (const char* name : {"FAST", "SLOW", "OLDBOX", "FAR"}) {
            wmi.computers[name].classes["Win32_Share"].instances = {{SimProperty{"Name", PropertyValue::Text("C$")}}};
            net.workstation[name] = SimWorkstation{};
        }
        // The first field is the wait in milliseconds, the second says whether a connect hangs.
        network.computers["SLOW"] = SimLink{kLatencyMs, false};
        network.computers["OLDBOX"] = SimLink{0, true};
    }
};

std::string Moniker(const std::string& computer) { return "winMgmts:\\\\" + computer; }

// A call that crosses the network, made ready for one computer (whatever
// must come before it is done): the call itself then says whether it answered.
using Call = std::function<bool()>;
// One row for each kind of call. prepare passes on a pointer to the world's network, so the World
// must outlive the Call that comes back.
const struct NetworkCall {
    const char* name;
    std::function<Call(const World&, const std::string&, std::stop_token)> prepare;
} kNetworkCalls[] = {
    {"connect", [](const World& w, const std::string& c, std::stop_token stop) -> Call {
         // Held by shared_ptr because the returned call goes on using the object after prepare has
         // ended, and std::function needs a callable that can be copied.
         auto wmi = std::make_shared<SimWmi>(w.wmi, nullptr, &w.network, stop);
         return [wmi, c] { return wmi->ConnectByMoniker(Moniker(c)) != nullptr; };
     }},
    {"InstancesOf", [](const World& w, const std::string& c, std::stop_token stop) -> Call {
         auto wmi = std::make_shared<SimWmi>(w.wmi, nullptr, &w.network, stop);
         // This connect crosses the network as well and waits out the latency here, outside the
         // timed part. If a stop was already requested for a linked computer it gives null, and
         // the returned call then answers false.
         std::shared_ptr<IWmiServices> services = wmi->ConnectByMoniker(Moniker(c));
         return [wmi, services] { return services != nullptr && services->InstancesOf("Win32_Share", 48) != nullptr; };
     }},
    {"NetWkstaGetInfo", [](const World& w, const std::string& c, std::stop_token stop) -> Call {
         auto api = std::make_shared<SimNetApi>(w.net, nullptr, &w.network, stop);
         return [api, c] {
             std::uint8_t* buffer = nullptr;
             const std::u16string name = Utf8ToUtf16(c);
             const std::uint32_t status = api->NetWkstaGetInfo(name.c_str(), 102, &buffer);
             // Runs after a failure too, when buffer is null and there is nothing to free.
             api->NetApiBufferFree(buffer);
             return status == 0;
         };
     }},
};

// Uses a steady clock, so a change of the system time cannot distort a wait. The cast rounds down:
// 60.9 ms reads as 60, which still meets a lower limit of 60.
template <class F>
milliseconds Timed(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

TEST(SimNetwork, EachCallToALinkedComputerTakesItsLatency) {
    const World w;
    for (const NetworkCall& c : kNetworkCalls) {
        bool answered = false;
        // An empty token can never be asked to stop, so nothing cuts this wait short.
        const Call slow = c.prepare(w, "SLOW", {});
        EXPECT_GE(Timed([&] { answered = slow(); }).count(), kLatencyMs) << c.name;
        EXPECT_TRUE(answered) << c.name;
        // Every call waits, not only the first.
        EXPECT_GE(Timed([&] { answered = slow(); }).count(), kLatencyMs) << c.name;
        EXPECT_TRUE(answered) << c.name;
        EXPECT_TRUE(c.prepare(w, "FAST", {})()) << c.name;
    }
    // A computer the world does not know answers (with a failure) after the latency too.
    World unknown;
    // GONE is listed among the links only: it has a latency but no computer behind it.
    unknown.network.computers["GONE"] = SimLink{kLatencyMs, false};
    SimWmi wmi(unknown.wmi, nullptr, &unknown.network);
    EXPECT_GE(Timed([&] { EXPECT_EQ(wmi.ConnectByMoniker(Moniker("GONE")), nullptr); }).count(), kLatencyMs);
}

TEST(SimNetwork, AStopRequestEndsTheWaitAndTheCallFails) {
    World w;
    w.network.computers["FAR"] = SimLink{kFarMs, false};
    for (const NetworkCall& c : kNetworkCalls) {
        // Asked to stop while it waits.
        std::stop_source source;
        // For InstancesOf this line alone takes the full 1500 ms, because its connect waits here
        // before anyone has requested a stop. Only the query after it is cut short.
        const Call far = c.prepare(w, "FAR", source.get_token());
        bool answered = true;
        const milliseconds waited = Timed([&] {
            // Joined when the lambda ends, so the thread cannot outlive source, and the measured
            // time includes its sleep of 50 ms.
            std::jthread stopper([&] {
                std::this_thread::sleep_for(milliseconds(50));
                source.request_stop();
            });
            answered = far();
        });
        EXPECT_FALSE(answered) << c.name;
        EXPECT_GE(waited.count(), 50) << c.name;
        EXPECT_LT(waited.count(), kFarMs) << c.name;

        // Already asked: a linked computer fails at once, an unlinked one still answers.
        std::stop_source stopped;
        stopped.request_stop();
        EXPECT_FALSE(c.prepare(w, "SLOW", stopped.get_token())()) << c.name;
        EXPECT_TRUE(c.prepare(w, "FAST", stopped.get_token())()) << c.name;
    }
}

TEST(SimNetwork, AHangingConnectWaitsUntilStopIsRequested) {
    const World w;
    Transcript transcript;
    std::stop_source source;
    // OLDBOX has no latency, only the hanging connect, so it is the stop request after 100 ms that
    // ends this wait.
    SimWmi wmi(w.wmi, &transcript, &w.network, source.get_token());
    const milliseconds waited = Timed([&] {
        std::jthread stopper([&] {
            std::this_thread::sleep_for(milliseconds(100));
            source.request_stop();
        });
        EXPECT_EQ(wmi.ConnectByMoniker(Moniker("OLDBOX")), nullptr);
    });
    EXPECT_GE(waited.count(), 100);
    // Recorded when called, before its outcome.
    EXPECT_EQ(transcript.lines(), std::vector<std::string>{"connect winMgmts:\\\\\\\\OLDBOX"});

    // Only the connect hangs: the workstation call answers.
    SimNetApi api(w.net, nullptr, &w.network);
    std::uint8_t* buffer = nullptr;
    EXPECT_EQ(api.NetWkstaGetInfo(u"OLDBOX", 102, &buffer), 0u);
    api.NetApiBufferFree(buffer);

    // Nothing could ever stop the wait: the connect fails at once rather than never.
    SimWmi unstoppable(w.wmi, nullptr, &w.network);
    EXPECT_EQ(unstoppable.ConnectByMoniker(Moniker("OLDBOX")), nullptr);
}

TEST(SimNetwork, SharedByManyThreadsNothingIsLostOrTorn) {
    const World w;
    Transcript transcript;
    // Fails the 777th of the 3200 calls made by all threads together. A number lost or given out
    // twice would show in the count, or in how often the fault is seen.
    FaultPlan faults({SimFault{"AddItem", "lstMachineInfo", 777, 7, "Out of memory"}});
    SimWmi wmi(w.wmi, &transcript, &w.network);
    SimNetApi api(w.net, &transcript, &w.network);

    constexpr int kThreads = 16;
    constexpr int kRounds = 200;
    std::atomic<int> faultsSeen = 0;
    std::atomic<int> failures = 0;
    {
        // The threads are joined when this vector goes out of scope, so the checks after the block
        // read final values.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                for (int k = 0; k < kRounds; ++k) {
                    auto services = wmi.ConnectByMoniker(Moniker("FAST"));
                    if (services == nullptr || services->InstancesOf("Win32_Share", 48) == nullptr) ++failures;
                    std::uint8_t* buffer = nullptr;
                    if (api.NetWkstaGetInfo(u"FAST", 102, &buffer) != 0) ++failures;
                    if (api.NetApiBufferFree(buffer) != 0) ++failures;
                    if (faults.Call("AddItem", "lstMachineInfo")) ++faultsSeen;
                }
            });
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(faultsSeen, 1);
    EXPECT_EQ(faults.Count("AddItem", "lstMachineInfo"), static_cast<std::uint64_t>(kThreads * kRounds));
    EXPECT_EQ(api.buffersHandedOut(), static_cast<std::size_t>(kThreads * kRounds));
    EXPECT_EQ(api.buffersFreed(), api.buffersHandedOut());
    EXPECT_EQ(api.buffersOutstanding(), 0u);
    EXPECT_EQ(api.badFrees(), 0u);

    const std::set<std::string> kinds = {"connect winMgmts:\\\\\\\\FAST", "instancesof Win32_Share 48",
                                         "wkstagetinfo FAST 102"};
    // Connect, InstancesOf and the workstation call leave one line each in a round, 3 x 3200 =
    // 9600. Freeing a buffer and asking the fault plan leave none.
    ASSERT_EQ(transcript.lines().size(), static_cast<std::size_t>(3 * kThreads * kRounds));
    // The order of lines from different threads is not fixed, so each line is only matched against
    // the three whole texts. A torn line would match none of them.
    for (const std::string& line : transcript.lines()) EXPECT_EQ(kinds.count(line), 1u) << line;
}

}  // namespace
}  // namespace quorvel::sim
