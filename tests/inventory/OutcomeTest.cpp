// What the collector tells a caller that asks: the connection, the classes
// whose query or enumeration failed in the collector's order, the blocks
// appended; and names that are never sent to the platform.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WmiFixtures.h"
#include "platform/sim/SimWmi.h"
#include "platform/sim/Transcript.h"

namespace quorvel {
namespace {

using namespace fixtures;

// Checks the WmiOutcome that the collector fills beside its table: whether it connected, which
// classes failed and how many blocks each appended section wrote. Healthy() sets up a computer
// that answers everything, and the cases then damage single classes and compare the outcome with
// what should remain. Other tests use a platform that returns null objects, and computer names
// that must be stopped before a connection is tried. Asking for an outcome must leave the table as
// it would be without one.
SimInstance Disk(const std::string& name) { return {Prop("Name", Text(name))}; }
// Started and State agree here, so the tests do not depend on which of them the collector reads. A
// stopped service adds no block, which is why the two services in Healthy() count as one.
SimInstance Service(bool started, const std::string& name) {
    return {Prop("Started", Bool(started)), Prop("State", Text(started ? "Running" : "Stopped")),
            Prop("DisplayName", Text(name))};
}

// A computer that answers every class: two disks, one printer, no share,
// one running service of two, one adapter.
void Healthy(sim::SimComputer& c) {
    c.classes["Win32_OperatingSystem"] = Instances({{Prop("Caption", Text("OS"))}});
    c.classes["Win32_ComputerSystem"] = Instances({{Prop("UserName", Text("CORP\\admin"))}});
    c.classes["Win32_LogicalDisk"] = Instances({Disk("C:"), Disk("D:")});
    c.classes["Win32_Printer"] = Instances({{Prop("Name", Text("Laser"))}});
    // An existing class without instances is a success with zero blocks. A class missing from the
    // map is a failure instead, as the case that erases Win32_OperatingSystem shows.
    c.classes["Win32_Share"] = Instances({});
    c.classes["Win32_Service"] = Instances({Service(true, "Spooler"), Service(false, "Fax")});
    c.classes["Win32_NetworkAdapterConfiguration"] = Instances({{Prop("Caption", Text("NIC"))}});
}

TEST(CollectorOutcome, ConnectionFailedClassesAndBlocks) {
    // The spoil member is a plain function pointer, so the lambdas in the table cannot capture.
    // The blocks count disks, printers, shares, running services and adapters, in that order; the
    // two fixed sections have no count, and their failures show in the failed list alone.
    struct Case {
        const char* what;
        void (*spoil)(sim::SimComputer&);
        std::vector<std::string> failed;
        std::array<std::int32_t, 5> blocks;
    };
    const Case cases[] = {
        {"every class answers", [](sim::SimComputer&) {}, {}, {2, 1, 0, 1, 1}},
        {"queries refused or classes missing",
         [](sim::SimComputer& c) {
             // The service class is spoiled first yet expected second, because the failed list
             // follows the order in which the collector works.
             c.classes["Win32_Service"].queryError = true;
             c.classes.erase("Win32_OperatingSystem");
         },
         {"Win32_OperatingSystem", "Win32_Service"},
         {2, 1, 0, 0, 1}},
        {"enumerations broken off, what came before stays",
         [](sim::SimComputer& c) {
             // One disk is delivered before the break, so the block count falls from 2 to 1 and
             // the class is still reported as failed.
             c.classes["Win32_LogicalDisk"].breakAfter = 1;
             // Broken before the first instance. The class feeds fixed rows, so no block count
             // changes.
             c.classes["Win32_ComputerSystem"].breakAfter = 0;
             c.classes["Win32_NetworkAdapterConfiguration"].breakAfter = 1;  // after its last instance
         },
         {"Win32_ComputerSystem", "Win32_LogicalDisk", "Win32_NetworkAdapterConfiguration"},
         {1, 1, 0, 1, 1}},
        {"a break beyond the last instance is never reached",
         [](sim::SimComputer& c) { c.classes["Win32_Share"].breakAfter = 1; },
         {},
         {2, 1, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        Healthy(m.host);
        // Must follow Healthy(), which assigns whole classes and would undo the damage.
        c.spoil(m.host);
        sim::SimWmi wmi(m.world);
        WmiOutcome outcome;
        // A stale entry from an earlier use. The collector has to clear it, or the case that
        // expects no failures would list "left over".
        outcome.failures = {{"left over", std::nullopt}};
        const InfoTable table = cWmiInfo(wmi, m.locale).GetWmiInfo("HOST", outcome);
        EXPECT_TRUE(outcome.connected);
        EXPECT_EQ(outcome.FailedClasses(), c.failed);
        EXPECT_EQ(outcome.appendedBlocks, c.blocks);

        // Asking changes nothing of the table.
        sim::SimWmi again(m.world);
        const InfoTable plain = cWmiInfo(again, m.locale).GetWmiInfo("HOST");
        EXPECT_EQ(Lines(table, 0, table.UBound()), Lines(plain, 0, plain.UBound()));
    }
}

// Classes that were never asked do not count as failed, so a caller must look at the connected
// flag before reading an empty failure list as success.
TEST(CollectorOutcome, AnUnreachableComputerHasNoFailedClasses) {
    Machine m;
    Healthy(m.host);
    sim::SimWmi wmi(m.world);
    WmiOutcome outcome;
    const InfoTable table = cWmiInfo(wmi, m.locale).GetWmiInfo("ELSEWHERE", outcome);
    EXPECT_FALSE(outcome.connected);
    EXPECT_TRUE(outcome.failures.empty());
    EXPECT_EQ(outcome.appendedBlocks, (std::array<std::int32_t, 5>{}));
    EXPECT_EQ(table.UBound(), 27);
}

// This platform connects and reports no failure anywhere, so the null pointers are the sole sign
// that something went wrong. Two classes deliver an object without a property set, one for a fixed
// section and one for an appended section; the other five deliver no object set at all.
TEST(CollectorOutcome, AnInstanceWithoutPropertiesFailsItsClass) {
    struct NoProperties final : IWmiScripting {
        struct Object final : IWmiObject {
            std::unique_ptr<IWmiPropertySet> Properties_() override { return nullptr; }
        };
        struct Set final : IWmiObjectSet {
            bool given = false;
            // Hands out one object and then ends normally, so the failure has to come from the
            // object's missing property set and not from the enumeration.
            std::unique_ptr<IWmiObject> Next() override {
                if (given) return nullptr;
                given = true;
                return std::make_unique<Object>();
            }
            std::optional<WmiFailure> Failure() const override { return std::nullopt; }
        };
        struct Services final : IWmiServices {
            std::unique_ptr<IWmiObjectSet> InstancesOf(std::string_view c, long) override {
                return c == "Win32_Share" || c == "Win32_OperatingSystem" ? std::make_unique<Set>() : nullptr;
            }
            std::optional<WmiFailure> LastFailure() const override { return std::nullopt; }
        };
        std::unique_ptr<IWmiServices> ConnectByMoniker(std::string_view) override {
            return std::make_unique<Services>();
        }
        std::optional<WmiFailure> LastFailure() const override { return std::nullopt; }
    } wmi;
    WmiOutcome outcome;
    (void)cWmiInfo(wmi, LocaleSettings{}).GetWmiInfo("HOST", outcome);
    EXPECT_EQ(outcome.FailedClasses(),
              (std::vector<std::string>{"Win32_OperatingSystem", "Win32_ComputerSystem", "Win32_LogicalDisk",
                                        "Win32_Printer", "Win32_Share", "Win32_Service",
                                        "Win32_NetworkAdapterConfiguration"}));
}

TEST(CollectorOutcome, NamesOfMoreThanOneComputerAreNeverSent) {
    // The explicit length keeps the NUL inside the name; built from the literal alone, the string
    // would end after "A".
    const std::string names[] = {"A\\B", "A/B", std::string("A\0B", 3), "\\\\HOST", "HOST\\root\\default", "/"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Machine m;
        Healthy(m.world.computers[name]);  // even a world that would serve it literally
        sim::Transcript transcript;
        sim::SimWmi wmi(m.world, &transcript);
        WmiOutcome outcome;
        const InfoTable table = cWmiInfo(wmi, m.locale).GetWmiInfo(name, outcome);
        // Not even a connect line may appear, so the name is turned down before the platform is
        // called.
        EXPECT_TRUE(transcript.lines().empty());
        EXPECT_FALSE(outcome.connected);
        EXPECT_EQ(Lines(table, 0, table.UBound()), std::vector<std::string>(28, ": "));
    }
    // Neighbours of those characters are plain names and reach the platform.
    for (const std::string name : {"HOST ", "HO|ST", "HOST.corp", "HOST:1"}) {
        SCOPED_TRACE(name);
        // An empty world refuses the connection, which leaves the connect line as the whole
        // transcript.
        sim::SimWmiWorld world;
        sim::Transcript transcript;
        sim::SimWmi wmi(world, &transcript);
        (void)cWmiInfo(wmi, LocaleSettings{}).GetWmiInfo(name);
        EXPECT_EQ(transcript.lines(), std::vector<std::string>{"connect " + sim::Transcript::Escape("winMgmts:\\\\" + name)});
    }
}

}  // namespace
}  // namespace quorvel
