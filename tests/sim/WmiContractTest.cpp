// The WMI contract against the substitute provider, over a world shaped like
// the local computer under Wine: one operating system, two disks, no shares.
#include "tests/platform/WmiContract.h"

#include "platform/sim/SimWmi.h"
#include "platform/sim/SimWorld.h"

namespace quorvel::contract {
namespace {

// The value is taken by copy and moved on, so the temporaries made in the tables below pass
// through without a second copy.
sim::SimProperty Prop(const char* name, PropertyValue value) { return {std::string(name), std::move(value)}; }

// Subscripting with a new key creates the computer or class, so the world is built up in place.
sim::SimWmiWorld LocalComputer() {
    sim::SimWmiWorld world;
    sim::SimComputer& c = world.computers["ADMIN01"];
    // The outer braces list the instances and the inner ones hold one instance's properties, so
    // this class has exactly one instance.
    c.classes["Win32_OperatingSystem"].instances = {{
        Prop("BuildType", PropertyValue::Text("Multiprocessor Free")),
        Prop("Caption", PropertyValue::Text("Microsoft Windows 7 Professional")),
        Prop("CodeSet", PropertyValue::Text("1252")),
        Prop("FreePhysicalMemory", PropertyValue::Text("2097152")),
        Prop("InstallDate", PropertyValue::Text("20140101000000.000000+000")),
        Prop("Version", PropertyValue::Text("6.1.7601")),
    }};
    c.classes["Win32_ComputerSystem"].instances = {{
        Prop("NumberOfProcessors", PropertyValue::Integer(1)),
        Prop("TotalPhysicalMemory", PropertyValue::Text("4294967296")),
    }};
    // Two instances; the second has a null Size, unlike a property that is left out.
    c.classes["Win32_LogicalDisk"].instances = {
        {Prop("DeviceID", PropertyValue::Text("C:")), Prop("Name", PropertyValue::Text("C:")),
         Prop("Size", PropertyValue::Text("85899345920"))},
        {Prop("DeviceID", PropertyValue::Text("Z:")), Prop("Name", PropertyValue::Text("Z:")),
         Prop("Size", PropertyValue::Null())},
    };
    // The bare subscript makes the class exist with no instances. EmptyClass() names it, so the
    // two must stay in step.
    c.classes["Win32_Share"];
    return world;
}

class SimWmiEnv {
public:
    bool Ready() const { return true; }
    IWmiScripting& Wmi() { return wmi_; }
    // Must match the key used in LocalComputer().
    std::string Reachable() { return "ADMIN01"; }
    std::string EmptyClass() { return "Win32_Share"; }

private:
    // Declared before wmi_, because members are initialised in order of declaration and wmi_ is
    // constructed from it.
    sim::SimWmiWorld world_ = LocalComputer();
    sim::SimWmi wmi_{world_};
};

INSTANTIATE_TYPED_TEST_SUITE_P(Sim, WmiContract, SimWmiEnv);

}  // namespace
}  // namespace quorvel::contract
