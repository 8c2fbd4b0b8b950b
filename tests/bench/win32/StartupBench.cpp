// Start-up benchmark of Quorvel.exe (figures, not a test): the time from
// CreateProcess to the main window being visible, median of N runs taken in
// turns, against quorvel-floor.exe beside it, the plainest program doing the
// same start-up (the same window, controls, font and manifest, the same
// network calls). The start-up's network calls (GetComputerNameA,
// NetWkstaGetInfo, NetServerEnum through clsAPI) are also timed in this
// process, and once more in fresh processes, where the first call also
// loads netapi32 (delay-loaded here), as Quorvel's start-up does.
// Usage: quorvel-startup-bench [runs]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "netdir/clsAPI.h"
#include "platform/win32/Win32Platform.h"
#include "platform/win32/WinHandles.h"
#include "platform/win32/WinWindow.h"
#include "tests/bench/win32/BenchClock.h"

namespace {

using quorvel::win32::KernelHandle;

struct Program {
    const char* label;
    const wchar_t* exe;
    const wchar_t* windowClass;
    const wchar_t* title;
};

std::wstring BesideMe(const wchar_t* name) {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    const std::size_t slash = path.find_last_of(L"\\/");
    return (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + name;
}

struct Stats {
    double median = 0, min = 0, max = 0;
};

Stats Summarise(std::vector<double> v) {
    Stats s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    s.min = v.front();
    s.max = v.back();
    return s;
}

// Milliseconds from CreateProcess to the window being visible; negative
// when the program did not start or show its window within 60 s.
double TimeOneStart(const Program& p) {
    std::wstring command = L"\"" + BesideMe(p.exe) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const double start = Now();
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        return -1;
    }
    const KernelHandle process(pi.hProcess);
    const KernelHandle thread(pi.hThread);
    double shown = -1;
    HWND hwnd = nullptr;
    while (Now() - start < 60000) {
        hwnd = FindWindowW(p.windowClass, p.title);
        if (hwnd && IsWindowVisible(hwnd)) {
            shown = Now() - start;
            break;
        }
        if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) break;
        Sleep(1);
    }
    if (hwnd) PostMessageW(hwnd, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.get(), 15000) != WAIT_OBJECT_0) TerminateProcess(process.get(), 1);
    return shown;
}

void Report(const Program& p, const std::vector<double>& times, int runs, Stats& out) {
    out = Summarise(times);
    std::printf("%-28s median %8.1f ms  min %8.1f  max %8.1f  (%zu of %d runs shown)\n", p.label, out.median,
                out.min, out.max, times.size(), runs);
}

// The two programs take turns, so a change in the machine's load falls on
// both alike.
void TimeStarts(const Program& a, const Program& b, int runs, Stats& sa, Stats& sb) {
    TimeOneStart(a);  // warm-up: disk cache and the prefix's first-use costs
    TimeOneStart(b);
    std::vector<double> ta, tb;
    for (int i = 0; i < runs; ++i) {
        const double t1 = TimeOneStart(a);
        if (t1 >= 0) ta.push_back(t1);
        const double t2 = TimeOneStart(b);
        if (t2 >= 0) tb.push_back(t2);
    }
    Report(a, ta, runs, sa);
    Report(b, tb, runs, sb);
}

Stats TimeNetworkCalls(int runs) {
    std::unique_ptr<quorvel::INetApi> net = quorvel::win32::CreateNetApi();
    std::vector<double> name, wksta, servers, total;
    for (int i = 0; i < runs + 1; ++i) {
        quorvel::clsAPI api(*net);
        const double t0 = Now();
        const std::string local = api.GetLocalMachineName();
        const double t1 = Now();
        const auto info = api.GetWorkstationInfo(local);
        const double t2 = Now();
        const auto table = api.GetServers();
        const double t3 = Now();
        if (i == 0) continue;  // warm-up
        name.push_back(t1 - t0);
        wksta.push_back(t2 - t1);
        servers.push_back(t3 - t2);
        total.push_back(t3 - t0);
    }
    std::printf("%-28s median %8.3f ms\n", "  GetComputerNameA", Summarise(name).median);
    std::printf("%-28s median %8.3f ms\n", "  NetWkstaGetInfo", Summarise(wksta).median);
    std::printf("%-28s median %8.3f ms\n", "  NetServerEnum", Summarise(servers).median);
    const Stats s = Summarise(total);
    std::printf("%-28s median %8.3f ms  min %8.3f  max %8.3f\n", "start-up network calls", s.median, s.min,
                s.max);
    return s;
}

// The child's part: the three calls once, in a process that has not loaded
// netapi32 yet; the milliseconds on stdout.
int FirstNetworkCallsChild() {
    const double t0 = Now();
    std::unique_ptr<quorvel::INetApi> net = quorvel::win32::CreateNetApi();
    quorvel::clsAPI api(*net);
    const std::string local = api.GetLocalMachineName();
    const auto info = api.GetWorkstationInfo(local);
    const auto table = api.GetServers();
    std::printf("%.3f\n", Now() - t0);
    return 0;
}

Stats TimeFirstNetworkCalls(int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE readEnd = nullptr;
        HANDLE writeEnd = nullptr;
        if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) break;
        const KernelHandle reading(readEnd);
        KernelHandle writing(writeEnd);
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        std::wstring command = L"\"" + BesideMe(L"quorvel-startup-bench.exe") + L"\" --first-network-calls";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = writeEnd;
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        PROCESS_INFORMATION pi{};
        const BOOL started =
            CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
        writing.Reset();  // the child's copy is the only writer left: its end is the pipe's end
        std::string out;
        if (started) {
            const KernelHandle process(pi.hProcess);
            const KernelHandle thread(pi.hThread);
            char buffer[64];
            DWORD got = 0;
            while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
            WaitForSingleObject(process.get(), 15000);
        }
        if (!out.empty()) times.push_back(std::atof(out.c_str()));
    }
    const Stats s = Summarise(times);
    std::printf("%-28s median %8.3f ms  min %8.3f  max %8.3f\n", "  first calls, fresh process", s.median, s.min,
                s.max);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--first-network-calls") return FirstNetworkCallsChild();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    std::printf("Start-up to visible window, %d runs each (after one warm-up run)\n", runs);
    const Program floor{"quorvel-floor.exe", L"quorvel-floor.exe", L"QuorvelFloorWindow", L"Quorvel floor"};
    const Program quorvel{"Quorvel.exe", L"Quorvel.exe", quorvel::win32::kWindowClass,
                          quorvel::win32::kWindowTitle};
    Stats f, q;
    TimeStarts(floor, quorvel, runs, f, q);
    TimeNetworkCalls(runs);
    TimeFirstNetworkCalls(runs);
    const double ratio = f.median > 0 ? q.median / f.median : 0.0;
    std::printf("ratio of medians             %8.3f (target <= 1.10: %s)\n", ratio, ratio <= 1.10 ? "within" : "over");
    // The fastest starts are the ones the machine's other work disturbed least.
    std::printf("ratio of fastest starts      %8.3f\n", f.min > 0 ? q.min / f.min : 0.0);
    return 0;
}
