// quorvel-report [COMPUTER] | --directory | --out DIR [...] COMPUTER... (the usage: Options.cpp)
//
// Prints on standard output the report lines that Quorvel's Execute shows for
// COMPUTER (default: the local computer), with --directory the network
// directory, or with --out inventories many computers at once into one
// report file each. Lines end in CR LF and are in the system's ANSI code
// page: the bytes a saved report holds.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Text.h"
#include "platform/win32/Win32Platform.h"
#include "platform/win32/WinDirectory.h"
#include "platform/win32/WinUi.h"
#include "platform/win32/WinUtf16.h"
#include "sweep/win32/WinWorkers.h"
#include "tools/quorvel-report/Interrupt.h"
#include "tools/quorvel-report/ReportCommand.h"

#include <fcntl.h>
#include <io.h>

namespace {

using namespace quorvel;

void Complain(const std::string& message) {
    const std::string line = "quorvel-report: " + message + "\n";
    std::fputs(win32::Utf8ToAnsi(line).c_str(), stderr);
    std::fflush(stderr);
}

// Binary output: CR LF is written as it stands, never doubled.
bool Write(const std::string& bytes) {
    if (_setmode(_fileno(stdout), _O_BINARY) == -1) return false;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) return false;
    return std::fflush(stdout) == 0;
}

// An argument as UTF-8. A lone surrogate is kept as the three bytes that
// UTF-8 forbids, so that the parser names the argument rather than taking a
// U+FFFD for it (two different names would become one).
std::string ArgumentText(const wchar_t* argument) {
    const std::u16string_view utf16 = win32::AsUtf16(std::wstring_view(argument));
    std::string text;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        }
        AppendUtf8(text, c);
    }
    return text;
}

// commandLine: the program's name, then args.
int Run(const std::vector<std::string>& commandLine) {
    const std::vector<std::string> args(commandLine.begin() + (commandLine.empty() ? 0 : 1), commandLine.end());
    std::string error;
    const auto options = report::ParseArguments(args, error);
    if (!options) {
        Complain(error);
        std::fputs(report::UsageText().c_str(), stderr);
        return report::kExitUsage;
    }
    if (options->help || options->version) {
        const std::string text = options->help ? report::HelpText() : report::VersionText() + "\r\n";
        if (Write(win32::Utf8ToAnsi(text))) return report::kExitOk;
        Complain("standard output cannot be written");
        return report::kExitFailure;
    }

    // The process's COM security, set before any worker starts COM.
    const win32::ComInit com(win32::ComApartment::MultiThreaded);
    if (!com.ok()) Complain("COM could not be initialised; WMI will not answer");
    std::unique_ptr<ITextFiles> files = win32::CreateTextFiles();
    report::Platform platform{
        .workers = std::make_shared<sweep::WinWorkers>(),
        .files = *files,
        .locale = win32::ReadUserLocale(),
        .stop = report::InterruptToken(),
        .directory = [] { return win32::CreateLdapDirectory(); },
        .commandLine = commandLine,
    };
    const auto ansi = [](const std::string& text) { return win32::Utf8ToAnsi(text); };
    report::Console console = report::MakeConsole(ansi, ansi, Write, Complain, report::UsageText());
    // A computer that timed out may still hold its thread in a WMI call.
    return report::Finish(report::RunCommand(*options, platform, console));
}

}  // namespace

// wmain: the arguments as UTF-16, whatever the ANSI code page can hold.
int wmain(int argc, wchar_t** argv) {
    try {
        std::vector<std::string> args;
        for (int i = 0; i < argc; ++i) args.push_back(ArgumentText(argv[i]));
        return Run(args);
    } catch (const std::exception& e) {
        Complain(std::string("failed: ") + e.what());
    } catch (...) {
        Complain("failed");
    }
    return report::kExitFailure;
}
