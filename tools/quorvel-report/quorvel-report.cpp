// quorvel-report [--directory] [COMPUTER]
//
// Prints on standard output the report lines that Quorvel's Execute shows for
// COMPUTER (default: the local computer): the two workstation lines when the
// computer's workstation information can be read, then one line per row of
// its WMI inventory. With --directory it prints the network directory instead.
// Lines end in CR LF and are in the system's ANSI code page: the bytes a saved
// report holds.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Text.h"
#include "platform/win32/Win32Platform.h"
#include "tools/quorvel-report/ReportLines.h"

#include <fcntl.h>
#include <io.h>

namespace {

using namespace quorvel;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: quorvel-report [COMPUTER]\n"
    "       quorvel-report --directory\n"
    "Prints the report lines of COMPUTER (default: this computer), or with\n"
    "--directory the logon domain and the computers of the browse list.\n";

void Complain(std::string_view message) {
    const std::string line = "quorvel-report: " + std::string(message) + "\n";
    std::fputs(win32::Utf8ToAnsi(line).c_str(), stderr);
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
    std::string error;
    const auto options = report::ParseArguments(args, error);
    if (!options) {
        Complain(error);
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    if (options->help) {
        std::fputs(kUsage, stdout);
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
        lines = report::DirectoryLines(api);
    } else {
        const std::string localName = api.GetLocalMachineName();
        const std::string computer = options->computer.value_or(localName);
        if (computer.empty()) {
            Complain("the local computer's name cannot be read; name a computer");
            return kExitFailure;
        }
        lines = report::ReportLines(api, *wmi, win32::ReadUserLocale(), localName, computer);
    }
    if (!WriteLines(lines)) {
        Complain("standard output cannot be written");
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace

// wmain: the arguments as UTF-16, whatever the ANSI code page can hold.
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
