// The substitute's WMI failures: which HRESULT each kind of failure gives,
// with the substitute's own message texts, and that a call which works
// leaves no failure behind.
#include <gtest/gtest.h>

#include <optional>
#include <stop_token>
#include <string>

#include "platform/sim/SimWmi.h"
#include "platform/sim/SimWorld.h"

namespace quorvel::sim {
namespace {

constexpr long kFlags = kWbemFlagReturnImmediately;

// The literal is two backslashes after the colon, the only moniker form that the substitute
// accepts in these tests.
std::unique_ptr<IWmiServices> Connect(SimWmi& wmi, const std::string& computer) {
    return wmi.ConnectByMoniker("winMgmts:\\\\" + computer);
}

// One computer, FILES, holds a class for each outcome of a query or a walk; GONE and ODD fail at
// the connect itself. The tests below rely on these exact names and counts.
SimWmiWorld World() {
    SimWmiWorld world;
    SimComputer& files = world.computers["FILES"];
    files.classes["Win32_OperatingSystem"].instances = {{{"Caption", PropertyValue::Text("Windows")}}};
    SimClass& shares = files.classes["Win32_Share"];
    shares.queryError = true;
    // A query error may carry its own HRESULT. Win32_Printer below sets none and so falls back to
    // 0x80041010, the same answer as for a class that does not exist.
    shares.queryHresult = 0x80041003;
    files.classes["Win32_Printer"].queryError = true;
    SimClass& services = files.classes["Win32_Service"];
    services.instances = {{}, {}, {}};
    // Two of the three instances are served and the third Next fails, so the break comes while
    // instances remain.
    services.breakAfter = 2;
    SimClass& disks = files.classes["Win32_LogicalDisk"];
    disks.instances = {{}};
    disks.breakAfter = 2;  // beyond its last instance: the walk simply ends
    world.computers["GONE"].connectError = 0x800706BE;
    // A code without an entry in the substitute's message table: the failure keeps the number and
    // has an empty text.
    world.computers["ODD"].connectError = 0x80049999;
    return world;
}

TEST(SimWmiFailure, EachConnectFailureHasItsHresultAndText) {
    const SimWmiWorld world = World();
    const struct {
        const char* moniker;
        std::optional<WmiFailure> failure;
    } cases[] = {
        {"winMgmts:\\\\FILES", std::nullopt},
        {"winMgmts:\\\\NOWHERE", WmiFailure{0x800706BA, "The RPC server is unavailable."}},
        // Names are looked up exactly as given.
        {"winMgmts:\\\\files", WmiFailure{0x800706BA, "The RPC server is unavailable."}},
        {"winMgmts:\\\\GONE", WmiFailure{0x800706BE, "The remote procedure call failed."}},
        {"winMgmts:\\\\ODD", WmiFailure{0x80049999, ""}},
        {"winMgmts:FILES", WmiFailure{0x800401E4, ""}},
    };
    // One SimWmi serves all rows, so each LastFailure has to replace the one before it. The last
    // row lacks the two backslashes and fails by its form with 0x800401E4, although FILES exists.
    SimWmi wmi(world);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moniker);
        const auto services = wmi.ConnectByMoniker(c.moniker);
        // A null result and a recorded failure must go together: neither may occur without the
        // other.
        EXPECT_EQ(services == nullptr, c.failure.has_value());
        EXPECT_EQ(wmi.LastFailure(), c.failure);
    }
}

