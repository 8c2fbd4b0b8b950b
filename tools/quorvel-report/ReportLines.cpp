#include "tools/quorvel-report/ReportLines.h"

#include <cstdint>
#include <string_view>

#include "inventory/cWmiInfo.h"
#include "platform/Text.h"

namespace quorvel::report {
namespace {

// The comment the window holds for the computer: for the local computer the
// last server row whose name, upper-cased and trimmed, is the local name (a
// later row overwrites an earlier one there); for another computer the row
// listed under exactly that name.
std::string CommentOf(const std::optional<ServerTable>& servers, const std::string& computer, bool local) {
    if (!servers) return {};
    std::string comment;
    for (std::int32_t row = 0; row <= servers->UBound(); ++row) {
        const std::string& name = servers->Cell(row, ServerTable::kName);
        if (local) {
            if (TrimSpaces(UpperCaseLatin(name)) == computer) comment = servers->Cell(row, ServerTable::kComment);
        } else if (name == computer) {
            return servers->Cell(row, ServerTable::kComment);
        }
    }
    return comment;
}

}  // namespace

std::optional<Options> ParseArguments(const std::vector<std::string>& args, std::string& error) {
    Options options;
    bool optionsEnd = false;
    for (const std::string& arg : args) {
        if (!optionsEnd && arg == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && arg == "--directory") {
            options.directory = true;
        } else if (!optionsEnd && (arg == "--help" || arg == "-h" || arg == "/?")) {
            options.help = true;
        } else if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        } else if (options.computer) {
            error = "more than one computer given ('" + *options.computer + "', '" + arg + "')";
            return std::nullopt;
        } else {
            options.computer = arg;
        }
    }
    if (options.directory && options.computer) {
        error = "--directory takes no computer";
        return std::nullopt;
    }
    if (options.computer && TrimSpaces(*options.computer).empty()) {
        error = "the computer name is blank";
        return std::nullopt;
    }
    return options;
}

std::vector<std::string> ReportLines(clsAPI& api, IWmiScripting& wmi, const LocaleSettings& locale,
                                     const std::string& localName, const std::string& computer) {
    std::vector<std::string> lines;
    if (const auto info = api.GetWorkstationInfo(computer)) {
        lines.push_back("Platform ID: " + info->platformText);
        lines.push_back("Workstation Comments: " + CommentOf(api.GetServers(), computer, computer == localName));
    }
    cWmiInfo collector(wmi, locale);
    const InfoTable table = collector.GetWmiInfo(computer);
    const std::int32_t last = table.UBound();
    for (std::int32_t row = 0; row <= last; ++row) {
        lines.push_back(table.Cell(row, InfoTable::kLabel) + ": " + table.Cell(row, InfoTable::kValue));
    }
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
