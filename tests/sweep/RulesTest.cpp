// The sweep's rules as tables: the computers file, the order and duplicates
// of the computer list, the browse list, file names, CSV quoting, seconds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sweep/ComputerList.h"
#include "sweep/Csv.h"
#include "sweep/FileNames.h"
#include "sweep/Sweep.h"

namespace quorvel::sweep {
namespace {

using Names = std::vector<std::string>;

TEST(ComputersFile, LinesBecomeNames) {
    struct Case {
        const char* what;
        std::string bytes;
        Names names;
    };
    // Some literals are split in two because a hex escape takes every hex digit that follows it:
    // the F of FILES would join the escape for the byte 0xBF if the strings were one. The rows fix
    // the order of the rules. The mark goes only at the very start, and LF ends a line with a CR
    // just before it dropped. Spaces and tabs are then trimmed at both ends, and what is empty or
    // begins with # is skipped.
    const Case cases[] = {
        {"LF", "A\nB\n", {"A", "B"}},
        {"CR LF, last line unended", "A\r\nB\r\nC", {"A", "B", "C"}},
        {"byte-order mark", "\xEF\xBB\xBF" "FILES\r\n", {"FILES"}},
        {"only a byte-order mark", "\xEF\xBB\xBF", {}},
        {"empty", "", {}},
        {"blank lines of spaces and tabs", "\n  \n\t\r\nA\n \t \n", {"A"}},
        {"comments, also indented", "# all\nA\n   # B\n\t#C\nD # not a comment\n", {"A", "D # not a comment"}},
        {"blanks around a name go, inside it stay", " \tWEB 01 \t\r\n", {"WEB 01"}},
        {"a mark inside the text is text", "A\n\xEF\xBB\xBF" "B\n", {"A", "\xEF\xBB\xBF" "B"}},
        {"non-ASCII names", "S\xC3\x9C" "D\n", {"S\xC3\x9C" "D"}},
        {"a lone CR is not a line end", "A\rB\n", {"A\rB"}},
    };
    for (const Case& c : cases) {
        // The rows share one assertion line, so the trace is what tells which of them failed.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseComputersFile(c.bytes), c.names);
    }
}

// Names are compared trimmed and without regard to letter case, also outside ASCII, so the two
// spellings of M\xC3\xA4il are one computer. The first spelling met is the one kept: "files" stays
// although "FILES" comes later, and "DB " in the third source is dropped because the second
// already gave "db".
TEST(ComputerListOrder, SourcesInOrderLaterDuplicatesDropped) {
    ComputerList list;
    list.Add({"files", "ADMIN01", " Files", "web"});
    list.Add({"FILES", "Admin01\t", "db", "WEB"});
    list.Add({"DB ", "mail", "M\xC3\xA4il", "M\xC3\x84IL"});
    EXPECT_EQ(list.names(), (Names{"files", "ADMIN01", "web", "db", "mail", "M\xC3\xA4il"}));
}

TEST(BrowseList, TheWindowsListWithTheLocalComputerByName) {
    ServerTable servers(5);
    const char* rows[][2] = {{"FILES", "File server"}, {" admin01 ", "Admin"}, {"   ", "blank"},
                             {"WEB ", "Web"}, {"ADMIN01", "Admin again"}};
    // The loop bound, the table's size and the number of rows are all 5 and have to change
    // together.
    for (int r = 0; r < 5; ++r) {
        servers.Store(r, ServerTable::kName, rows[r][0]);
        servers.Store(r, ServerTable::kComment, rows[r][1]);
    }
    // " admin01 " and the second "ADMIN01" both match the local name once trimmed and case-folded,
    // so only the leading entry stays. The blank name is dropped, while "WEB " keeps its trailing
    // blank because names are handed on as they were listed.
    EXPECT_EQ(BrowseListComputers("ADMIN01", servers), (Names{"ADMIN01", "FILES", "WEB "}));
    EXPECT_EQ(BrowseListComputers("ADMIN01", std::nullopt), (Names{"ADMIN01"}));
    // No local name: the window's "[Local Computer]" could not be inventoried.
    EXPECT_EQ(BrowseListComputers("", servers), (Names{"FILES", " admin01 ", "WEB ", "ADMIN01"}));
}

TEST(FileNames, SafeForWindows) {
    struct Case {
        const char* computer;
        const char* stem;
    };
    // Forbidden characters and controls become one underscore each, and a control that takes two
    // bytes, such as C2 85, also gives just one. The device name check looks at the part before
    // the first dot, ignoring blanks at its end, and runs on the replaced text: "<CON" is already
    // "_CON" and gets no second underscore.
    const Case cases[] = {
        {"FILES", "FILES"},
        {"a\\b/c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {"tab\there", "tab_here"},
        {"nul\x01\x1F\x7F" "end", "nul___end"},
        {"c1\xC2\x85" "x", "c1_x"},
        {"\xC3\x9C" "ber", "\xC3\x9C" "ber"},  // a letter, not a control
        {"CON", "_CON"},
        {"con", "_con"},
        {"Aux", "_Aux"},
        {"nul.backup", "_nul.backup"},
        {"COM1", "_COM1"},
        {"lpt9.x.y", "_lpt9.x.y"},
        {"CON ", "_CON "},
        {"PRN .old", "_PRN .old"},
        {"COM10", "COM10"},
        {"COM0", "COM0"},
        {"CONSOLE", "CONSOLE"},
        {"X.CON", "X.CON"},
        {"C:ON", "C_ON"},
        {"CO?", "CO_"},
        {"<CON", "_CON"},
        {"A.", "A."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.computer);
        EXPECT_EQ(SafeFileStem(c.computer), c.stem);
    }
}

TEST(FileNames, CollisionsNumberedInComputerOrder) {
    // Names collide regardless of letter case, and a numbered name counts as taken too. "a:b"
    // gives a_b, "A*B" becomes A_B (2) and "a?b" a_b (3), so the computer really called "A_B (2)"
    // has to become A_B (2) (2).
    EXPECT_EQ(ReportFileNames({"web", "a:b", "A*B", "files", "a?b", "WEB.", "web_", "A_B (2)", "con", "_CON"}),
              (Names{"web.TXT", "a_b.TXT", "A_B (2).TXT", "files.TXT", "a_b (3).TXT", "WEB..TXT", "web_.TXT",
                     "A_B (2) (2).TXT", "_con.TXT", "_CON (2).TXT"}));
}

TEST(Csv, FieldsQuotedOnlyWhenTheyMustBe) {
    struct Case {
        const char* text;
        const char* field;
    };
    // A comma, a quote, CR or LF forces quoting, and inner quotes are doubled, so a single quote
    // becomes four. Blanks, tabs and semicolons do not.
    const Case cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {" spaces ", " spaces "},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"cr\r", "\"cr\r\""},
        {"tab\tstays", "tab\tstays"},
        {"semi;colon", "semi;colon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CsvField(c.text), c.field);
    }
    // The empty last field still leaves its comma, so the column count holds.
    EXPECT_EQ(CsvLine({"a", "b,c", ""}), "a,\"b,c\",\r\n");
}

TEST(Seconds, OneDecimalWithAFullStop) {
    // 0.05001 stays clear of the exact half, and 12.96 carries into the whole seconds.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0.0"}, {0.04, "0.0"}, {0.05001, "0.1"}, {1.26, "1.3"}, {12.96, "13.0"}, {60.0, "60.0"}, {3600.4, "3600.4"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(SecondsText(seconds), text) << seconds;
}

TEST(CsvColumns, HeaderHasTheFixedBlockPropertiesAndSectionCounts) {
    const Names& header = CsvHeader();
    // An assertion that ends the test, since the lines below index into the header and would read
    // past a shorter one.
    ASSERT_EQ(header.size(), 7u + 28u + 5u);
    EXPECT_EQ(Names(header.begin(), header.begin() + 8),
              (Names{"Computer", "Status", "Problems", "Started", "Seconds", "PlatformId", "WorkstationComments",
                     "TotalPhysicalMemory"}));
    EXPECT_EQ(header[7 + 3], "TotalVirtualMemorySize");
    EXPECT_EQ(header[7 + 10], "InstallDate");
    EXPECT_EQ(header[7 + 14], "SystemType");
    EXPECT_EQ(header[7 + 27], "UserName");
    EXPECT_EQ(Names(header.end() - 5, header.end()),
              (Names{"LogicalDisks", "Printers", "Shares", "RunningServices", "NetworkAdapters"}));
}

TEST(CsvColumns, StartedIsUtc) {
    using namespace std::chrono;
    // The 999 milliseconds are cut off, not rounded up to second 06.
    EXPECT_EQ(UtcText(sys_days(year{2026} / 1 / 2) + hours(3) + minutes(4) + seconds(5) + milliseconds(999)),
              "2026-01-02T03:04:05Z");
    EXPECT_EQ(UtcText(sys_days(year{1999} / 12 / 31) + hours(23) + minutes(59) + seconds(59)),
              "1999-12-31T23:59:59Z");
}

}  // namespace
}  // namespace quorvel::sweep