TEST(SimWmiFailure, QueriesAndEnumerationsSayWhyTheyFailed) {
    const SimWmiWorld world = World();
    SimWmi wmi(world);
    auto files = Connect(wmi, "FILES");
    ASSERT_NE(files, nullptr);

    // The order of the rows matters: the query that works stands between two that fail, so a
    // failure left over from Win32_Share would show up in its row.
    const struct {
        const char* className;
        std::optional<WmiFailure> failure;
    } queries[] = {
        {"Win32_Share", WmiFailure{0x80041003, "Access denied"}},
        {"Win32_OperatingSystem", std::nullopt},  // clears the failure before it
        {"Win32_Printer", WmiFailure{0x80041010, "Invalid class"}},
        {"Win32_NoSuchClass", WmiFailure{0x80041010, "Invalid class"}},
    };
    for (const auto& q : queries) {
        SCOPED_TRACE(q.className);
        // The flag asks for an immediate return, yet a refused query is already reported here as a
        // null set, not at the first Next.
        const auto set = files->InstancesOf(q.className, kFlags);
        EXPECT_EQ(set == nullptr, q.failure.has_value());
        EXPECT_EQ(files->LastFailure(), q.failure);
    }

    const auto services = files->InstancesOf("Win32_Service", kFlags);
    ASSERT_NE(services, nullptr);
    EXPECT_NE(services->Next(), nullptr);
    EXPECT_EQ(services->Failure(), std::nullopt) << "no failure while it still gives instances";
    EXPECT_NE(services->Next(), nullptr);
    // The null alone looks the same as a normal end. Only Failure and Failed tell the two apart,
    // so a caller has to ask after the walk.
    EXPECT_EQ(services->Next(), nullptr);
    EXPECT_EQ(services->Failure(), (WmiFailure{0x80041001, "Generic failure"}));
    EXPECT_TRUE(services->Failed());

    const auto disks = files->InstancesOf("Win32_LogicalDisk", kFlags);
    ASSERT_NE(disks, nullptr);
    EXPECT_NE(disks->Next(), nullptr);
    // With one instance and a break set after two, the walk runs out before the break is reached
    // and ends without a failure.
    EXPECT_EQ(disks->Next(), nullptr);
    EXPECT_EQ(disks->Failure(), std::nullopt);
}

TEST(SimWmiFailure, AWaitEndedByTheStopRequestIsACancelledCall) {
    const SimWmiWorld world = World();
    SimNetwork network;
    // The stop is requested before the connect, so neither the minute of latency nor the endless
    // hang is really waited for.
    network.computers["FILES"].latencyMs = 60'000;
    network.computers["OLDBOX"].hang = true;
    std::stop_source stop;
    stop.request_stop();
    SimWmi wmi(world, nullptr, &network, stop.get_token());
    const WmiFailure cancelled{0x80041032, "Call cancelled"};
    // A finite wait and a hang must end alike: a null connection and the cancelled failure, not an
    // RPC failure.
    for (const char* computer : {"FILES", "OLDBOX"}) {
        SCOPED_TRACE(computer);
        EXPECT_EQ(Connect(wmi, computer), nullptr);
        EXPECT_EQ(wmi.LastFailure(), cancelled);
    }

    // A query cut short on a computer that answered the connect.
    SimNetwork slowQueries;
    // One millisecond is enough to make each call wait, and so to notice a stop, while the connect
    // still succeeds because no stop has been requested yet.
    slowQueries.computers["FILES"].latencyMs = 1;
    std::stop_source later;
    SimWmi answering(world, nullptr, &slowQueries, later.get_token());
    auto files = Connect(answering, "FILES");
    ASSERT_NE(files, nullptr);
    // The stop comes after the connect, so it is the wait of the query that ends. The failure is
    // then read from the services object, not from the SimWmi.
    later.request_stop();
    EXPECT_EQ(files->InstancesOf("Win32_OperatingSystem", kFlags), nullptr);
    EXPECT_EQ(files->LastFailure(), cancelled);
}

TEST(SimWmiFailure, TheMessageTextsAreTheSubstitutesTable) {
    const struct {
        std::uint32_t hresult;
        const char* text;
    } table[] = {
        {0x800706BA, "The RPC server is unavailable."}, {0x800706BE, "The remote procedure call failed."},
        {0x80070005, "Access is denied."},             {0x80041001, "Generic failure"},
        {0x80041003, "Access denied"},                 {0x80041010, "Invalid class"},
        {0x80041032, "Call cancelled"},                {0x80041015, ""},
        {0x80004005, ""},                              {0, ""},
    };
    // Codes outside the table, 0 among them, keep their number and get an empty text, so a caller
    // can still report the HRESULT.
    for (const auto& row : table) {
        EXPECT_EQ(SimWmiFailure(row.hresult), (WmiFailure{row.hresult, row.text})) << std::hex << row.hresult;
    }
}

}  // namespace
}  // namespace quorvel::sim
