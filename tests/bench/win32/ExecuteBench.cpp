// quorvel-execute-bench [RUNS]: what Execute on "[Local Computer]" costs the
// user, measured from outside, against its floor. Quorvel.exe and
// quorvel-floor.exe (the plainest program doing the same work: the
// workstation query, the seven classes enumerated through raw COM, as many
// lines added to a list box as Quorvel's report holds) run side by side,
// started from this program's folder; quorvel-e2e-driver.exe presses Execute
// in one and then the other, RUNS times each after one warm-up run, and times
// each press from the click until the report list has painted. Figures only.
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

// Runs a command line, waits for it, and returns its standard output.
bool Run(const std::wstring& commandLine, std::string& output) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0)) return false;
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    std::wstring line = commandLine;
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(write);
    if (!started) {
        CloseHandle(read);
        return false;
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) output.append(buffer, got);
    CloseHandle(read);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(pi.hProcess, &status);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return status == 0;
}

// One program with Quorvel's window, worked through the driver by its title.
class Subject {
public:
    Subject(const wchar_t* exe, const wchar_t* title) : exe_(exe), title_(title) {}
    ~Subject() { Stop(); }
    Subject(const Subject&) = delete;
    Subject& operator=(const Subject&) = delete;

    bool Start(const std::wstring& arguments) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        std::wstring line = L"\"" + Folder() + exe_ + L"\" " + arguments;
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &process_)) {
            return false;
        }
        std::string out;
        return Drive(L"wait-window 90000", out) && Drive(L"select \"[Local Computer]\"", out);
    }

    // One Execute; its milliseconds, or a negative number when it failed.
    double Execute() {
        std::string out;
        if (!Drive(L"execute-bench 1", out)) return -1;
        const std::size_t at = out.find("execute\t");
        return at == std::string::npos ? -1 : std::strtod(out.c_str() + at + 8, nullptr);
    }

    long ReportLines() {
        std::string out;
        if (!Drive(L"list report", out)) return -1;
        const std::size_t count = out.rfind("count\t");
        return count == std::string::npos ? -1 : std::strtol(out.c_str() + count + 6, nullptr, 10);
    }

    void Stop() {
        if (!process_.hProcess) return;
        std::string ignored;
        Drive(L"esc", ignored);
        if (WaitForSingleObject(process_.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 1);
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
        process_ = {};
    }

    std::vector<double> times;

private:
    bool Drive(const std::wstring& command, std::string& out) {
        SetEnvironmentVariableW(L"QUORVEL_E2E_TITLE", title_);
        return Run(L"\"" + Folder() + L"quorvel-e2e-driver.exe\" " + command, out);
    }

    const wchar_t* exe_;
    const wchar_t* title_;
    PROCESS_INFORMATION process_{};
};

void Print(const char* label, const std::vector<double>& ms) {
    std::printf("%-20s median %8.3f ms  (min %.3f, max %.3f, %zu runs)\n", label, Median(ms),
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()), ms.size());
}

int Fail(const char* what) {
    std::fprintf(stderr, "quorvel-execute-bench: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    Subject quorvel(L"Quorvel.exe", L"Quorvel");
    if (!quorvel.Start(L"")) return Fail("Quorvel.exe could not be driven");
    if (quorvel.Execute() < 0) return Fail("Execute failed in Quorvel.exe");  // warm-up
    const long lines = quorvel.ReportLines();
    Subject floor(L"quorvel-floor.exe", L"Quorvel floor");
    if (!floor.Start(L"--lines " + std::to_wstring(lines))) return Fail("quorvel-floor.exe could not be driven");
    if (floor.Execute() < 0) return Fail("Execute failed in quorvel-floor.exe");
    if (floor.ReportLines() != lines) std::fprintf(stderr, "quorvel-execute-bench: the floor lists other lines\n");

    // In turns, press by press, so that a change in the machine's load falls
    // on both alike; which goes first alternates.
    for (int i = 0; i < runs; ++i) {
        Subject* order[] = {&quorvel, &floor};
        if (i % 2) std::swap(order[0], order[1]);
        for (Subject* s : order) {
            const double ms = s->Execute();
            if (ms < 0) return Fail("an Execute failed");
            s->times.push_back(ms);
        }
    }
    quorvel.Stop();
    floor.Stop();

    std::printf("Execute on [Local Computer] through the window, %ld report lines, %d runs each\n", lines, runs);
    Print("Quorvel.exe", quorvel.times);
    Print("quorvel-floor.exe", floor.times);
    // The fastest runs are the ones the machine's other work disturbed least.
    const double ratio = Median(quorvel.times) / Median(floor.times);
    const double fastest = *std::min_element(quorvel.times.begin(), quorvel.times.end()) /
                           *std::min_element(floor.times.begin(), floor.times.end());
    std::printf("ratio of medians           %8.3f (target <= 1.10: %s)\n", ratio, ratio <= 1.10 ? "within" : "over");
    std::printf("ratio of fastest runs      %8.3f\n", fastest);
    return 0;
}
