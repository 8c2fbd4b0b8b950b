// Rows 28 and up: the five appending sections, their listing tests, the row
// counter and the table's capacity.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WmiFixtures.h"
#include "platform/sim/Transcript.h"

namespace quorvel {
namespace {

using namespace fixtures;
using Lines_ = std::vector<std::string>;

SimInstance Disk(std::string name) {
    return {
        Prop("Access", Int(0)),
        Prop("Description", Text("Local Fixed Disk")),
        Prop("FileSystem", Text("NTFS")),
        Prop("FreeSpace", Text("5368709120")),
        Prop("Name", Text(std::move(name))),
        Prop("ProviderName", Text("\\\\FILES\\data")),
        Prop("Size", Text("10737418240")),
        Prop("VolumeName", Text("SYSTEM")),
    };
}

// Started and State are parameters because they decide whether a service is listed. Tests rely on
// the order here: index 0 is Description and index 3 is PathName. Name is always "svc", so a row
// showing the display name cannot have taken it from there.
SimInstance Service(PropertyValue started, PropertyValue state, std::string display) {
    return {
        Prop("Description", Text("does " + display)),
        Prop("DisplayName", Text(display)),
        Prop("Name", Text("svc")),
        Prop("PathName", Text("C:\\svc.exe")),
        Prop("StartName", Text("LocalSystem")),
        Prop("Started", std::move(started)),
        Prop("State", std::move(state)),
    };
}

TEST(LogicalDisks, EachListedDiskAddsSevenRowsInTableOrder) {
    Machine m;
    SimInstance odd = Disk("D:");
    odd[3] = Prop("FreeSpace", Null());     // formatted zero
    odd[5] = Prop("ProviderName", Null());  // label, empty value
    odd[6] = Prop("size", Text("1"));       // another letter case: the row stays empty
    // Erasing comes last because it moves the later properties down by one; the indexes 3, 5 and 6
    // used above are those of the full list.
    odd.erase(odd.begin() + 1);             // no Description at all
    m.host.classes["Win32_LogicalDisk"] = Instances({Disk("C:"), Disk(""), Disk("   "), odd});
    const InfoTable t = m.Collect();
    // Of four disks, the ones named "" and "   " are left out, so two times seven rows follow row
    // 27 and the last is 41.
    ASSERT_EQ(t.UBound(), 27 + 14);
    // Sizes are bytes divided by 1,048,576: 10737418240 gives 10,240.00 and 5368709120 gives
    // 5,120.00. For D:, rows 37 and 38 stay ": " since Description is gone and "size" does not
    // match "Size"; the rows after them keep their places.
    EXPECT_EQ(Lines(t, 28, 41), (Lines_{
                                    "Drive Letter: C:",
                                    "\tFileSystem: NTFS",
                                    "\tDescription: Local Fixed Disk",
                                    "\tDisk Size: 10,240.00 Megs",
                                    "\tFree Space: 5,120.00 Megs",
                                    "\tVolume Name: SYSTEM",
                                    "\tRemote Name: \\\\FILES\\data",
                                    "Drive Letter: D:",
                                    "\tFileSystem: NTFS",
                                    ": ",
                                    ": ",
                                    "\tFree Space: 0.00 Megs",
                                    "\tVolume Name: SYSTEM",
                                    "\tRemote Name: ",
                                }));
}

TEST(LogicalDisks, NullOrUnreadableSizes) {
    Machine m;
    SimInstance d = Disk("C:");
    d[6] = Prop("Size", Null());
    // A value that cannot be read differs from a null one: the label appears with nothing after
    // it, whereas null is formatted as 0.00.
    d[3] = ValueFails("FreeSpace");
    m.host.classes["Win32_LogicalDisk"] = Instances({d});
    const InfoTable t = m.Collect();
    // The disk begins at row 28, so its size is at 28 + 3 = 31 and its free space at 32.
    EXPECT_EQ(Lines(t, 31, 32), (Lines_{"\tDisk Size: 0.00 Megs", "\tFree Space: "}));
}

TEST(Printers, FiveRowsPerPrinterWithBooleanWords) {
    Machine m;
    // The network flag is a parameter so that true, false and null can each be seen in the third
    // row of a printer.
    auto printer = [](const char* name, PropertyValue network) {
        return SimInstance{Prop("DriverName", Text("HP LaserJet 4")), Prop("Name", Text(name)),
                           Prop("Network", std::move(network)), Prop("PortName", Text("LPT1:")),
                           Prop("ShareName", Null())};
    };
    m.host.classes["Win32_Printer"] =
        Instances({printer("Laser", Bool(true)), printer(" ", Bool(true)), printer("Local", Bool(false)),
                   printer("Odd", Null())});
    const InfoTable t = m.Collect();
    // The printer named " " is not listed, which leaves three times five rows: Laser at 28 to 32,
    // Local at 33 to 37, Odd at 38 to 42.
    ASSERT_EQ(t.UBound(), 27 + 15);
    EXPECT_EQ(Lines(t, 28, 32), (Lines_{"Net Printer Name: Laser", "\tDriver Name: HP LaserJet 4",
                                        "\tIs Network Printer: True", "\tPort Name: LPT1:", "\tShare Name: "}));
    // Row 35 is 33 + 2, the network row of Local; row 40 below is 38 + 2, that of Odd, where null
    // gives neither True nor False.
    EXPECT_EQ(Lines(t, 35, 35)[0], "\tIs Network Printer: False");
    EXPECT_EQ(Lines(t, 40, 40)[0], "\tIs Network Printer: ");
}

TEST(Shares, TwoRowsPerShareAlsoWithoutPath) {
    Machine m;
    m.host.classes["Win32_Share"] = Instances({
        {Prop("Name", Text("ADMIN$")), Prop("Path", Text("C:\\WINNT"))},
        {Prop("Path", Text("C:\\x")), Prop("Name", Text("IPC$"))},
        {Prop("Name", Text("Empty")), Prop("Path", Text(""))},
        {Prop("Name", Text("NoPath"))},
        {Prop("Name", Text("\t"))},  // a tab is text: listed
        {Prop("Name", Null()), Prop("Path", Text("C:\\"))},
    });
    const InfoTable t = m.Collect();
    // IPC$ lists Path before Name and still comes out name first, so the order of rows does not
    // depend on the order of properties. An empty Path keeps its label, a missing one leaves ": ".
    // The share with a null name adds no rows even though it has a path.
    EXPECT_EQ(Lines(t, 28, t.UBound()), (Lines_{"Share Name: ADMIN$", "\tShare Path: C:\\WINNT", "Share Name: IPC$",
                                                "\tShare Path: C:\\x", "Share Name: Empty", "\tShare Path: ",
                                                "Share Name: NoPath", ": ", "Share Name: \t", ": "}));
}

TEST(Services, OnlyStartedAndRunningServicesAreListed) {
    // Both conditions have to hold. Started may be a boolean or the text "true" with spaces around
    // it, but neither "yes" nor the number -1 counts. State is compared without regard to case and
    // surrounding spaces.
    struct Case {
        PropertyValue started;
        PropertyValue state;
        bool listed;
    } cases[] = {
        {Bool(true), Text("Running"), true},
        {Bool(false), Text("Running"), false},
        {Bool(true), Text("Paused"), false},
        {Bool(true), Text("running"), true},
        {Bool(true), Text("  RuNNing  "), true},
        {Bool(true), Text("\tRunning"), false},  // only spaces are trimmed
        {Text(" true "), Text("Running"), true},
        {Text("yes"), Text("Running"), false},
        {Null(), Text("Running"), false},
        {Bool(true), Null(), false},
        {Int(-1), Text("Running"), false},
    };
    for (const Case& c : cases) {
        // A new machine for each case, so the upper bound tells about that one service: 27 + 4 =
        // 31 when listed, 27 when not.
        Machine m;
        m.host.classes["Win32_Service"] = Instances({Service(c.started, c.state, "Svc")});
        const InfoTable t = m.Collect();
        // The kind is checked before text() is called because one case has a null state.
        EXPECT_EQ(t.UBound(), c.listed ? 31 : 27) << (c.state.kind() == PropertyValue::Kind::Text ? c.state.text() : "");
    }
}

TEST(Services, ListedServicesAddTheirFourRowsInOrder) {
    Machine m;
    std::vector<SimInstance> services;
    for (int i = 0; i < 50; ++i) {
        // Every fifth service runs, S0 to S45, which makes ten; the other forty must leave no gap
        // in the rows.
        const bool running = i % 5 == 0;
        services.push_back(Service(Bool(running), Text(running ? "Running" : "Stopped"), "S" + std::to_string(i)));
    }
    // The service S10 is the third one listed and so starts at row 28 + 2 * 4 = 36. Its null
    // description keeps the label in row 37.
    services[10][0] = Prop("Description", Null());
    SimInstance missing = Service(Bool(true), Text("Running"), "Missing");
    missing.erase(missing.begin() + 3);  // no PathName
    services.push_back(missing);
    m.host.classes["Win32_Service"] = Instances(services);
    const InfoTable t = m.Collect();
    // Ten running services and the added one make eleven times four rows, so the last is 71 and
    // the block of Missing starts at 68.
    ASSERT_EQ(t.UBound(), 27 + 44);
    EXPECT_EQ(Lines(t, 28, 35), (Lines_{"Service Display Name: S0", "\tDescription: does S0", "\tPath Name: C:\\svc.exe",
                                        "\tStart Name: LocalSystem", "Service Display Name: S5",
                                        "\tDescription: does S5", "\tPath Name: C:\\svc.exe",
                                        "\tStart Name: LocalSystem"}));
    EXPECT_EQ(Lines(t, 36, 37), (Lines_{"Service Display Name: S10", "\tDescription: "}));
    EXPECT_EQ(Lines(t, 68, 71), (Lines_{"Service Display Name: Missing", "\tDescription: does Missing", ": ",
                                        "\tStart Name: LocalSystem"}));
}

TEST(NetworkAdapters, FourRowsPerConfigurationWithACaption) {
    Machine m;
    m.host.classes["Win32_NetworkAdapterConfiguration"] = Instances({
        {Prop("Caption", Text("[00000001] NE2000")), Prop("Description", Text("NE2000 Compatible")),
         Prop("IPEnabled", Bool(true)), Prop("MACAddress", Null()), Prop("ServiceName", Text("NE2000"))},
        {Prop("Caption", Text("  ")), Prop("MACAddress", Text("00:11:22:33:44:55"))},
    });
    const InfoTable t = m.Collect();
    // The service name comes before the description although the instance gives them the other way
    // round. IPEnabled has no row, the null MACAddress keeps its label, and the configuration with
    // a blank caption is left out despite its address.
    EXPECT_EQ(Lines(t, 28, t.UBound()), (Lines_{"NIC Name: [00000001] NE2000", "\tNIC Service Name: NE2000",
                                                "\tNIC Description: NE2000 Compatible", "\tMAC Address: "}));
}

// Every section in its place: one query each with flag 16, rows in section order.
TEST(Collector, SectionsRunInOrderOnOneConnection) {
    Machine m;
    // The classes are filled in the reverse of the section order, so the order checked below has
    // to come from the collector.
    m.host.classes["Win32_NetworkAdapterConfiguration"] = Instances({{Prop("Caption", Text("nic"))}});
    m.host.classes["Win32_Service"] = Instances({Service(Bool(true), Text("Running"), "svc")});
    m.host.classes["Win32_Share"] = Instances({{Prop("Name", Text("share"))}});
    m.host.classes["Win32_Printer"] = Instances({{Prop("Name", Text("printer"))}});
    m.host.classes["Win32_LogicalDisk"] = Instances({Disk("C:")});
    sim::Transcript transcript;
    sim::SimWmi wmi(m.world, &transcript);
    const InfoTable t = cWmiInfo(wmi, m.locale).GetWmiInfo("HOST");
    // There is a single connect line, so all seven queries share one connection. The eight
    // backslashes of the literal are four in the recorded line.
    EXPECT_EQ(transcript.lines(), (Lines_{"connect winMgmts:\\\\\\\\HOST", "instancesof Win32_OperatingSystem 16",
                                          "instancesof Win32_ComputerSystem 16", "instancesof Win32_LogicalDisk 16",
                                          "instancesof Win32_Printer 16", "instancesof Win32_Share 16",
                                          "instancesof Win32_Service 16",
                                          "instancesof Win32_NetworkAdapterConfiguration 16"}));
    // One item per section in section order: disk 28 to 34, printer 35 to 39, share 40 and 41,
    // service 42 to 45, adapter 46 to 49.
    ASSERT_EQ(t.UBound(), 27 + 7 + 5 + 2 + 4 + 4);
    EXPECT_EQ(Lines(t, 28, 28)[0], "Drive Letter: C:");
    EXPECT_EQ(Lines(t, 35, 35)[0], "Net Printer Name: printer");
    EXPECT_EQ(Lines(t, 40, 40)[0], "Share Name: share");
    EXPECT_EQ(Lines(t, 42, 42)[0], "Service Display Name: svc");
    EXPECT_EQ(Lines(t, 46, 49), (Lines_{"NIC Name: nic", ": ", ": ", ": "}));
}

TEST(Collector, FailingSectionsAppendNothingAndBrokenEnumerationsKeepWhatWasRead) {
    Machine m;
    m.host.classes["Win32_LogicalDisk"].queryError = true;
    // Win32_Printer not listed: InstancesOf fails.
    m.host.classes["Win32_Share"] = Instances({{Prop("Name", Text("A"))}, {Prop("Name", Text("B"))}});
    // Set after the assignment above, which replaces the whole entry and would wipe it. Share A is
    // delivered before the enumeration breaks and keeps its two rows; B is never seen.
    m.host.classes["Win32_Share"].breakAfter = 1;
    m.host.classes["Win32_Service"] = Instances({Service(Bool(true), Text("Running"), "svc")});
    // Breaking after 0 instances means the query itself succeeds but yields nothing, a different
    // path from the query error set for the disks.
    m.host.classes["Win32_Service"].breakAfter = 0;
    m.host.classes["Win32_NetworkAdapterConfiguration"] = Instances({{Prop("Caption", Text("nic"))}});
    const InfoTable t = m.Collect();
    // 2 share rows + 4 adapter rows; row 33 is the last, never an extra empty row.
    ASSERT_EQ(t.UBound(), 33);
    EXPECT_EQ(Lines(t, 28, 33), (Lines_{"Share Name: A", ": ", "NIC Name: nic", ": ", ": ", ": "}));
}

TEST(Collector, NothingToAppendLeavesRowsZeroToTwentySeven) {
    Machine m;
    for (const char* c : {"Win32_LogicalDisk", "Win32_Printer", "Win32_Share", "Win32_Service",
                          "Win32_NetworkAdapterConfiguration"}) {
        // The classes exist and are empty, so each query succeeds without an instance; a class
        // left out of the map would fail instead.
        m.host.classes[c] = Instances({});
    }
    EXPECT_EQ(m.Collect().UBound(), 27);
}

// 281 disks (1967 rows) and 3 shares fill rows 28 to 2000 exactly; each share
// more goes past the capacity: its rows come back empty but are counted.
TEST(Collector, RowsPastTheCapacityComeBackEmptyButCounted) {
    for (const int shares : {3, 5}) {
        Machine m;
        m.host.classes["Win32_LogicalDisk"] = Instances(std::vector<SimInstance>(281, Disk("C:")));
        std::vector<SimInstance> s;
        for (int i = 0; i < shares; ++i) s.push_back({Prop("Name", Text("S" + std::to_string(i)))});
        m.host.classes["Win32_Share"] = Instances(s);
        m.host.classes["Win32_NetworkAdapterConfiguration"] = Instances({{Prop("Caption", Text("nic"))}});
        const InfoTable t = m.Collect();
        // The adapter's four rows always lie past row 2000 and each share beyond the third adds
        // two: 3 shares end at 2004, 5 shares at 2008.
        const int last = 2000 + (shares - 3) * 2 + 4;
        ASSERT_EQ(t.UBound(), last);
        // The 281 disks end at row 27 + 1967 = 1994, the last one's Remote Name; the three shares
        // then take 1995 to 2000.
        EXPECT_EQ(Lines(t, 1994, 2000), (Lines_{"\tRemote Name: \\\\FILES\\data", "Share Name: S0", ": ",
                                                "Share Name: S1", ": ", "Share Name: S2", ": "}));
        // Four or eight rows are expected here, all empty: neither the extra shares nor the
        // adapter's caption may show through.
        EXPECT_EQ(Lines(t, 2001, last), Lines_(static_cast<size_t>(last - 2000), ": "));
    }
}

// A scripting layer over another that records whose Value was read and can
// refuse the properties of each class's first instance.
class ValueSpy final : public IWmiScripting {
public:
    explicit ValueSpy(IWmiScripting& inner) : inner_(inner) {}
    // Filled by Property::Value through a reference handed down every level, so the spy has to
    // outlive all objects obtained from it.
    std::set<std::string> read;
    // Copied into the services on connecting, so it has to be set before GetWmiInfo is called.
    bool failFirstProperties = false;

