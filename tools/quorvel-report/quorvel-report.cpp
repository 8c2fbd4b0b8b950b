// quorvel-report [--directory] [COMPUTER]
//
// Prints on standard output the report lines that Quorvel's Execute shows for
// COMPUTER (default: the local computer): the two workstation lines when the
// computer's workstation information can be read, then one line per row of
// its WMI inventory. With --directory it prints the network directory instead:
// the local computer, its logon domain, platform and domain controller, and
// the computers of the browse list with their comments. Lines end in CR LF and
// are in the system's ANSI code page: the bytes a saved report holds.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/cWmiInfo.h"
#include "netdir/clsAPI.h"
#include "platform/Text.h"
#include "platform/win32/Win32Platform.h"

#include <fcntl.h>
#include <io.h>

namespace {

using namespace quorvel;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage =
    "usage: quorvel-report [COMPUTER]\n"
    "       quorvel-report --directory\n"
    "Prints the report lines of COMPUTER (default: this computer), or with\n"
    "--directory the logon domain and the computers of the browse list.\n";

struct Options {
    bool directory = false;
    bool help = false;
    std::optional<std::string> computer;
};

void Complain(std::string_view message) {
    const std::string line = "quorvel-report: " + std::string(message) + "\n";
    std::fputs(win32::Utf8ToAnsi(line).c_str(), stderr);
}

// nullopt after a complaint: the arguments cannot be used.
std::optional<Options> ParseArguments(const std::vector<std::string>& args) {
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
            Complain("unknown option '" + arg + "'");
            return std::nullopt;
        } else if (options.computer) {
            Complain("more than one computer given ('" + *options.computer + "', '" + arg + "')");
            return std::nullopt;
        } else {
            options.computer = arg;
        }
    }
    if (options.directory && options.computer) {
        Complain("--directory takes no computer");
        return std::nullopt;
    }
    if (options.computer && options.computer->find_first_not_of(' ') == std::string::npos) {
        Complain("the computer name is blank");
        return std::nullopt;
    }
    return options;
}

// As the window compares server names with the local computer's name: only
// spaces are trimmed, and Latin letters of the code page are upper-cased.
std::string_view TrimSpaces(std::string_view s) {
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string UpperCase(std::string_view s) {
    std::u16string u = Utf8ToUtf16(s);
    for (char16_t& c : u) {
        if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
            c = static_cast<char16_t>(c - 0x20);
        } else if (c == 0xFF) {
            c = 0x178;
        } else if (c == 0x153 || c == 0x161 || c == 0x17E) {  // oe, s and z caron
            c = static_cast<char16_t>(c - 1);
        }
    }
    return Utf16ToUtf8(u);
}

// The comment the window holds for the computer: for the local computer the
// last server row whose name, upper-cased and trimmed, is the local name (the
// window lets a later row overwrite an earlier); for another computer the row
// listed under exactly that name.
std::string CommentOf(const std::optional<ServerTable>& servers, const std::string& computer, bool local) {
    if (!servers) return {};
    std::string comment;
    for (std::int32_t row = 0; row <= servers->UBound(); ++row) {
        const std::string& name = servers->Cell(row, ServerTable::kName);
        if (local) {
            if (TrimSpaces(UpperCase(name)) == computer) comment = servers->Cell(row, ServerTable::kComment);
        } else if (name == computer) {
            return servers->Cell(row, ServerTable::kComment);
        }
    }
    return comment;
}

std::vector<std::string> ReportLines(clsAPI& api, IWmiScripting& wmi, const LocaleSettings& locale,
                                     const std::string& localName, const std::string& computer) {
    std::vector<std::string> lines;
    if (const auto info = api.GetWorkstationInfo(computer)) {
        const bool local = computer == localName;
        lines.push_back("Platform ID: " + info->platformText);
        lines.push_back("Workstation Comments: " + CommentOf(api.GetServers(), computer, local));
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

// Binary output: CR LF is written as it stands, never doubled.
bool WriteLines(const std::vector<std::string>& lines) {
    if (_setmode(_fileno(stdout), _O_BINARY) == -1) return false;
    std::string out;
    for (const std::string& line : lines) out += win32::Utf8ToAnsi(line) + "\r\n";
    if (!out.empty() && std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return false;
    return std::fflush(stdout) == 0;
}

int Run(const std::vector<std::string>& args) {
    const auto options = ParseArguments(args);
    if (!options) {
        std::fputs(std::string(kUsage).c_str(), stderr);
        return kExitUsage;
    }
    if (options->help) {
        std::fputs(std::string(kUsage).c_str(), stdout);
        return kExitOk;
    }

    win32::ComInit com;
    if (!com.ok()) Complain("COM could not be initialised; WMI will not answer");
    auto net = win32::CreateNetApi();
    auto wmi = win32::CreateWmiScripting();
    if (!net || !wmi) {
        Complain("the platform's interfaces could not be created");
        return kExitFailure;
    }
    clsAPI api(*net);

    std::vector<std::string> lines;
    if (options->directory) {
        lines = DirectoryLines(api);
    } else {
        const std::string localName = api.GetLocalMachineName();
        const std::string computer = options->computer.value_or(localName);
        if (computer.empty()) {
            Complain("the local computer's name cannot be read; name a computer");
            return kExitFailure;
        }
        lines = ReportLines(api, *wmi, win32::ReadUserLocale(), localName, computer);
    }
    if (!WriteLines(lines)) {
        Complain("standard output cannot be written");
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    try {
        std::vector<std::string> args;
        for (int i = 1; i < argc; ++i) {
            const std::wstring_view arg(argv[i]);
            args.push_back(Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(arg.data()), arg.size())));
        }
        return Run(args);
    } catch (const std::exception& e) {
        Complain(std::string("failed: ") + e.what());
    } catch (...) {
        Complain("failed");
    }
    return kExitFailure;
}
