// Benchmark (figures, not a test): filling the shown window's report list
// through IListBox::AddItem, as Execute does, until the list has painted;
// beside it the same entries sent straight to a shown list box that paints
// every one. Usage: quorvel-report-fill-bench [runs]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/WinWindow.h"
#include "tests/bench/win32/BenchClock.h"

namespace {

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

std::string Line(int i) {
    return (i % 8 ? "\tDisk Size: " : "Drive Letter: ") + std::to_string(i * 12345);
}

int Fail(const char* what) {
    std::fprintf(stderr, "quorvel-report-fill-bench: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    quorvel::win32::WinWindow window;
    if (!window.Create()) return 1;
    window.Show();
    Pump();
    quorvel::IListBox& report = window.View().lstMachineInfo();

    for (int lines : {30, 200, 2000}) {
        std::vector<double> times;
        for (int r = 0; r < runs; ++r) {
            const double t0 = Now();
            // A refused entry would make the figure a lie: stop instead.
            if (!report.Clear()) return Fail("Clear was refused");
            for (int i = 0; i < lines; ++i) {
                if (!report.AddItem(Line(i))) return Fail("AddItem was refused");
            }
            Pump();
            UpdateWindow(static_cast<HWND>(window.Handle()));
            times.push_back(Now() - t0);
        }
        std::printf("report list, %4d lines through AddItem, painted: median %8.1f ms\n", lines, Median(times));
    }

    // The same entries straight into a shown list box, once (it is slow).
    HWND raw = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL,
                               0, 0, 300, 200, static_cast<HWND>(window.Handle()), nullptr, nullptr, nullptr);
    const double t0 = Now();
    for (int i = 0; i < 200; ++i) {
        const std::string line = Line(i);
        const std::wstring wide(line.begin(), line.end());
        SendMessageW(raw, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    }
    Pump();
    std::printf("plain shown list box, 200 lines painting each: %8.1f ms\n", Now() - t0);
    DestroyWindow(raw);
    window.View().Unload();
    return 0;
}
