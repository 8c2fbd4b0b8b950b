// The substitute WMI provider: what it records and every failure it serves.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/inventory/WmiFixtures.h"
#include "platform/sim/SimWmi.h"
#include "platform/sim/Transcript.h"

namespace quorvel {
namespace {

using namespace fixtures;

// HOST has a class for each way a query can go: broken off, refused, empty, and read to its end
// with faulty properties.
sim::SimWmiWorld World() {
    sim::SimWmiWorld w;
    sim::SimComputer& c = w.computers["HOST"];
    c.classes["Win32_Share"] = Instances({{Prop("Name", Text("C$"))}, {Prop("Name", Text("D$"))}, {Prop("Name", Text("E$"))}});
    c.classes["Win32_Share"].breakAfter = 2;
    c.classes["Win32_Printer"].queryError = true;
    // A class that exists without instances differs from one that is not listed: the first gives
    // an empty set, the second a null one.
    c.classes["Win32_Service"] = Instances({});
    // Three properties of one disk: a sound one, one whose name cannot be read, and one whose
    // value cannot be read.
    c.classes["Win32_LogicalDisk"] = Instances({{Prop("Name", Text("C:")), NameFails(Int(1)), ValueFails("Size")}});
    // The same name with a trailing space is a second computer, so a lookup that trimmed names
    // would not be told apart by the null check alone; the recorded moniker keeps the space as
    // well.
    w.computers["HOST "] = {};
    return w;
}

TEST(SimWmi, ConnectLooksTheNameUpLiterallyAndRecordsTheMoniker) {
    const sim::SimWmiWorld world = World();
    sim::Transcript transcript;
    sim::SimWmi wmi(world, &transcript);
    EXPECT_NE(wmi.ConnectByMoniker("winMgmts:\\\\HOST"), nullptr);
    EXPECT_NE(wmi.ConnectByMoniker("winMgmts:\\\\HOST "), nullptr);  // trailing space is part of the name
    EXPECT_EQ(wmi.ConnectByMoniker("winMgmts:\\\\host"), nullptr);
    EXPECT_EQ(wmi.ConnectByMoniker("winMgmts:\\\\OTHER"), nullptr);
    // HOST exists, but a moniker without the two backslashes, or without the prefix, does not
    // reach it.
    EXPECT_EQ(wmi.ConnectByMoniker("winMgmts:HOST"), nullptr);
    EXPECT_EQ(wmi.ConnectByMoniker("HOST"), nullptr);
    // Every attempt is recorded, refused ones included, in the order made. The transcript doubles
    // each backslash: the two in the moniker become four in the line, written as eight in the
    // literal.
    const std::vector<std::string> expected = {
        "connect winMgmts:\\\\\\\\HOST",  "connect winMgmts:\\\\\\\\HOST ", "connect winMgmts:\\\\\\\\host",
        "connect winMgmts:\\\\\\\\OTHER", "connect winMgmts:HOST",          "connect HOST",
    };
    EXPECT_EQ(transcript.lines(), expected);
}

TEST(SimWmi, InstancesOfServesClassesInOrderAndItsFailures) {
    const sim::SimWmiWorld world = World();
    sim::Transcript transcript;
    sim::SimWmi wmi(world, &transcript);
    auto services = wmi.ConnectByMoniker("winMgmts:\\\\HOST");
    ASSERT_NE(services, nullptr);

    // A refused class and a missing one both give a null set. Neither spoils the connection, which
    // goes on to serve the queries below.
    EXPECT_EQ(services->InstancesOf("Win32_Printer", 16), nullptr);  // query error
    EXPECT_EQ(services->InstancesOf("Win32_Missing", 16), nullptr);
    auto none = services->InstancesOf("Win32_Service", 16);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->Next(), nullptr);
    EXPECT_FALSE(none->Failed());  // exhausted, not broken off

    // Broken off after two of three instances.
    auto shares = services->InstancesOf("Win32_Share", 16);
    ASSERT_NE(shares, nullptr);
    std::vector<std::string> names;
    while (auto share = shares->Next()) names.push_back(share->Properties_()->Next()->Value().value().text());
    EXPECT_EQ(names, (std::vector<std::string>{"C$", "D$"}));
    // After the break the set stays at its end: another Next is null again and does not resume
    // with E$.
    EXPECT_EQ(shares->Next(), nullptr);
    EXPECT_TRUE(shares->Failed());

    // A query is recorded with its class and flags whether it works or not. Walking a set with
    // Next adds no lines.
    EXPECT_EQ(transcript.lines(), (std::vector<std::string>{"connect winMgmts:\\\\\\\\HOST",
                                                            "instancesof Win32_Printer 16",
                                                            "instancesof Win32_Missing 16",
                                                            "instancesof Win32_Service 16",
                                                            "instancesof Win32_Share 16"}));
}

TEST(SimWmi, PropertiesComeInOrderWithTheirNameAndValueFailures) {
    const sim::SimWmiWorld world = World();
    sim::SimWmi wmi(world);  // no transcript
    auto services = wmi.ConnectByMoniker("winMgmts:\\\\HOST");
    auto disk = services->InstancesOf("Win32_LogicalDisk", 16)->Next();
    ASSERT_NE(disk, nullptr);
    auto props = disk->Properties_();
    auto name = props->Next();
    EXPECT_EQ(name->Name(), "Name");
    EXPECT_EQ(name->Value(), Text("C:"));
    auto nameless = props->Next();
    // A failed read is an empty optional for that part only: the value beside the unreadable name
    // is still there, and the walk goes on to the next property.
    EXPECT_EQ(nameless->Name(), std::nullopt);
    EXPECT_EQ(nameless->Value(), Int(1));
    auto unreadable = props->Next();
    EXPECT_EQ(unreadable->Name(), "Size");
    EXPECT_EQ(unreadable->Value(), std::nullopt);
    EXPECT_EQ(props->Next(), nullptr);

    // The copy lets this case change the break without touching the const world. With a break
    // after 0, the query itself still works and gives a set, but the first Next is already null
    // although three shares are listed.
    sim::SimWmiWorld breaksAtOnce = world;
    breaksAtOnce.computers["HOST"].classes["Win32_Share"].breakAfter = 0;
    sim::SimWmi wmi2(breaksAtOnce);
    EXPECT_EQ(wmi2.ConnectByMoniker("winMgmts:\\\\HOST")->InstancesOf("Win32_Share", 16)->Next(), nullptr);
}

}  // namespace
}  // namespace quorvel
