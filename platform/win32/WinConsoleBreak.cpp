#include "platform/win32/WinConsoleBreak.h"

#include <windows.h>

#include <utility>

namespace quorvel::win32 {
namespace {

std::stop_source& Source() {
    static std::stop_source source(std::nostopstate);
    return source;
}

// The system calls this on a thread of its own, which may request the stop.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    Source().request_stop();
    return TRUE;
}

}  // namespace

void StopOnConsoleBreak(std::stop_source source) {
    Source() = std::move(source);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace quorvel::win32