    std::unique_ptr<IWmiServices> ConnectByMoniker(std::string_view moniker) override {
        auto s = inner_.ConnectByMoniker(moniker);
        // As at each level below, a null result is passed on as null and not wrapped, so the
        // collector meets the same failures as without the spy.
        return s ? std::make_unique<Services>(std::move(s), read, failFirstProperties) : nullptr;
    }
    std::optional<WmiFailure> LastFailure() const override { return inner_.LastFailure(); }

private:
    struct Property final : IWmiProperty {
        Property(std::unique_ptr<IWmiProperty> p, std::set<std::string>& r) : inner(std::move(p)), read(r) {}
        std::optional<std::string> Name() override { return inner->Name(); }
        std::optional<PropertyValue> Value() override {
            // Reading a name leaves no trace, only reading a value does. A property whose name
            // cannot be read is recorded as "?".
            read.insert(inner->Name().value_or("?"));
            return inner->Value();
        }
        std::unique_ptr<IWmiProperty> inner;
        std::set<std::string>& read;
    };
    struct PropertySet final : IWmiPropertySet {
        PropertySet(std::unique_ptr<IWmiPropertySet> p, std::set<std::string>& r) : inner(std::move(p)), read(r) {}
        std::unique_ptr<IWmiProperty> Next() override {
            auto p = inner->Next();
            return p ? std::make_unique<Property>(std::move(p), read) : nullptr;
        }
        std::unique_ptr<IWmiPropertySet> inner;
        std::set<std::string>& read;
    };
    struct Object final : IWmiObject {
        Object(std::unique_ptr<IWmiObject> o, std::set<std::string>& r, bool f)
            : inner(std::move(o)), read(r), failing(f) {}
        std::unique_ptr<IWmiPropertySet> Properties_() override {
            // The inner object is not asked at all: null stands for properties that could not be
            // obtained.
            if (failing) return nullptr;
            auto p = inner->Properties_();
            return p ? std::make_unique<PropertySet>(std::move(p), read) : nullptr;
        }
        std::unique_ptr<IWmiObject> inner;
        std::set<std::string>& read;
        bool failing;
    };
    struct ObjectSet final : IWmiObjectSet {
        ObjectSet(std::unique_ptr<IWmiObjectSet> o, std::set<std::string>& r, bool f)
            : inner(std::move(o)), read(r), failFirst(f) {}
        std::unique_ptr<IWmiObject> Next() override {
            auto o = inner->Next();
            // Every first instance of a class cannot give its properties.
            return o ? std::make_unique<Object>(std::move(o), read, failFirst && count++ == 0) : nullptr;
        }
        std::optional<WmiFailure> Failure() const override { return inner->Failure(); }
        std::unique_ptr<IWmiObjectSet> inner;
        std::set<std::string>& read;
        bool failFirst;
        int count = 0;
    };
    struct Services final : IWmiServices {
        Services(std::unique_ptr<IWmiServices> s, std::set<std::string>& r, bool f)
            : inner(std::move(s)), read(r), failFirst(f) {}
        std::unique_ptr<IWmiObjectSet> InstancesOf(std::string_view c, long f) override {
            auto o = inner->InstancesOf(c, f);
            return o ? std::make_unique<ObjectSet>(std::move(o), read, failFirst) : nullptr;
        }
        std::optional<WmiFailure> LastFailure() const override { return inner->LastFailure(); }
        std::unique_ptr<IWmiServices> inner;
        std::set<std::string>& read;
        bool failFirst;
    };
    IWmiScripting& inner_;
};

TEST(Collector, ReadsValuesOnlyOfHandledProperties) {
    Machine m;
    m.host.classes["Win32_LogicalDisk"] = Instances({Disk("C:")});
    m.host.classes["Win32_Service"] = Instances({Service(Bool(false), Text("Stopped"), "svc")});
    sim::SimWmi substitute(m.world);
    ValueSpy spy(substitute);
    // The table is thrown away, as only the names gathered in the spy matter.
    cWmiInfo(spy, m.locale).GetWmiInfo("HOST");
    EXPECT_EQ(spy.read.count("Access"), 0u);
    EXPECT_EQ(spy.read.count("Name"), 1u);  // the disk's key; the service's Name is not handled
    EXPECT_EQ(spy.read.count("Size"), 1u);
    // The service is stopped and gets no rows, yet Started has to be read to find that out.
    EXPECT_EQ(spy.read.count("Started"), 1u);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

TEST(Collector, AnInstanceWithoutPropertiesIsSkipped) {
    Machine m;
    m.host.classes["Win32_OperatingSystem"] =
        Instances({{Prop("Caption", Text("first"))}, {Prop("Version", Text("second"))}});
    m.host.classes["Win32_Share"] = Instances({{Prop("Name", Text("A"))}, {Prop("Name", Text("B"))}});
    sim::SimWmi substitute(m.world);
    ValueSpy spy(substitute);
    spy.failFirstProperties = true;
    const InfoTable t = cWmiInfo(spy, m.locale).GetWmiInfo("HOST");
    // The caption belonged to the first instance, whose properties were refused, so its row stays
    // empty. The version in row 13 comes from the second instance, which shows that the
    // enumeration goes on after the refusal.
    EXPECT_EQ(Lines(t, 24, 24)[0], ": ");
    EXPECT_EQ(Lines(t, 13, 13)[0], "Version: second");
    // Share A is passed over without leaving empty rows behind: B takes rows 28 and 29, the second
    // being ": " for want of a Path.
    EXPECT_EQ(Lines(t, 28, t.UBound()), (Lines_{"Share Name: B", ": "}));
}

}  // namespace
}  // namespace quorvel
