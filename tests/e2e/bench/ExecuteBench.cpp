// quorvel-execute-bench [RUNS]: what Execute on "[Local Computer]" costs the
// user, measured from outside: Quorvel.exe is started from this program's
// folder and quorvel-e2e-driver.exe presses Execute (BM_CLICK, answered when
// the command has filled the report list) RUNS times after one warm-up run.
// Figures only; the median is set against the raw COM floor that
// quorvel-wmi-bench.exe (run afterwards when it is beside this program) prints.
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

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::wstring folder = Folder();
    const std::wstring driver = L"\"" + folder + L"quorvel-e2e-driver.exe\" ";

    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION quorvel{};
    std::wstring line = L"\"" + folder + L"Quorvel.exe\"";
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &quorvel)) {
        std::fprintf(stderr, "quorvel-execute-bench: Quorvel.exe could not be started\n");
        return 1;
    }

    std::string out;
    int status = 0;
    if (!Run(driver + L"wait-window 90000", out) || !Run(driver + L"select \"[Local Computer]\"", out) ||
        !Run(driver + L"execute-bench 1", out)) {
        std::fprintf(stderr, "quorvel-execute-bench: the window could not be driven\n");
        status = 1;
    }
    std::vector<double> ms;
    std::string report;
    if (status == 0) {
        out.clear();
        if (Run(driver + L"execute-bench " + std::to_wstring(runs), out)) {
            std::size_t at = 0;
            while ((at = out.find("execute\t", at)) != std::string::npos) {
                at += 8;
                ms.push_back(std::strtod(out.c_str() + at, nullptr));
            }
        }
        Run(driver + L"list report", report);
    }

    std::string ignored;
    Run(driver + L"esc", ignored);
    if (WaitForSingleObject(quorvel.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(quorvel.hProcess, 1);
    CloseHandle(quorvel.hProcess);
    CloseHandle(quorvel.hThread);

    if (ms.empty()) {
        if (status == 0) std::fprintf(stderr, "quorvel-execute-bench: no timed run\n");
        return 1;
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
    const std::size_t count = report.rfind("count\t");
    std::printf("Execute on [Local Computer] through the window: %zu runs, %s report lines\n", ms.size(),
                count == std::string::npos ? "?" : report.substr(count + 6, report.find('\n', count) - count - 6).c_str());
    std::printf("Execute             median %8.3f ms  (min %.3f, max %.3f)\n", median, ms.front(), ms.back());

    // The floor: the raw COM enumeration that quorvel-wmi-bench.exe measures,
    // when it was built beside this program.
    std::string floorRun;
    const std::wstring wmiBench = folder + L"quorvel-wmi-bench.exe";
    if (GetFileAttributesW(wmiBench.c_str()) != INVALID_FILE_ATTRIBUTES && Run(L"\"" + wmiBench + L"\"", floorRun)) {
        const std::size_t at = floorRun.find("raw COM floor");
        const std::size_t number = at == std::string::npos ? at : floorRun.find("median", at);
        if (number != std::string::npos) {
            const double floorMs = std::strtod(floorRun.c_str() + number + 6, nullptr);
            std::printf("raw COM floor       median %8.3f ms  (quorvel-wmi-bench.exe)\n", floorMs);
            if (floorMs > 0) std::printf("ratio                      %8.3f (target <= 1.15)\n", median / floorMs);
        }
    }
    return 0;
}
