// quorvel-directory-bench [RUNS]: listing the directory's computers, timed
// from outside, against its floor. quorvel-report.exe --ad and
// quorvel-directory-floor.exe (the same wldap32 calls, names sorted and
// printed) are started from this program's folder against the domain
// controller at QUORVEL_DC_HOST (default 127.0.0.1) as QUORVEL_DC_USER
// (default CORP\Administrator), the password QUORVEL_DC_PASSWORD on their
// standard input; each run from CreateProcess until the process has ended and
// its output is read. One warm-up run each (names that differ are said), then
// RUNS each in turns. Figures only.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/bench/win32/BenchClock.h"

namespace {

std::wstring Folder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

std::wstring Variable(const wchar_t* name, const wchar_t* fallback) {
    wchar_t value[1024] = {};
    const DWORD n = GetEnvironmentVariableW(name, value, 1024);
    return n > 0 && n < 1024 ? std::wstring(value) : std::wstring(fallback);
}

// Runs a command line with input on its standard input; its milliseconds
// from start to end, output read whole, or a negative number when it could
// not start or failed.
double Run(const std::wstring& commandLine, const std::string& input, std::string& output) {
    output.clear();
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, inRead = nullptr, inWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) return -1;
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0)) {
        CloseHandle(outRead);
        CloseHandle(outWrite);
        return -1;
    }
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    // Standard error (the names left out) is not part of what is timed.
    HANDLE null = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                              nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = outWrite;
    si.hStdError = null;
    si.hStdInput = inRead;
    PROCESS_INFORMATION pi{};
    std::wstring line = commandLine;
    const double start = Now();
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(outWrite);
    CloseHandle(inRead);
    if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
    DWORD wrote = 0;
    if (started) WriteFile(inWrite, input.data(), static_cast<DWORD>(input.size()), &wrote, nullptr);
    CloseHandle(inWrite);
    if (!started) {
        CloseHandle(outRead);
        return -1;
    }
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(outRead, buffer, sizeof buffer, &got, nullptr) && got > 0) output.append(buffer, got);
    CloseHandle(outRead);
    WaitForSingleObject(pi.hProcess, INFINITE);
    const double ms = Now() - start;
    DWORD status = 1;
    GetExitCodeProcess(pi.hProcess, &status);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return status == 0 ? ms : -1;
}

struct Subject {
    const char* label;
    std::wstring commandLine;
    std::vector<double> times;
};

void Print(const Subject& s) {
    std::printf("%-24s median %9.1f ms  (min %.1f, max %.1f, %zu runs)\n", s.label, Median(s.times),
                *std::min_element(s.times.begin(), s.times.end()), *std::max_element(s.times.begin(), s.times.end()),
                s.times.size());
}

int Fail(const char* what) {
    std::fprintf(stderr, "quorvel-directory-bench: %s\n", what);
    return 1;
}

std::size_t Lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::wstring host = Variable(L"QUORVEL_DC_HOST", L"127.0.0.1");
    const std::wstring user = Variable(L"QUORVEL_DC_USER", L"CORP\\Administrator");
    const std::wstring password = Variable(L"QUORVEL_DC_PASSWORD", L"");
    if (password.empty()) return Fail("QUORVEL_DC_PASSWORD is not set");
    std::string input;
    for (const wchar_t c : password) input += static_cast<char>(c);  // the fixture's password is ASCII
    input += "\r\n";

    const std::wstring arguments = L" --dc " + host + L" --user \"" + user + L"\" --password-stdin";
    Subject report{"quorvel-report --ad", L"\"" + Folder() + L"quorvel-report.exe\" --ad" + arguments, {}};
    Subject floor{"floor", L"\"" + Folder() + L"quorvel-directory-floor.exe\"" + arguments, {}};

    std::string reportOut, floorOut;
    if (Run(report.commandLine, input, reportOut) < 0) return Fail("quorvel-report.exe --ad failed");
    if (Run(floor.commandLine, input, floorOut) < 0) return Fail("quorvel-directory-floor.exe failed");
    if (reportOut != floorOut) std::fprintf(stderr, "quorvel-directory-bench: the floor lists other names\n");
    std::printf("%zu computers listed (floor: %zu)\n", Lines(reportOut), Lines(floorOut));

    // In turns, so that a change in the machine's load falls on both alike;
    // which goes first alternates.
    std::string out;
    for (int i = 0; i < runs; ++i) {
        Subject* order[] = {&report, &floor};
        if (i % 2) std::swap(order[0], order[1]);
        for (Subject* s : order) {
            const double ms = Run(s->commandLine, input, out);
            if (ms < 0) return Fail("a run failed");
            s->times.push_back(ms);
        }
    }
    Print(report);
    Print(floor);
    std::printf("ratio quorvel-report / floor: %.3f (target <= 1.10)\n", Median(report.times) / Median(floor.times));

    return 0;
}
