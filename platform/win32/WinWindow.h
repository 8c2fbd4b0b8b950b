// The program's one Win32 window: its controls, the toolkit operations of
// IFormView over them, and the message loop. What the window does when the
// user clicks lives in frmQuorvel; this window only raises the events.
// This header does not include <windows.h>.
#pragma once

#include <functional>
#include <memory>

#include "platform/Toolkit.h"

namespace quorvel::win32 {

// Window class and title, for programs that look the window up
// (FindWindowW(kWindowClass, kWindowTitle)).
inline constexpr wchar_t kWindowClass[] = L"QuorvelMainWindow";
inline constexpr wchar_t kWindowTitle[] = L"Quorvel";

// Control identifiers (GetDlgItem(window, id)). cmdExit is IDCANCEL, so Esc
// presses it; no control is IDOK, so Enter presses nothing. A program that
// drives the window clicks a button with BM_CLICK, and selects in the
// computer list with LB_SETCURSEL followed by the WM_COMMAND
// MAKEWPARAM(kIdLstComputers, LBN_SELCHANGE) that a user's click would send
// (LBN_DBLCLK for a double-click): LB_SETCURSEL alone raises no event.
inline constexpr int kIdLabelLogonDomainCaption = 1005;  // Label1(5)
inline constexpr int kIdLblLogonDomain = 1010;
inline constexpr int kIdLabelComputersCaption = 1001;    // Label1(1)
inline constexpr int kIdLstComputers = 1011;
inline constexpr int kIdCmdExecute = 1012;
inline constexpr int kIdLabelMachineInfoCaption = 1000;  // Label1(0)
inline constexpr int kIdLstMachineInfo = 1013;
inline constexpr int kIdCmdPrint = 1014;
inline constexpr int kIdCmdSave = 1015;
inline constexpr int kIdCmdExit = 2;  // IDCANCEL

// The window's events, one per handler of frmQuorvel. An empty function
// ignores the event.
struct WindowEvents {
    std::function<void()> lstComputers_Click;
    std::function<void()> lstComputers_DblClick;
    std::function<void()> cmdExecute_Click;
    std::function<void()> cmdPrint_Click;
    std::function<void()> cmdSave_Click;
    std::function<void()> cmdExit_Click;
};

class WinWindow {
public:
    WinWindow();
    ~WinWindow();
    WinWindow(const WinWindow&) = delete;
    WinWindow& operator=(const WinWindow&) = delete;

    // Creates the window and its controls, hidden. False when the system
    // refused (then nothing is left behind).
    bool Create();
    // The window's HWND (null before Create and after the window is gone).
    void* Handle() const;
    // The toolkit operations over the controls; valid from construction on.
    IFormView& View();
    void SetEvents(WindowEvents events);
    // Shows the window with the computer list focused.
    void Show();
    // Runs until the window is destroyed; the exit code of WM_QUIT.
    int RunMessageLoop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorvel::win32
