/*
 * Reads the command line by means of a table and produces the text lines for one computer or for
 * the network directory. ParseArguments looks up each option in kOptions, stores its value through
 * the row's member pointer and notes the row as seen; the rules between options are checked after
 * the loop, from those notes. ReportLines and DirectoryLines work only through the interfaces
 * passed to them and return lines without line ends, leaving output to the caller.
 */
#include "tools/quorvel-report/ReportLines.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/Text.h"
#include "report/ComputerReport.h"

namespace quorvel::report {
namespace {

// The options as data: what each takes and where it goes.
enum class Takes : std::uint8_t { Nothing, Text, WholeNumber };

// `takes` tells which one of the three member pointers is set; the other two are null. The parser
// follows the matching pointer without a check, so a row whose `takes` and pointer disagree would
// dereference null.
struct OptionRow {
    std::string_view name;
    Takes takes;
    bool needsOut;
    bool worldOnly;                              // the native build's --world
    bool Options::*flag;                         // Takes::Nothing
    std::optional<std::string> Options::*text;   // Takes::Text
    int Options::*number;                        // Takes::WholeNumber, 1 to most
    int most;
};

// A new option needs a row here, and its text in UsageText. The rows' order shows in one place:
// when several options lack --out, the error names the first in this table.
constexpr OptionRow kOptions[] = {
    // name          takes               needs --out, world; where it goes
    {"--help",        Takes::Nothing,     false, false, &Options::help, nullptr, nullptr, 0},
    {"--directory",   Takes::Nothing,     false, false, &Options::directory, nullptr, nullptr, 0},
    {"--out",         Takes::Text,        false, false, nullptr, &Options::out, nullptr, 0},
    {"--csv",         Takes::Text,        true,  false, nullptr, &Options::csv, nullptr, 0},
    {"--jobs",        Takes::WholeNumber, true,  false, nullptr, nullptr, &Options::jobs, 256},
    {"--timeout",     Takes::WholeNumber, true,  false, nullptr, nullptr, &Options::timeoutSeconds, 3600},
    {"--computers",   Takes::Text,        true,  false, nullptr, &Options::computersFile, nullptr, 0},
    {"--browse-list", Takes::Nothing,     true,  false, &Options::browseList, nullptr, nullptr, 0},
    {"--world",       Takes::Text,        false, true,  nullptr, &Options::world, nullptr, 0},
};

// A whole number from low to high, digits only.
std::optional<int> WholeNumber(const std::string& text, int low, int high) {
    // Nine digits at most keeps std::stoi from overflowing: 999999999 still fits a 32-bit int.
    // Signs and blanks are refused, while leading zeros pass, so "008" gives 8.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const int value = std::stoi(text);
    if (value < low || value > high) return std::nullopt;
    return value;
}

}  // namespace

// Stops at the first argument it cannot use. `error` is written only on failure and keeps its old
// content otherwise.
std::optional<Options> ParseArguments(const std::vector<std::string>& args, std::string& error, bool acceptWorld) {
    Options options;
    std::vector<const OptionRow*> seen;
    bool optionsEnd = false;
    const auto fail = [&error](std::string why) -> std::optional<Options> {
        error = std::move(why);
        return std::nullopt;
    };
    // Compares addresses of rows, not names, which works because `seen` points into the one static
    // table.
    const auto given = [&seen](const OptionRow& option) {
        return std::find(seen.begin(), seen.end(), &option) != seen.end();
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only the first "--" ends the options; a second one is taken as a computer name.
        if (!optionsEnd && arg == "--") {
            optionsEnd = true;
            continue;
        }
        // A lone "-" is too short to be an option and counts as a computer name.
        const bool isOption = !optionsEnd && ((arg.size() > 1 && arg[0] == '-') || arg == "/?");
        if (!isOption) {
            // Blanks are trimmed for this test only; the name is stored as it was given.
            if (TrimBlanks(arg).empty()) return fail("a computer name is blank");
            options.computers.push_back(arg);
            continue;
        }
        // The short forms become --help before the lookup, so "-h --help" is refused as the same
        // option given twice.
        const std::string_view name = arg == "-h" || arg == "/?" ? std::string_view("--help") : std::string_view(arg);
        const auto option = std::find_if(std::begin(kOptions), std::end(kOptions), [&](const OptionRow& o) {
            // Where --world is not accepted its row is passed over, and the option is reported as
            // unknown like any other.
            return o.name == name && (!o.worldOnly || acceptWorld);
        });
        if (option == std::end(kOptions)) return fail("unknown option '" + arg + "'");
        if (given(*option)) return fail(std::string(name) + " is given twice");
        seen.push_back(option);
        if (option->takes == Takes::Nothing) {
            options.*(option->flag) = true;
            continue;
        }
        // The value is the next argument; another option there means it is missing.
        if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1].rfind("--", 0) == 0) {
            return fail(std::string(name) + " needs a value");
        }
        // Moves past the value, so the loop does not read it again as an option or a computer.
        // Only a leading "--" was refused above: in "--out -h" the value is "-h".
        const std::string& value = args[++i];
        if (option->takes == Takes::Text) {
            options.*(option->text) = value;
        } else if (const auto number = WholeNumber(value, 1, option->most)) {
            options.*(option->number) = *number;
        } else {
            return fail(std::string(name) + " '" + value + "' is not a whole number from 1 to " +
                        std::to_string(option->most));
        }
    }
    // Help skips the checks between options, so "--help --jobs 4" passes without --out. Errors
    // found in the loop still win: "--help --jobs x" fails.
    if (options.help) return options;
    // --directory counts as one seen option and --world as a permitted second. "--directory
    // --browse-list" makes two without --world and is refused.
    if (options.directory && (seen.size() > 1 + (options.world ? 1 : 0) || !options.computers.empty())) {
        return fail("--directory takes no computer and no other option");
    }
    if (!options.out) {
        for (const OptionRow& option : kOptions) {
            // Asks whether the option was given, not what its value is: "--jobs 16" equals the
            // default and would otherwise pass unnoticed.
            if (option.needsOut && given(option)) return fail(std::string(option.name) + " needs --out");
        }
        if (options.computers.size() > 1) {
            return fail("more than one computer given ('" + options.computers[0] + "', '" + options.computers[1] +
                        "') without --out");
        }
        // Without --out at most one name is left at this point. With --out, `computer` stays empty
        // and the names are found in `computers`.
        if (!options.computers.empty()) options.computer = options.computers.front();
    }
    return options;
}

