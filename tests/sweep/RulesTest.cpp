// The sweep's rules as tables: the computers file, names compared as Windows
// compares them, the order and duplicates of the computer list, the browse
// list, file names, CSV quoting, seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Text.h"
#include "sweep/ComputerList.h"
#include "sweep/Csv.h"
#include "sweep/FileNames.h"
#include "sweep/Sweep.h"

namespace quorvel::sweep {
namespace {

using Names = std::vector<std::string>;

// The bytes of a UTF-16 file with its byte-order mark, as PowerShell's '>' writes it.
std::string Utf16File(std::u16string_view text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char hi = static_cast<char>(unit >> 8);
        const char lo = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? hi : lo;
        bytes += bigEndian ? lo : hi;
    }
    return bytes;
}

Names NamesOf(std::string_view bytes) {
    const auto names = ParseComputersFile(bytes);
    EXPECT_TRUE(names.ok()) << names.error().description;
    return names ? names.value() : Names{};
}

TEST(ComputersFile, NamesInEachEncodingLineEndAndSeparator) {
    struct Case {
        const char* what;
        std::string bytes;
        Names names;
    };
    const Case cases[] = {
        {"LF", "A\nB\n", {"A", "B"}},
        {"CR LF, last line unended", "A\r\nB\r\nC", {"A", "B", "C"}},
        {"CR alone, and mixed", "A\rB\r\n\rC\n\rD", {"A", "B", "C", "D"}},
        {"byte-order mark", "\xEF\xBB\xBF" "FILES\r\n", {"FILES"}},
        {"only a byte-order mark", "\xEF\xBB\xBF", {}},
        {"empty", "", {}},
        {"blank lines of spaces and tabs", "\n  \n\t\r\nA\n \t \n", {"A"}},
        {"commas, spaces and tabs between names", "A,B C\tD\n,,E,, F ,\n", {"A", "B", "C", "D", "E", "F"}},
        {"comments to the end of the line", "# all\nA # the admin box\n   # B\n\t#C\nD#E,F\n", {"A", "D"}},
        {"a control character inside a comment", "# \x1B[1m\nA\n", {"A"}},
        {"\\\\NAME loses its backslashes", "\\\\FILES, \\\\\\\\ODD \\ONE\n", {"FILES", "\\\\ODD", "\\ONE"}},
        {"a mark inside the text is text", "A\n\xEF\xBB\xBF" "B\n", {"A", "\xEF\xBB\xBF" "B"}},
        {"non-ASCII names", "S\xC3\x9C" "D, \xCE\x91\xCE\x98\xCE\x97\xCE\x9D\xCE\x91\n", {"S\xC3\x9C" "D", "\xCE\x91\xCE\x98\xCE\x97\xCE\x9D\xCE\x91"}},
        {"UTF-16 LE", Utf16File(u"FILES\r\nWEB, DB\r\n# x\r\n", false), {"FILES", "WEB", "DB"}},
        {"UTF-16 BE", Utf16File(u"FILES\rWEB\tDB", true), {"FILES", "WEB", "DB"}},
        {"UTF-16 beyond the BMP and Greek", Utf16File(u"\U0001D400X \u0391\u0398\n", false),
         {"\xF0\x9D\x90\x80X", "\xCE\x91\xCE\x98"}},
        {"UTF-16, only the mark", Utf16File(u"", true), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NamesOf(c.bytes), c.names);
    }
}

TEST(ComputersFile, BadTextOrAControlCharacterNamesTheLine) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    };
    const Case cases[] = {
        {"invalid UTF-8", "A\nB\n\xFF\n", "line 3: the text is not valid UTF-8"},
        {"UTF-8 cut short, lines ended by CR", "A\rB\rC\xC3", "line 3: the text is not valid UTF-8"},
        {"a surrogate in UTF-8", "\xED\xA0\x80\n", "line 1: the text is not valid UTF-8"},
        {"a NUL", std::string("A\nB\0C\n", 6), "line 2: a name holds the control character U+0000"},
        {"DEL", "A\x7F\n", "line 1: a name holds the control character U+007F"},
        {"a C1 control", "\n\nA\xC2\x85\n", "line 3: a name holds the control character U+0085"},
        {"UTF-16 without a mark", std::string("A\0\n\0B\0", 6), "line 1: a name holds the control character U+0000"},
        {"a lone surrogate in UTF-16", Utf16File(u"A\nB\xD800\n", false), "line 2: the text is not valid UTF-16"},
        {"UTF-16 of an odd length", Utf16File(u"A\nB", true) + "x", "line 2: the text is not valid UTF-16"},
        {"only the backslashes", "A\n\\\\\n", "line 2: '\\\\' is not a computer name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto names = ParseComputersFile(c.bytes);
        ASSERT_FALSE(names.ok());
        EXPECT_EQ(names.error().description, c.error);
    }
}

