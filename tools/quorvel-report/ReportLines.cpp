#include "tools/quorvel-report/ReportLines.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/Text.h"
#include "ui/ReportLines.h"

namespace quorvel::report {
namespace {

constexpr int kMaxJobs = 256;
constexpr int kMaxTimeoutSeconds = 3600;

// A whole number from low to high, digits only.
std::optional<int> WholeNumber(const std::string& text, int low, int high) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const int value = std::stoi(text);
    if (value < low || value > high) return std::nullopt;
    return value;
}

}  // namespace

std::optional<Options> ParseArguments(const std::vector<std::string>& args, std::string& error, bool acceptWorld) {
    Options options;
    std::vector<std::string> seen;
    bool optionsEnd = false;
    const auto fail = [&error](std::string why) -> std::optional<Options> {
        error = std::move(why);
        return std::nullopt;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool isOption = !optionsEnd && ((arg.size() > 1 && arg[0] == '-') || arg == "/?");
        if (!isOption) {
            if (!optionsEnd && arg == "--") {
                optionsEnd = true;
                continue;
            }
            if (TrimBlanks(arg).empty()) return fail("a computer name is blank");
            options.computers.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        const std::string name = arg == "-h" || arg == "/?" ? "--help" : arg;
        static const std::vector<std::string> kFlags = {"--help", "--directory", "--browse-list"};
        static const std::vector<std::string> kValued = {"--out", "--csv", "--jobs", "--timeout", "--computers",
                                                         "--world"};
        const bool flag = std::find(kFlags.begin(), kFlags.end(), name) != kFlags.end();
        const bool valued = std::find(kValued.begin(), kValued.end(), name) != kValued.end() &&
                            (name != "--world" || acceptWorld);
        if (!flag && !valued) return fail("unknown option '" + arg + "'");
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) return fail(name + " is given twice");
        seen.push_back(name);
        if (flag) {
            (name == "--help" ? options.help : name == "--directory" ? options.directory : options.browseList) = true;
            continue;
        }
        // The value is the next argument; another option there means it is missing.
        if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1].rfind("--", 0) == 0) {
            return fail(name + " needs a value");
        }
        const std::string& value = args[++i];
        if (name == "--jobs" || name == "--timeout") {
            const bool jobs = name == "--jobs";
            const auto number = WholeNumber(value, 1, jobs ? kMaxJobs : kMaxTimeoutSeconds);
            if (!number) {
                return fail(name + " '" + value + "' is not a whole number from 1 to " +
                            std::to_string(jobs ? kMaxJobs : kMaxTimeoutSeconds));
            }
            (jobs ? options.jobs : options.timeoutSeconds) = *number;
        } else {
            (name == "--out"         ? options.out
             : name == "--csv"       ? options.csv
             : name == "--computers" ? options.computersFile
                                     : options.world) = value;
        }
    }
    if (options.help) return options;
    if (options.directory && (seen.size() > 1 + (options.world ? 1 : 0) || !options.computers.empty())) {
        return fail("--directory takes no computer and no other option");
    }
    if (!options.out) {
        for (const char* needsOut : {"--csv", "--jobs", "--timeout", "--computers", "--browse-list"}) {
            if (std::find(seen.begin(), seen.end(), needsOut) != seen.end()) {
                return fail(std::string(needsOut) + " needs --out");
            }
        }
        if (options.computers.size() > 1) {
            return fail("more than one computer given ('" + options.computers[0] + "', '" + options.computers[1] +
                        "') without --out");
        }
        if (!options.computers.empty()) options.computer = options.computers.front();
    }
    return options;
}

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
    std::vector<std::string> lines;
    const ReportSink sink{.add = [&lines](const std::string& line) -> Status {
        lines.push_back(line);
        return {};
    }};
    (void)MakeReportLines(
        api, wmi, locale, computer, [&] { return CommentByName(api.GetServers(), computer, localName); }, sink);
    return lines;
}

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
    if (servers) {
        for (std::int32_t row = 0; row <= servers->UBound(); ++row) {
            lines.push_back(servers->Cell(row, ServerTable::kName) + "\t" +
                            servers->Cell(row, ServerTable::kComment));
        }
    }
    return lines;
}

}  // namespace quorvel::report
