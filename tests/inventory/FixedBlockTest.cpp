// Rows 0 to 27: the operating system and computer system sections, and the
// collector's steps around them.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WmiFixtures.h"
#include "platform/sim/Transcript.h"

namespace quorvel {
namespace {

using namespace fixtures;

// Runs the collector against a simulated computer and checks the 28 rows filled from the operating
// system and computer system classes. Two full fixtures hold raw property values, and
// kFullFixedBlock holds the text they must become, indexed by row number, so a changed fixture
// value needs its expected line changed too. The tests place instances on the simulated host
// first, then collect a table and compare its rows as "label: value" lines. An unfilled row has
// neither label nor value and reads ": ". Row 27 is the last fixed row, so rows appended for other
// classes start at 28.
SimInstance OperatingSystem() {
    return {
        Prop("BootDevice", Text("\\Device\\HarddiskVolume1")),  // not handled
        Prop("BuildType", Text("Uniprocessor Free")),
        Prop("Caption", Text("Microsoft Windows 2000 Server")),
        Prop("CodeSet", Text("1252")),
        Prop("CountryCode", Text("1")),
        Prop("FreePhysicalMemory", Text("524288")),
        Prop("FreeSpaceInPagingFiles", Int(1048576)),
        Prop("FreeVirtualMemory", Int(2097152)),
        Prop("InstallDate", Text("20040315093005.000000-300")),
        Prop("LastBootUpTime", Text("20061224181500.500000+060")),
        Prop("Locale", Text("0409")),
        Prop("NumberOfProcesses", Int(42)),
        Prop("NumberOfUsers", Int(3)),
        Prop("Organization", Text("Acme | Corp")),
        Prop("RegisteredUser", Text("Admin")),
        Prop("SizeStoredInPagingFiles", Int(1572864)),
        Prop("SystemDirectory", Text("C:\\WINNT\\system32")),
        Prop("TotalVirtualMemorySize", Text("3145728")),
        Prop("TotalVisibleMemorySize", Int(1047552)),
        Prop("Version", Text("5.0.2195")),
        Prop("WindowsDirectory", Text("C:\\WINNT")),
    };
}

// Supplies the eight properties behind the rows in kComputerSystemRowSet; the other 20 rows come
// from OperatingSystem(). The memory size is a byte count held as text: 268435456 / 1024 = 262144,
// shown in row 0 as "262,144.00 K".
SimInstance ComputerSystem() {
    return {
        Prop("Description", Text("AT/AT COMPATIBLE")),
        Prop("Domain", Text("CORP")),
        Prop("EnableDaylightSavingsTime", Bool(true)),
        Prop("Manufacturer", Text("Acme")),  // not handled
        Prop("NumberOfProcessors", Int(2)),
        Prop("PrimaryOwnerName", Text("Owner")),
        Prop("SystemType", Text("X86-based PC")),
        Prop("TotalPhysicalMemory", Text("268435456")),
        Prop("UserName", Text("CORP\\admin")),
    };
}

// The position in this list is the row number, so inserting a line shifts every expectation after
// it. Labels and values are compared character for character. Dates keep the clock time of the raw
// text and drop fraction and offset: 20061224181500.500000+060 becomes 6:15:00 PM.
const std::vector<std::string> kFullFixedBlock = {
    "Total Physical Memory: 262,144.00 K",
    "Free Physical Memory: 512.00 K",
    "Free Virtual Memory: 2,048.00 K",
    "Total Virtual Memmory Size: 3,072.00 K",
    "Total Visible Memory Size: 1,023.00 K",
    "Size Stored in Paging File(s): 1,536.00 K",
    "Free Space in Paging File(s): 1,024.00 K",
    "Code Set: 1252",
    "Country Code: 1",
    "Locale: 0409",
    "OS Installation Date: 3/15/2004 -- 9:30:05 AM",
    "Last Boot-up Time: 12/24/2006 -- 6:15:00 PM",
    "Organization: Acme | Corp",
    "Version: 5.0.2195",
    "System Type: X86-based PC",
    "Domain: CORP",
    "Windows Directory: C:\\WINNT",
    "System Directory: C:\\WINNT\\system32",
    "Number of Processors: 2",
    "Registered User: Admin",
    "Primary Owner Name: Owner",
    "Number of Users: 3",
    "Number of Processes: 42",
    "Build Type: Uniprocessor Free",
    "Caption: Microsoft Windows 2000 Server",
    "Description: AT/AT COMPATIBLE",
    "Daylight Savings Enabled: True",
    "Current User Name: CORP\\admin",
};

// Rows owned by Win32_ComputerSystem; a row missing here is expected from Win32_OperatingSystem.
// The owners interleave: row 13 (Version) belongs to the operating system, rows 14 and 15 to the
// computer system, row 16 to the operating system again.
const std::set<int> kComputerSystemRowSet = {0, 14, 15, 18, 20, 25, 26, 27};

TEST(FixedBlock, BothClassesFillAllRowsInRowOrder) {
    Machine m;
    m.host.classes["Win32_OperatingSystem"] = Instances({OperatingSystem()});
    m.host.classes["Win32_ComputerSystem"] = Instances({ComputerSystem()});
    const InfoTable t = m.Collect();
    EXPECT_EQ(t.UBound(), 27);
    EXPECT_EQ(Lines(t, 0, 27), kFullFixedBlock);
}

TEST(FixedBlock, UnderAnotherLocale) {
    Machine m;
    m.locale = German();
    m.host.classes["Win32_OperatingSystem"] = Instances({OperatingSystem()});
    m.host.classes["Win32_ComputerSystem"] = Instances({ComputerSystem()});
    const InfoTable t = m.Collect();
    // 268435456 / 1024 = 262144 as before, now with a point between groups and a comma before the
    // decimals.
    EXPECT_EQ(t.Cell(0, InfoTable::kValue), "262.144,00 K");
    EXPECT_EQ(t.Cell(2, InfoTable::kValue), "2.048,00 K");
    EXPECT_EQ(t.Cell(10, InfoTable::kValue), "15.03.2004 -- 09:30:05");
    EXPECT_EQ(t.Cell(11, InfoTable::kValue), "24.12.2006 -- 18:15:00");
    EXPECT_EQ(t.Cell(26, InfoTable::kValue), "True");  // words, not localised
}

TEST(FixedBlock, EachSectionWritesOnlyItsOwnRows) {
    for (const bool operatingSystem : {true, false}) {
        Machine m;
        if (operatingSystem) {
            m.host.classes["Win32_OperatingSystem"] = Instances({OperatingSystem()});
        } else {
            m.host.classes["Win32_ComputerSystem"] = Instances({ComputerSystem()});
        }
        const InfoTable t = m.Collect();
        // A fatal check, because the loop below reads rows 0 to 27 and needs them to exist.
        ASSERT_EQ(t.UBound(), 27);
        for (int r = 0; r <= 27; ++r) {
            // A row is filled when its owning class is the one installed in this pass. Row 0 is in
            // the set, so the pass with the operating system alone expects ": " there, and the
            // other pass expects the total physical memory line.
            const bool mine = kComputerSystemRowSet.count(r) != 0 ? !operatingSystem : operatingSystem;
            EXPECT_EQ(Lines(t, r, r)[0], mine ? kFullFixedBlock[static_cast<size_t>(r)] : ": ")
                << "row " << r << (operatingSystem ? " (OS only)" : " (CS only)");
        }
    }
}

TEST(FixedBlock, UnreachableComputerGivesTwentyEightEmptyRows) {
    Machine m;
    // The host has data to give, so a name trimmed to "HOST" would fill rows and fail the test.
    m.host.classes["Win32_OperatingSystem"] = Instances({OperatingSystem()});
    sim::Transcript transcript;
    sim::SimWmi wmi(m.world, &transcript);
    // The name is used unchanged: "HOST " with its space is not "HOST".
    const InfoTable t = cWmiInfo(wmi, m.locale).GetWmiInfo("HOST ");
    EXPECT_EQ(t.UBound(), 27);
    EXPECT_EQ(Lines(t, 0, 27), std::vector<std::string>(28, ": "));
    // One line means that nothing is queried after the failed connection. The transcript escapes
    // backslashes, so the two in the moniker are recorded as four, which the literal here doubles
    // once more.
    EXPECT_EQ(transcript.lines(), std::vector<std::string>{"connect winMgmts:\\\\\\\\HOST "});
}

// Separates three results. A Null memory size counts as zero and prints "0.00 K"; a property that
// is present but yields no text leaves its label with an empty value; a property that is absent
// leaves the row without a label.
TEST(FixedBlock, NullAndUnreadableValues) {
    Machine m;
    m.host.classes["Win32_OperatingSystem"] = Instances({{
        Prop("FreePhysicalMemory", Null()),   // K row: zero
        ValueFails("FreeVirtualMemory"),      // K row, unreadable: label only
        Prop("CodeSet", Null()),              // as read
        Prop("InstallDate", Null()),          // date
        Prop("LastBootUpTime", Text("soon")),  // date that cannot be read: empty text
        ValueFails("Version"),
        Prop("NumberOfUsers", PropertyValue::Other()),
        Prop("Caption", PropertyValue::Empty()),
    }});
    m.host.classes["Win32_ComputerSystem"] = Instances({{
        Prop("TotalPhysicalMemory", Null()),
        Prop("UserName", Null()),
        Prop("NumberOfProcessors", Int(2)),
    }});
    const InfoTable t = m.Collect();
    const std::vector<std::string> expected = {
        "Total Physical Memory: 0.00 K", "Free Physical Memory: 0.00 K", "Free Virtual Memory: ", ": ", ": ",
        ": ", ": ", "Code Set: ", ": ", ": ", "OS Installation Date: ", "Last Boot-up Time: ", ": ",
        "Version: ", ": ", ": ", ": ", ": ", "Number of Processors: 2", ": ", ": ", "Number of Users: ", ": ",
        ": ", "Caption: ", ": ", ": ", "Current User Name: ",
    };
    EXPECT_EQ(Lines(t, 0, 27), expected);
}

// The label is written together with a matched property, so a near miss in case or spacing leaves
// the whole row at ": ". Version comes after the property with the unreadable name and must still
// arrive, which shows that the loop goes on past it.
TEST(FixedBlock, NamesMatchExactlyAndUnreadableNamesAreIgnored) {
    Machine m;
    m.host.classes["Win32_OperatingSystem"] = Instances({{
        Prop("caption", Text("lower")),
        Prop("Caption ", Text("space")),
        NameFails(Text("nameless")),
        Prop("Version", Text("5.0")),
    }});
    m.host.classes["Win32_ComputerSystem"] = Instances({{Prop("username", Text("x")), Prop("USERNAME", Text("y"))}});
    const InfoTable t = m.Collect();
    EXPECT_EQ(Lines(t, 24, 24)[0], ": ");
    EXPECT_EQ(Lines(t, 27, 27)[0], ": ");
    EXPECT_EQ(Lines(t, 13, 13)[0], "Version: 5.0");
}

// Instances are merged row by row, not replaced as a whole. The second one overwrites Caption, but
// its Null Version and unreadable BuildType leave "1.0" and "free" standing, and the third adds
// Organization without clearing the rest.
TEST(FixedBlock, LaterInstancesWinWhereTheySupplyAValue) {
    Machine m;
    m.host.classes["Win32_OperatingSystem"] = Instances({
        {Prop("Caption", Text("first")), Prop("Version", Text("1.0")), Prop("BuildType", Text("free"))},
        {Prop("Caption", Text("second")), Prop("Version", Null()), ValueFails("BuildType")},
        {Prop("Organization", Text("third"))},
    });
    const InfoTable t = m.Collect();
    EXPECT_EQ(Lines(t, 24, 24)[0], "Caption: second");
    EXPECT_EQ(Lines(t, 13, 13)[0], "Version: 1.0");
    EXPECT_EQ(Lines(t, 23, 23)[0], "Build Type: free");
    EXPECT_EQ(Lines(t, 12, 12)[0], "Organization: third");
}

TEST(FixedBlock, AFailingClassLeavesTheOtherSectionsRunning) {
    Machine m;
    m.host.classes["Win32_OperatingSystem"].queryError = true;
    // Were the second instance read, "LATER" would replace "CORP" under the rule that later
    // instances win, so row 15 shows where the enumeration stopped.
    m.host.classes["Win32_ComputerSystem"] = Instances({ComputerSystem(), {Prop("Domain", Text("LATER"))}});
    m.host.classes["Win32_ComputerSystem"].breakAfter = 1;  // the second instance is never reached
    m.host.classes["Win32_Share"] = Instances({{Prop("Name", Text("C$")), Prop("Path", Text("C:\\"))}});
    const InfoTable t = m.Collect();
    // One share appends two rows, 28 and 29, after the fixed block. The block keeps its size
    // although the operating system query failed.
    ASSERT_EQ(t.UBound(), 29);
    EXPECT_EQ(Lines(t, 15, 15)[0], "Domain: CORP");
    EXPECT_EQ(Lines(t, 24, 24)[0], ": ");
    EXPECT_EQ(Lines(t, 28, 29), (std::vector<std::string>{"Share Name: C$", "\tShare Path: C:\\"}));
}

}  // namespace
}  // namespace quorvel