// The defaults 16 and 60 are written out in this text, so they have to be changed together with
// kDefaultJobs and kDefaultTimeoutSeconds.
std::string UsageText(bool acceptWorld) {
    const std::string world = acceptWorld ? " --world WORLD.json" : "";
    std::string usage = "usage: quorvel-report" + world + " [COMPUTER]\n" +
                        "       quorvel-report" + world + " --directory\n" +
                        "       quorvel-report" + world + " --out DIR [--csv FILE] [--jobs N] [--timeout SECONDS]\n" +
                        "                      [--computers FILE] [--browse-list] [COMPUTER...]\n" +
                        "       quorvel-report --help\n" +
                        "Prints the report lines of COMPUTER (default: this computer), or with\n"
                        "--directory the logon domain and the computers of the browse list. With\n"
                        "--out, inventories many computers, N at a time (default 16), each for at\n"
                        "most SECONDS (default 60), and writes DIR\\NAME.TXT for each that answers\n"
                        "and, with --csv, one summary row per computer.\n";
    if (acceptWorld) usage += "WORLD.json: the substitute platform's world file.\n";
    return usage;
}

std::vector<std::string> ReportLines(clsAPI& api, IWmiScripting& wmi, const LocaleSettings& locale,
                                     const std::string& localName, const std::string& computer) {
    // The comment lookup is passed as a function, so the server list is fetched only if
    // MakeComputerReport calls it. The function refers to the arguments of this call and must not
    // be kept beyond it.
    const Result<ComputerReport> made = MakeComputerReport(
        api, wmi, locale, computer, [&] { return CommentByName(api.GetServers(), computer, localName); });
    // A report that cannot be made gives an empty vector; the reason is not passed on.
    return made ? LinesOf(made.value()) : std::vector<std::string>{};
}

// The domain comes from the workstation information and is then used to ask for the domain
// controller. If that information cannot be read, GetDC is called with an empty domain.
std::vector<std::string> DirectoryLines(clsAPI& api) {
    const std::string localName = api.GetLocalMachineName();
    const auto info = api.GetWorkstationInfo(localName);
    const std::string domain = info ? info->langroup : std::string();
    const auto servers = api.GetServers();
    std::vector<std::string> lines = {
        "Local Computer: " + localName,
        "Logon Domain: " + domain,
        "Platform: " + (info ? info->platformText : std::string()),
        "Domain Controller: " + api.GetDC(domain),
        "Computers: " + std::to_string(servers ? servers->RowCount() : 0),
    };
    // The count above already shows 0 for a missing table, so here the rows are just left out.
    // UBound is inclusive: a table whose bound is 0 still has one row.
    if (servers) {
        for (std::int32_t row = 0; row <= servers->UBound(); ++row) {
            lines.push_back(servers->Cell(row, ServerTable::kName) + "\t" +
                            servers->Cell(row, ServerTable::kComment));
        }
    }
    return lines;
}

}  // namespace quorvel::report
