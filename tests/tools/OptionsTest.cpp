// quorvel-report's command line: what each accepted form sets, every usage
// error with the words that name it, --help and --version over everything,
// and the run's file paths against each other and the report files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tools/quorvel-report/Options.h"

namespace quorvel::report {
namespace {

using Args = std::vector<std::string>;

// The third argument turns on --world, which is refused without it. The tests that need the
// program's plain behaviour call ParseArguments directly.
std::optional<Options> Parse(const Args& args, std::string& error) { return ParseArguments(args, error, true); }

TEST(Options, AcceptedFormsSetWhatTheySay) {
    struct Case {
        Args args;
        std::function<bool(const Options&)> holds;
    };
    // Each row pairs a command line with a check of only the fields it is about. With --out or
    // --changes names go to computers and computer stays unset, even for a single name. A value
    // after = may begin with dashes, as in --csv=--odd.csv, and only the first = splits, so
    // --csv=a=b.csv gives a=b.csv. Exactly two leading backslashes are taken off a name; blanks at
    // its end are left for later steps.
    const Case cases[] = {
        {{}, [](const Options& o) { return !o.computer && o.computers.empty() && !o.out; }},
        {{"ADMIN01"}, [](const Options& o) { return o.computer == "ADMIN01"; }},
        {{"ADMIN01 "}, [](const Options& o) { return o.computer == "ADMIN01 "; }},  // passed on unchanged
        {{"\\\\FILES"}, [](const Options& o) { return o.computer == "FILES"; }},
        {{"\\FILES"}, [](const Options& o) { return o.computer == "\\FILES"; }},  // one backslash stays
        {{"--", "--odd"}, [](const Options& o) { return o.computer == "--odd"; }},
        {{"--directory"}, [](const Options& o) { return o.directory; }},
        {{"--world", "w.json", "--directory"}, [](const Options& o) { return o.directory && o.world == "w.json"; }},
        // Defaults, and the value after '=' or as the next argument.
        {{"--out", "r", "A"}, [](const Options& o) { return o.jobs == 16 && o.timeoutSeconds == 60 && !o.computer; }},
        {{"--out=r", "--jobs=4", "--timeout", "2", "A", "B"},
         [](const Options& o) { return o.out == "r" && o.jobs == 4 && o.timeoutSeconds == 2 && o.computers.size() == 2; }},
        {{"--out", "r", "--jobs", "256", "--timeout=3600", "A"},
         [](const Options& o) { return o.jobs == 256 && o.timeoutSeconds == 3600; }},
        {{"--out", "r", "--csv=a=b.csv", "A"}, [](const Options& o) { return o.csv == "a=b.csv"; }},
        {{"--out", "r", "--csv=--odd.csv", "A"}, [](const Options& o) { return o.csv == "--odd.csv"; }},
        {{"--out", "r", "--history", "h.db", "--log", "l.log", "--computers", "c.txt", "--browse-list"},
         [](const Options& o) {
             // --computers and --browse-list are sources of names, so this line is complete
             // without a computer on it.
             return o.history == "h.db" && o.log == "l.log" && o.computersFile == "c.txt" && o.browseList;
         }},
        {{"--out", "r", "--history=odbc:DSN=inventory;", "A"},
         [](const Options& o) { return o.history == "odbc:DSN=inventory;"; }},
        {{"--history", "h.db", "--changes", "c.csv"}, [](const Options& o) { return o.changes == "c.csv" && !o.out; }},
        {{"--history", "h.db", "--changes", "c.csv", "A", "B"},
         [](const Options& o) { return o.computers.size() == 2 && !o.computer; }},
        {{"--user", "CORP\\admin", "--password-stdin", "FILES"},
         [](const Options& o) { return o.user == "CORP\\admin" && o.passwordStdin && o.computer == "FILES"; }},
        {{"--user=admin@corp.example.test"}, [](const Options& o) { return o.user == "admin@corp.example.test"; }},
        {{"--ad"}, [](const Options& o) { return o.ad && !o.inactiveDays && !o.dc; }},
        {{"--ad", "--dc", "dc01:636", "--ad-base", "OU=Servers,DC=corp", "--ad-filter", "(name=WEB*)",
          "--inactive-days", "90"},
         [](const Options& o) {
             // --dc keeps its port as typed: the value is checked here but not taken apart in the
             // options. A bare ::1 is accepted as a host in full, while an address with a port
             // needs its brackets.
             return o.dc == "dc01:636" && o.adBase == "OU=Servers,DC=corp" && o.adFilter == "(name=WEB*)" &&
                    o.inactiveDays == 90;
         }},
        {{"--ad", "--dc=[::1]:389", "--inactive-days=36500"},
         [](const Options& o) { return o.dc == "[::1]:389" && o.inactiveDays == 36500; }},
        {{"--ad", "--dc", "::1"}, [](const Options& o) { return o.dc == "::1"; }},
        {{"--ad", "--ad-filter", "(|(name=A)(!(name=B)))"}, [](const Options& o) { return o.adFilter.has_value(); }},
        {{"--out", "r", "--ad", "--user", "CORP\\admin", "A"}, [](const Options& o) { return o.ad && o.out; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::string error;
        const auto options = Parse(c.args, error);
        // Ends the test here, because the check below dereferences the options.
        ASSERT_TRUE(options.has_value()) << error;
        EXPECT_TRUE(c.holds(*options));
    }
}

TEST(Options, UsageErrorsNameTheProblem) {
    struct Case {
        Args args;
        const char* says;
    };
    // says is only a part of the message, so wording around it may change. Limits are tried one
    // step outside, such as 0 and 257 for --jobs, and the 20 digits for --timeout exceed 64 bits
    // and must be refused, not wrapped into range. The filter (a=1))((b=2) has three brackets of
    // each kind, so counting totals would pass it: the depth must not fall below zero on the way.
    // Arguments are numbered from 1 with options included: in --out r A\xFF the bad one is number
    // 3.
    const Case cases[] = {
        {{"--out", "r", "--out", "s", "A"}, "--out is given twice"},
        {{"--out", "r", "--jobs=2", "--jobs", "3", "A"}, "--jobs is given twice"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--bo\ngus"}, "unknown option '--bo?gus'"},  // the message stays one line
        {{"--out"}, "--out needs a value"},
        {{"--out="}, "--out needs a value"},
        {{"--out", ""}, "--out needs a value"},
        {{"--out", "--jobs", "4", "A"}, "--out needs a value"},
        {{"--browse-list=yes", "--out", "r"}, "--browse-list takes no value"},
        {{"--out", "r", "--jobs", "0", "A"}, "--jobs '0' is not a whole number from 1 to 256"},
        {{"--out", "r", "--jobs", "257", "A"}, "from 1 to 256"},
        {{"--out", "r", "--jobs", "+4", "A"}, "--jobs '+4'"},
        {{"--out", "r", "--jobs", "1.5", "A"}, "--jobs '1.5'"},
        {{"--out", "r", "--timeout", "3601", "A"}, "from 1 to 3600"},
        {{"--out", "r", "--timeout", "99999999999999999999", "A"}, "from 1 to 3600"},
        {{"--ad", "--inactive-days", "0"}, "from 1 to 36500"},
        {{"--ad", "--inactive-days", "36501"}, "from 1 to 36500"},
        {{"--user", "admin"}, "--user 'admin' is not DOMAIN\\user or user@domain"},
        {{"--user", "\\admin"}, "is not DOMAIN\\user"},
        {{"--user", "CORP\\"}, "is not DOMAIN\\user"},
        {{"--user", "admin@"}, "is not DOMAIN\\user"},
        {{"--ad", "--dc", "dc01:0"}, "no port from 1 to 65535"},
        {{"--ad", "--dc", "dc01:65536"}, "no port from 1 to 65535"},
        {{"--ad", "--dc", "dc01:"}, "no port"},
        {{"--ad", "--dc", "[::1"}, "not a host name"},
        {{"--ad", "--ad-filter", "name=A"}, "--ad-filter 'name=A' does not begin with '('"},
        {{"--ad", "--ad-filter", "(name=A"}, "balanced"},
        {{"--ad", "--ad-filter", "(name=A))"}, "balanced"},
        {{"--ad", "--ad-filter", ")name=A("}, "balanced"},
        {{"--ad", "--ad-filter", "(a=1))((b=2)"}, "balanced"},
        {{"--directory", "A"}, "--directory takes no computer and no other option"},
        {{"--directory", "--out", "r"}, "--directory takes no computer"},
        {{"--directory", "--user", "CORP\\a"}, "--directory takes no computer"},
        {{"--ad", "A"}, "--ad without --out takes no computer ('A')"},
        {{"--history", "h.db", "--changes", "c.csv", "--out", "r"}, "--changes takes no option but --history"},
        {{"--history", "h.db", "--changes", "c.csv", "--jobs", "2"}, "--changes takes no option but --history"},
        {{"--changes", "c.csv"}, "--changes needs --history"},
        {{"A", "   "}, "a computer name is blank"},
        {{"--out", "r", ""}, "a computer name is blank"},
        {{"--out", "r", "--", "\t"}, "a computer name is blank"},
        {{"--out", "r", "\\\\"}, "a computer name is blank"},
        {{"--csv", "s.csv", "A"}, "--csv needs --out"},
        {{"--history", "h.db", "A"}, "--history needs --out"},
        {{"--log", "l.log"}, "--log needs --out"},
        {{"--jobs", "4"}, "--jobs needs --out"},
        {{"--timeout", "4"}, "--timeout needs --out"},
        {{"--computers", "c.txt"}, "--computers needs --out"},
        {{"--browse-list"}, "--browse-list needs --out"},
        {{"--dc", "dc01"}, "--dc needs --ad"},
        {{"--out", "r", "--ad-base", "DC=corp", "A"}, "--ad-base needs --ad"},
        {{"--ad-filter", "(a=1)"}, "--ad-filter needs --ad"},
        {{"--inactive-days", "9"}, "--inactive-days needs --ad"},
        {{"--password-stdin", "A"}, "--password-stdin needs --user"},
        {{"A", "B"}, "more than one computer given ('A', 'B') without --out"},
        {{"\xE2\x80\x94jobs", "4"}, "begins with a typographic dash"},  // em dash
        {{"--out", "r", "\xE2\x80\x90out", "A"}, "typographic dash"},  // U+2010
        {{"--out", "r", "\xE2\x80\x95" "A"}, "typographic dash"},       // U+2015
        {{"\xE2\x88\x92" "-out", "r"}, "typographic dash"},             // U+2212
        {{"--out", "r", "A\xFF"}, "argument 3 is not valid Unicode text"},
        {{"--out", "r\xC0\xAF", "A"}, "argument 2 is not valid Unicode text"},  // an overlong '/'
        {{"\xED\xA0\x80"}, "argument 1 is not valid Unicode text"},            // a surrogate
        {{"--out", "r", "\xF4\x90\x80\x80"}, "argument 3 is not valid"},       // beyond U+10FFFF
        {{"--out", "r", "A\xE2\x82"}, "argument 3 is not valid"},               // cut short
        {{"--out", "r", "--csv", "s.csv", "--log", "./s.csv", "A"}, "--csv and --log name the same file"},
        {{"--out", "r", "--history", "X/H.DB", "--log", "x/../x/h.db", "A"}, "--log and --history name the same file"},
        {{"--history", "h.db", "--changes", "H.DB"}, "--history and --changes name the same file"},
    };
    // Some rows break more than one rule, so the order of the checks in ParseArguments decides
    // which message appears. A new check placed too early shows up here as the wrong words.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::string error;
        EXPECT_FALSE(Parse(c.args, error).has_value());
        // Parse returning nothing is not enough: error must also be filled, since it is all the
        // user gets to see.
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // The Windows build has no world.
    std::string error;
    // Without the third argument --world is treated like any unknown option, value and all, so the
    // message gives no hint that it exists.
    EXPECT_FALSE(ParseArguments({"--world", "w.json", "A"}, error).has_value());
    EXPECT_EQ(error, "unknown option '--world'");
}

TEST(Options, HelpAndVersionWinOverEverything) {
    struct Case {
        Args args;
        bool help;
    };
    // Help and version are looked for before anything is checked, so typographic dashes, broken
    // Unicode, options given twice and unknown options do not get in the way. If both are present
    // the one further left wins: --version stands before --help in the eighth row, so that row
    // expects the version.
    const Case cases[] = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{"/?"}, true},
        {{"--version"}, false},
        {{"A", "B", "--help"}, true},
        {{"--bogus", "--version"}, false},
        {{"--out", "r", "--out", "s", "-h"}, true},
        {{"\xE2\x80\x94jobs", "\xFF", "--version", "--help"}, false},  // the first of the two
        {{"--directory", "A", "--help"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::string error;
        const auto options = Parse(c.args, error);
        ASSERT_TRUE(options.has_value()) << error;
        EXPECT_EQ(options->help, c.help);
        // Exactly one of the two is set, so the program never has to choose between them.
        EXPECT_EQ(options->version, !c.help);
    }
    // After "--" it is a computer's name.
    std::string error;
    // The "--" ends the options, so the search for --help has to stop there too; otherwise no
    // computer of that name could be given.
    const auto options = Parse({"--", "--help"}, error);
    ASSERT_TRUE(options.has_value());
    EXPECT_FALSE(options->help);
    EXPECT_EQ(options->computer, "--help");
}

TEST(Options, RunFilesMustNotBeAReportFile) {
    // Turns a command line into options and reports a parse failure at once. The empty Options
    // returned in that case let the remaining rows run instead of ending the test.
    const auto options = [](const Args& args) {
        std::string error;
        auto parsed = ParseArguments(args, error);
        EXPECT_TRUE(parsed.has_value()) << error;
        return parsed.value_or(Options{});
    };
    // The paths as the run would write them. The last is Greek in capitals, and its lower-case
    // form in the table must still match it.
    const std::vector<std::string> reports = {"out/FILES.TXT", "out/_CON.TXT", "out/\xCE\x91\xCE\x98.TXT"};
    struct Case {
        Args args;
        const char* says;  // nullptr: no clash
    };
    // Paths are compared after . and .. are resolved and letter case is folded:
    // ./out/sub/../_con.txt becomes out/_con.txt and meets out/_CON.TXT. The folder counts as
    // well, so a log FILES.TXT beside the out folder is no clash, and neither is out/FILES.csv
    // with its other extension. A history that begins with odbc: is left out of the comparison
    // even if its text looks like a report's path.
    const Case cases[] = {
        {{"--out", "out", "--csv", "out/files.txt", "A"}, "--csv names a report file of the run, 'out/FILES.TXT'"},
        {{"--out", "out", "--log", "./out/sub/../_con.txt", "A"}, "--log names a report file"},
        {{"--out", "out", "--history", "out/\xCE\xB1\xCE\xB8.txt", "A"}, "--history names a report file"},
        {{"--out", "out", "--csv", "out/FILES.csv", "--log", "FILES.TXT", "A"}, nullptr},
        {{"--out", "out", "--history", "odbc:out/FILES.TXT", "A"}, nullptr},  // a connection, not a path
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto clash = FilePathClash(options(c.args), reports);
        // A row without expected words wants no clash at all. The dereference behind << runs only
        // when the expectation fails, and then there is a text to show.
        if (!c.says) {
            EXPECT_FALSE(clash.has_value()) << *clash;
            continue;
        }
        ASSERT_TRUE(clash.has_value());
        EXPECT_NE(clash->find(c.says), std::string::npos) << *clash;
    }
#ifdef _WIN32
    // Windows: either separator, any letter case, the drive's too.
    EXPECT_TRUE(FilePathClash(options({"--out", "C:\\inv", "--csv", "c:/INV/Files.txt", "A"}), {"C:\\inv/FILES.TXT"})
                    .has_value());
    std::string error;
    // The run's own files are compared with each other while parsing; report names are known only
    // later, which is why FilePathClash is a separate step. Here a network path in backslashes
    // meets the same one in slashes and other letter case.
    EXPECT_FALSE(ParseArguments({"--out", "r", "--csv", "\\\\SRV\\inv\\a.csv", "--log", "//srv/INV/A.CSV", "A"}, error));
    EXPECT_NE(error.find("--csv and --log name the same file"), std::string::npos) << error;
#endif
    // An absolute path and a relative one to the same file.
    const std::u8string u8 = (std::filesystem::current_path() / "out" / "FILES.TXT").u8string();
    const std::string absolute(u8.begin(), u8.end());
    // The reports are relative paths, so both sides must be made absolute against the current
    // folder before they can be found equal.
    EXPECT_TRUE(FilePathClash(options({"--out", "out", "--csv", absolute, "A"}), reports).has_value());
}

TEST(Options, HelpShowsTheLimitsTheExitStatusesAndAnExample) {
    const std::string usage = HelpText();
    // The help is the synopsis with more below it, so the two cannot drift apart.
    EXPECT_TRUE(usage.starts_with(UsageText()));
    // The limits are the ones the parser enforces in the tables above. A change to one of them has
    // to be made in the help as well, and this list is what notices when it is not.
    for (const char* text : {"usage: quorvel-report", "1 to 256", "1 to 3600", "1 to 36500", "Exit status: 0",
                             " 1 a computer", " 2 the command line", "Example", "--out \\\\ADMIN01\\inventory"}) {
        EXPECT_NE(usage.find(text), std::string::npos) << text;
    }
    // The option is hidden from the default help just as the parser refuses it by default; the
    // next line asks for it with true.
    EXPECT_EQ(usage.find("--world"), std::string::npos);
    EXPECT_NE(UsageText(true).find("--world WORLD.json"), std::string::npos);
    EXPECT_EQ(UsageText().find("Exit status"), std::string::npos);  // after an error, only the synopsis
    // regex_match must cover the whole text, so a suffix after the third number or a line end
    // would fail.
    EXPECT_TRUE(std::regex_match(VersionText(), std::regex(R"(quorvel-report \d+\.\d+\.\d+)"))) << VersionText();
}

}  // namespace
}  // namespace quorvel::report
