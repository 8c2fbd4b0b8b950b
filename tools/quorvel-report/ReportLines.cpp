#include "tools/quorvel-report/ReportLines.h"

#include <cstdint>
#include <string_view>

#include "platform/Text.h"
#include "ui/ReportLines.h"

namespace quorvel::report {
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