TEST(Names, ComparedTrimmedAndUpperCasedByTheUnicodeMapping) {
    struct Case {
        const char* name;
        const char* key;
    };
    const Case cases[] = {
        {" files\t", "FILES"},
        {"\xCE\xB1\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xB1", "\xCE\x91\xCE\x98\xCE\x97\xCE\x9D\xCE\x91"},  // αθηνα: ΑΘΗΝΑ
        {"\xCF\x82", "\xCE\xA3"},                                   // final sigma: Σ
        {"m\xC3\xBC" "ller-\xC3\xBF", "M\xC3\x9C" "LLER-\xC5\xB8"},  // ü, ÿ: Ü, Ÿ
        {"\xC3\xB7\xC2\xB5", "\xC3\xB7\xCE\x9C"},                   // ÷ stays, µ: Greek Μ
        {"stra\xC3\x9F" "e", "STRA\xC3\x9F" "E"},                   // ß has no one-letter capital
        {"\xC7\x85", "\xC7\x84"},                                   // the title case Dž: DŽ
        {"\xC4\x81\xC4\x80\xC4\x8F", "\xC4\x80\xC4\x80\xC4\x8E"},       // āĀď: capitals and small letters alternate
        {"\xD0\xB4\xD1\x91", "\xD0\x94\xD0\x81"},                   // Cyrillic дё: ДЁ
        {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80"},                   // Deseret, beyond the BMP
        {"\xE2\x85\xB0", "\xE2\x85\xA0"},                           // small roman numeral one
        {"\xE3\x81\x82", "\xE3\x81\x82"},                           // Hiragana: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NameKey(c.name), c.key);
    }
    Names names = {"b", "\xCE\xB1", "A", "\xC3\xA9", "Z", " a"};
    std::stable_sort(names.begin(), names.end(), [](const std::string& x, const std::string& y) { return NameLess(x, y); });
    EXPECT_EQ(names, (Names{"A", " a", "b", "Z", "\xC3\xA9", "\xCE\xB1"}));  // by code point: É U+00C9, Α U+0391
}

TEST(ComputerListOrder, SourcesInOrderLaterDuplicatesDropped) {
    ComputerList list;
    list.Add({"files", "ADMIN01", " Files", "web"});
    list.Add({"FILES", "Admin01\t", "db", "WEB"});
    list.Add({"DB ", "mail", "M\xC3\xA4il", "M\xC3\x84IL"});
    list.Add({"\xCE\x91\xCE\x98\xCE\x97\xCE\x9D\xCE\x91", "\xCE\xB1\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xB1", "athina"});
    EXPECT_EQ(list.names(), (Names{"files", "ADMIN01", "web", "db", "mail", "M\xC3\xA4il",
                                   "\xCE\x91\xCE\x98\xCE\x97\xCE\x9D\xCE\x91", "athina"}));
}

TEST(BrowseList, TheWindowsListWithTheLocalComputerByName) {
    ServerTable servers(5);
    const char* rows[][2] = {{"FILES", "File server"}, {" admin01 ", "Admin"}, {"   ", "blank"},
                             {"WEB ", "Web"}, {"ADMIN01", "Admin again"}};
    for (int r = 0; r < 5; ++r) {
        servers.Store(r, ServerTable::kName, rows[r][0]);
        servers.Store(r, ServerTable::kComment, rows[r][1]);
    }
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
        {"COM0", "_COM0"},
        {"lpt0", "_lpt0"},
        {"com\xC2\xB9", "_com\xC2\xB9"},             // COM¹
        {"LPT\xC2\xB2  .log", "_LPT\xC2\xB2  .log"},  // LPT² before blanks and a dot
        {"Lpt\xC2\xB3", "_Lpt\xC2\xB3"},
        {"COM\xC2\xB9\xC2\xB9", "COM\xC2\xB9\xC2\xB9"},
        {"COM\xE2\x81\xB4", "COM\xE2\x81\xB4"},  // a superscript four is no port
        {"COM\xC2\xB9\x01", "COM\xC2\xB9_"},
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
    EXPECT_EQ(ReportFileNames({"web", "a:b", "A*B", "files", "a?b", "WEB.", "web_", "A_B (2)", "con", "_CON",
                               "\xCE\x91\xCE\x98", "\xCE\xB1\xCE\xB8"}),
              (Names{"web.TXT", "a_b.TXT", "A_B (2).TXT", "files.TXT", "a_b (3).TXT", "WEB..TXT", "web_.TXT",
                     "A_B (2) (2).TXT", "_con.TXT", "_CON (2).TXT", "\xCE\x91\xCE\x98.TXT",
                     "\xCE\xB1\xCE\xB8 (2).TXT"}));
}

TEST(Csv, FieldsQuotedOnlyWhenTheyMustBe) {
    struct Case {
        const char* text;
        const char* field;
    };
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
    EXPECT_EQ(CsvLine({"a", "b,c", ""}), "a,\"b,c\",");
}

TEST(Seconds, OneDecimalWithAFullStop) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0.0"}, {0.04, "0.0"}, {0.05001, "0.1"}, {1.26, "1.3"}, {12.96, "13.0"}, {60.0, "60.0"}, {3600.4, "3600.4"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(SecondsText(seconds), text) << seconds;
}

TEST(CsvColumns, HeaderHasTheFixedBlockPropertiesAndSectionCounts) {
    const Names& header = CsvHeader();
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
    EXPECT_EQ(UtcText(sys_days(year{2026} / 1 / 2) + hours(3) + minutes(4) + seconds(5) + milliseconds(999)),
              "2026-01-02T03:04:05Z");
    EXPECT_EQ(UtcText(sys_days(year{1999} / 12 / 31) + hours(23) + minutes(59) + seconds(59)),
              "1999-12-31T23:59:59Z");
}

}  // namespace
}  // namespace quorvel::sweep
