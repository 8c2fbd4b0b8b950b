// quorvel-execute-bench [RUNS]: what Execute on "[Local Computer]" costs the
// user, measured from outside, against its floor. Quorvel.exe and
// quorvel-floor.exe (the plainest program doing the same work: the
// workstation query, the seven classes enumerated through raw COM, as many
// lines added to a list box as Quorvel's report holds) are started in turns
// from this program's folder, and quorvel-e2e-driver.exe presses Execute
// (BM_CLICK, answered when the command has filled the report list) in each,
// one warm-up run and then RUNS timed runs per turn. Figures only.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

struct Turn {
    std::vector<double> ms;
    long lines = -1;  // in the report list after the last run
};

// Starts a program with Quorvel's window, presses Execute 1 + runs times
// through the driver and ends the program with Esc.
bool TimeExecutes(const std::wstring& program, const std::wstring& arguments, int runs, Turn& turn) {
    const std::wstring folder = Folder();
    const std::wstring driver = L"\"" + folder + L"quorvel-e2e-driver.exe\" ";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring line = L"\"" + folder + program + L"\" " + arguments;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;

    std::string out;
    bool ok = Run(driver + L"wait-window 90000", out) && Run(driver + L"select \"[Local Computer]\"", out) &&
              Run(driver + L"execute-bench 1", out);
    if (ok) {
        out.clear();
        ok = Run(driver + L"execute-bench " + std::to_wstring(runs), out);
        std::size_t at = 0;
        while ((at = out.find("execute\t", at)) != std::string::npos) {
            at += 8;
            turn.ms.push_back(std::strtod(out.c_str() + at, nullptr));
        }
        std::string report;
        Run(driver + L"list report", report);
        const std::size_t count = report.rfind("count\t");
        if (count != std::string::npos) turn.lines = std::strtol(report.c_str() + count + 6, nullptr, 10);
    }
    std::string ignored;
    Run(driver + L"esc", ignored);
    if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return ok && !turn.ms.empty();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Print(const char* label, const std::vector<double>& ms) {
    std::printf("%-20s median %8.3f ms  (min %.3f, max %.3f, %zu runs)\n", label, Median(ms),
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    // In turns, so that a change in the machine's load falls on both alike.
    constexpr int kTurns = 3;
    const int perTurn = std::max(1, (runs + kTurns - 1) / kTurns);
    std::vector<double> quorvel, floor;
    long lines = -1;
    for (int t = 0; t < kTurns; ++t) {
        Turn q;
        if (!TimeExecutes(L"Quorvel.exe", L"", perTurn, q)) {
            std::fprintf(stderr, "quorvel-execute-bench: Quorvel.exe could not be driven\n");
            return 1;
        }
        quorvel.insert(quorvel.end(), q.ms.begin(), q.ms.end());
        lines = q.lines;
        Turn f;
        if (!TimeExecutes(L"quorvel-floor.exe", L"--lines " + std::to_wstring(lines), perTurn, f)) {
            std::fprintf(stderr, "quorvel-execute-bench: quorvel-floor.exe could not be driven\n");
            return 1;
        }
        if (f.lines != lines) {
            std::fprintf(stderr, "quorvel-execute-bench: the floor listed %ld lines, Quorvel %ld\n", f.lines, lines);
        }
        floor.insert(floor.end(), f.ms.begin(), f.ms.end());
    }
    std::printf("Execute on [Local Computer] through the window, %ld report lines, %d turns of %d runs\n", lines,
                kTurns, perTurn);
    Print("Quorvel.exe", quorvel);
    Print("quorvel-floor.exe", floor);
    // The fastest runs are the ones the machine's other work disturbed least.
    const double ratio = Median(quorvel) / Median(floor);
    const double fastest = *std::min_element(quorvel.begin(), quorvel.end()) / *std::min_element(floor.begin(), floor.end());
    std::printf("ratio of medians           %8.3f (target <= 1.10: %s)\n", ratio, ratio <= 1.10 ? "within" : "over");
    std::printf("ratio of fastest runs      %8.3f\n", fastest);
    return 0;
}
