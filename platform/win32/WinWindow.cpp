// The window of Quorvel.exe: one window procedure, one handler per message.
// Controls are placed from a table in twips and converted with the window's
// DPI (WinMetrics.h); the toolkit operations of IFormView are thin wrappers
// over the list boxes (WinListBox.h), the label and the message box.
#include "platform/win32/WinWindow.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>
#include <string_view>
#include <utility>

#include "platform/Errors.h"
#include "platform/win32/WinHandles.h"
#include "platform/win32/WinListBox.h"
#include "platform/win32/WinMetrics.h"
#include "platform/win32/WinUtf16.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace quorvel::win32 {
namespace {

// The program's icon in Quorvel.rc.
constexpr int kIconResourceId = 1;

// The window: client area size and its place on the screen, in twips.
constexpr int kFormLeft = 1560;
constexpr int kFormTop = 2445;
constexpr int kFormWidth = 8850;
constexpr int kFormHeight = 5670;
constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = 0;

enum class Kind {
    CaptionLabel,  // sizes itself to its text
    BorderLabel,   // fixed size, single-line border
    ComputerList,
    ReportList,
    Button,
};

struct ControlLayout {
    int id;
    Kind kind;
    const wchar_t* caption;
    int left, top, width, height;  // twips
};

// Creation order is the z-order, and so the Tab order of the controls that
// take the focus: lstComputers, cmdExecute, cmdExit, lstMachineInfo,
// cmdPrint, cmdSave.
constexpr ControlLayout kLayout[] = {
    // id                          kind                caption                  left  top   width height
    {kIdLabelLogonDomainCaption, Kind::CaptionLabel, L"Logon Domain:",          30,   60,   1080, 195},
    {kIdLblLogonDomain,          Kind::BorderLabel,  L"",                       30,   300,  2235, 255},
    {kIdLabelComputersCaption,   Kind::CaptionLabel, L"Computers:",             60,   630,  795,  195},
    {kIdLabelMachineInfoCaption, Kind::CaptionLabel, L"Machine Information:",   2370, 60,   1485, 195},
    {kIdLstComputers,            Kind::ComputerList, L"",                       60,   840,  2145, 2205},
    {kIdCmdExecute,              Kind::Button,       L"&Execute",               540,  3510, 1155, 405},
    {kIdCmdExit,                 Kind::Button,       L"Exit",                   7650, 5160, 1155, 405},
    {kIdLstMachineInfo,          Kind::ReportList,   L"",                       2370, 300,  6435, 4740},
    {kIdCmdPrint,                Kind::Button,       L"&Print",                 2370, 5160, 1155, 405},
    {kIdCmdSave,                 Kind::Button,       L"&Save",                  3630, 5160, 1155, 405},
};

struct ControlClass {
    const wchar_t* className;
    DWORD style;
    DWORD exStyle;
};

ControlClass ClassOf(Kind kind) {
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    constexpr DWORD kLabel = kChild | SS_LEFTNOWORDWRAP | SS_NOPREFIX;
    constexpr DWORD kList = kChild | WS_TABSTOP | WS_VSCROLL | LBS_NOINTEGRALHEIGHT;
    switch (kind) {
    case Kind::CaptionLabel: return {L"STATIC", kLabel, 0};
    case Kind::BorderLabel: return {L"STATIC", kLabel | SS_SUNKEN | SS_CENTERIMAGE, 0};
    case Kind::ComputerList: return {L"LISTBOX", kList | LBS_NOTIFY, WS_EX_CLIENTEDGE};
    case Kind::ReportList:
        return {L"LISTBOX", kList | WS_HSCROLL | LBS_USETABSTOPS, WS_EX_CLIENTEDGE};
    case Kind::Button: return {L"BUTTON", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0};
    }
    return {L"STATIC", kLabel, 0};
}

// One route per event the window raises; every other notification is left
// to the controls.
struct EventRoute {
    int id;
    WORD code;
    std::function<void()> WindowEvents::*handler;
};
constexpr EventRoute kRoutes[] = {
    {kIdLstComputers, LBN_SELCHANGE, &WindowEvents::lstComputers_Click},
    {kIdLstComputers, LBN_DBLCLK, &WindowEvents::lstComputers_DblClick},
    {kIdCmdExecute, BN_CLICKED, &WindowEvents::cmdExecute_Click},
    {kIdCmdPrint, BN_CLICKED, &WindowEvents::cmdPrint_Click},
    {kIdCmdSave, BN_CLICKED, &WindowEvents::cmdSave_Click},
    // IDCANCEL: the button itself and Esc through IsDialogMessage.
    {kIdCmdExit, BN_CLICKED, &WindowEvents::cmdExit_Click},
};

RECT FormRect(UINT dpi) {
    RECT r{Px(kFormLeft, dpi), Px(kFormTop, dpi), 0, 0};
    r.right = r.left + Px(kFormWidth, dpi);
    r.bottom = r.top + Px(kFormHeight, dpi);
    using Fn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const Fn adjustForDpi = User32Export<Fn>("AdjustWindowRectExForDpi");
    if (!(adjustForDpi && adjustForDpi(&r, kFormStyle, FALSE, kFormExStyle, dpi))) {
        AdjustWindowRectEx(&r, kFormStyle, FALSE, kFormExStyle);
    }
    return r;
}

// The clipboard, open for one owner while this lives. Another program may
// hold it for a moment, longer on a busy machine: tries for up to a second.
class OpenedClipboard {
public:
    explicit OpenedClipboard(HWND owner) {
        const ULONGLONG until = GetTickCount64() + 1000;
        while (!(open_ = OpenClipboard(owner) != FALSE) && GetTickCount64() < until) Sleep(10);
    }
    ~OpenedClipboard() {
        if (open_) CloseClipboard();
    }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    bool IsOpen() const { return open_; }

private:
    bool open_ = false;
};

struct GlobalFreer {
    void operator()(void* memory) const { GlobalFree(memory); }
};

// Puts Unicode text on the clipboard in place of what it held.
bool CopyToClipboard(HWND owner, std::wstring_view text) {
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    std::unique_ptr<void, GlobalFreer> memory(GlobalAlloc(GMEM_MOVEABLE, bytes));
    if (!memory) return false;
    void* locked = GlobalLock(memory.get());
    if (!locked) return false;
    auto* chars = static_cast<wchar_t*>(locked);
    std::copy(text.begin(), text.end(), chars);
    chars[text.size()] = L'\0';
    GlobalUnlock(memory.get());
    const OpenedClipboard clipboard(owner);
    if (!clipboard.IsOpen() || !EmptyClipboard()) return false;
    if (!SetClipboardData(CF_UNICODETEXT, memory.get())) return false;
    memory.release();  // the clipboard's now
    return true;
}

class WinLabel final : public ILabel {
public:
    void Attach(HWND label) { hwnd_ = label; }
    void Detach() { hwnd_ = nullptr; }

    Status SetCaption(std::string_view text) override {
        if (!hwnd_) return kErrObjectUnloaded;
        if (!SetWindowTextW(hwnd_, Widen(text).c_str())) return kErrOutOfMemory;
        return {};
    }

private:
    HWND hwnd_ = nullptr;
};

// Whether the mouse is over a window of this thread, and then which.
HWND WindowUnderCursor() {
    POINT pt{};
    if (!GetCursorPos(&pt)) return nullptr;
    HWND under = WindowFromPoint(pt);
    if (!under || GetWindowThreadProcessId(under, nullptr) != GetCurrentThreadId()) return nullptr;
    return under;
}

}  // namespace

struct WinWindow::Impl final : IFormView {
    HWND hwnd_ = nullptr;
    FontHandle font_;
    UINT dpi_ = kDefaultDpi;
    HWND lastFocus_ = nullptr;
    bool busy_ = false;
    bool inEvent_ = false;
    WindowEvents events_;
    WinListBox computers_;
    WinListBox report_;
    WinLabel logonDomain_;

    // IFormView
    IListBox& lstComputers() override { return computers_; }
    IListBox& lstMachineInfo() override { return report_; }
    ILabel& lblLogonDomain() override { return logonDomain_; }

    void MsgBox(std::string_view prompt, int buttons, std::optional<std::string_view> title) override {
        // The lines added so far are seen behind the box.
        ResumeRedraw();
        const std::wstring text = Widen(prompt);
        const std::wstring caption = Widen(title.value_or(kProgramTitle));
        MessageBoxW(IsWindow(hwnd_) ? hwnd_ : nullptr, text.c_str(), caption.c_str(),
                    MB_OK | static_cast<UINT>(buttons));
    }

    Status SetMousePointer(int pointer) override {
        if (pointer != kVbDefault && pointer != kVbHourglass) return kErrInvalidPropertyValue;
        busy_ = pointer == kVbHourglass;
        RefreshCursor();
        return {};
    }

    void Unload() override {
        if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
    }

    // Let the window under the mouse choose its pointer now, as it would
    // on the next mouse move; the blocking calls that follow a busy pointer
    // leave no chance for that.
    void RefreshCursor() {
        HWND under = WindowUnderCursor();
        if (!under) return;
        POINT pt{};
        GetCursorPos(&pt);
        const LRESULT hit = SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
        SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
                     MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
    }

    HWND Control(int id) const { return GetDlgItem(hwnd_, id); }

    // Ctrl+C in a list: the report_ list gives the whole report, its lines as
    // Save writes them, each ended by CR LF; the computer list the selected
    // entry. An empty report or no selection leaves the clipboard as it is.
    // False for other windows, which take the key themselves.
    bool CopyFrom(HWND control) {
        if (!control || !hwnd_) return false;
        std::wstring text;
        if (control == Control(kIdLstMachineInfo)) {
            const LRESULT count = SendMessageW(control, LB_GETCOUNT, 0, 0);
            for (LRESULT i = 0; i < count; ++i) {
                text += ItemText(control, static_cast<int>(i)).value_or(std::wstring());
                text += L"\r\n";
            }
        } else if (control == Control(kIdLstComputers)) {
            const LRESULT selected = SendMessageW(control, LB_GETCURSEL, 0, 0);
            if (selected >= 0) text = ItemText(control, static_cast<int>(selected)).value_or(std::wstring());
        } else {
            return false;
        }
        if (!text.empty()) CopyToClipboard(hwnd_, text);
        return true;
    }

    void ResumeRedraw() {
        computers_.ResumeRedraw();
        report_.ResumeRedraw();
    }

    // A control's place at the window's DPI; caption labels take the size
    // of their text.
    RECT PlaceOf(const ControlLayout& place) const {
        int width = Px(place.width, dpi_);
        int height = Px(place.height, dpi_);
        if (place.kind == Kind::CaptionLabel) {
            const SIZE text = MeasureText(hwnd_, font_.get(), place.caption);
            width = text.cx;
            height = text.cy;
        }
        const int left = Px(place.left, dpi_);
        const int top = Px(place.top, dpi_);
        return RECT{left, top, left + width, top + height};
    }

    // Places every control anew (after a change of DPI).
    void LayoutControls() {
        for (const ControlLayout& place : kLayout) {
            HWND control = Control(place.id);
            if (!control) continue;
            const RECT r = PlaceOf(place);
            SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }

    void ApplyFont(FontHandle newFont) {
        for (const ControlLayout& place : kLayout) {
            if (HWND control = Control(place.id)) {
                SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(newFont.get()), FALSE);
            }
        }
        font_ = std::move(newFont);
    }

    // Message handlers.
    bool OnCreate() {
        dpi_ = WindowDpi(hwnd_);
        // The window was placed at the system DPI; only another DPI moves it.
        if (dpi_ != SystemDpi()) {
            const RECT r = FormRect(dpi_);
            SetWindowPos(hwnd_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
        font_ = CreateUiFont(dpi_);
        HINSTANCE instance = GetModuleHandleW(nullptr);
        // Each control is made at its place: moving it afterwards costs a
        // round of size messages per control.
        for (const ControlLayout& place : kLayout) {
            const ControlClass cls = ClassOf(place.kind);
            const RECT r = PlaceOf(place);
            HWND control = CreateWindowExW(cls.exStyle, cls.className, place.caption, cls.style, r.left, r.top,
                                           r.right - r.left, r.bottom - r.top, hwnd_,
                                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(place.id)), instance,
                                           nullptr);
            if (!control) return false;
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
        }
        computers_.Attach(Control(kIdLstComputers), false);
        report_.Attach(Control(kIdLstMachineInfo), true);
        logonDomain_.Attach(Control(kIdLblLogonDomain));
        lastFocus_ = Control(kIdLstComputers);
        return true;
    }

    void OnDestroy() {
        // The controls go with the window; the toolkit calls that come
        // after this fail instead of touching their handles.
        computers_.Detach();
        report_.Detach();
        logonDomain_.Detach();
        lastFocus_ = nullptr;
        busy_ = false;
        font_.Reset();
        PostQuitMessage(0);
    }

    void OnCommand(int id, WORD code) {
        for (const EventRoute& route : kRoutes) {
            if (route.id == id && route.code == code) {
                Raise(events_.*route.handler);
                return;
            }
        }
    }

    // One event at a time: a message box or dialog of a running handler
    // must not start another.
    void Raise(const std::function<void()>& handler) {
        if (!handler || inEvent_) return;
        inEvent_ = true;
        try {
            handler();
        } catch (const std::exception& e) {
            // Best effort: the pointer goes back even when the box cannot be shown.
            (void)SetMousePointer(kVbDefault);
            MsgBox(e.what(), MB_ICONHAND, std::nullopt);
        } catch (...) {
            (void)SetMousePointer(kVbDefault);
        }
        inEvent_ = false;
    }

    bool OnSetCursor() {
        if (!busy_) return false;
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return true;
    }

    // The focused control is kept while another window (a message box, the
    // save dialog) is active, and gets the focus back afterwards.
    void OnActivate(WORD state, bool minimized) {
        if (state == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
        } else if (!minimized) {
            OnSetFocus();
        }
    }

    void OnSetFocus() {
        if (lastFocus_ && IsWindow(lastFocus_)) SetFocus(lastFocus_);
    }

    void OnDpiChanged(UINT newDpi, const RECT& suggested) {
        dpi_ = newDpi;
        ApplyFont(CreateUiFont(dpi_));
        LayoutControls();
        report_.RemeasureExtent();
        SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                     suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(hwnd_, nullptr, TRUE);
    }

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
        case WM_CREATE:
            return OnCreate() ? 0 : -1;
        case WM_DESTROY:
            OnDestroy();
            return 0;
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_SETCURSOR:
            if (OnSetCursor()) return TRUE;
            break;
        case WM_ACTIVATE:
            OnActivate(LOWORD(wParam), HIWORD(wParam) != 0);
            return 0;
        case WM_SETFOCUS:
            OnSetFocus();
            return 0;
        case kMsgResumeRedraw:
            ResumeRedraw();
            return 0;
        case WM_DPICHANGED:
            OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        default:
            break;
        }
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            auto* self = static_cast<Impl*>(create->lpCreateParams);
            self->hwnd_ = window;
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!self) return DefWindowProcW(window, message, wParam, lParam);
        if (message == WM_NCDESTROY) {
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            self->hwnd_ = nullptr;
            return DefWindowProcW(window, message, wParam, lParam);
        }
        return self->HandleMessage(message, wParam, lParam);
    }

    static bool RegisterClassOnce(HINSTANCE instance) {
        WNDCLASSEXW existing{};
        existing.cbSize = sizeof existing;
        if (GetClassInfoExW(instance, kWindowClass, &existing)) return true;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Impl::WindowProc;
        wc.hInstance = instance;
        wc.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResourceId), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                                                 LR_SHARED));
        wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResourceId), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                                   LR_SHARED));
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
        wc.lpszClassName = kWindowClass;
        return RegisterClassExW(&wc) != 0;
    }
};

WinWindow::WinWindow() : impl_(std::make_unique<Impl>()) {}

WinWindow::~WinWindow() {
    if (impl_->hwnd_ && IsWindow(impl_->hwnd_)) DestroyWindow(impl_->hwnd_);
}

bool WinWindow::Create() {
    if (impl_->hwnd_) return true;
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!Impl::RegisterClassOnce(instance)) return false;
    // Placed at the system DPI here; WM_CREATE places it again at the DPI
    // of the monitor it landed on.
    const RECT r = FormRect(SystemDpi());
    HWND hwnd = CreateWindowExW(kFormExStyle, kWindowClass, kWindowTitle, kFormStyle, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, impl_.get());
    return hwnd != nullptr;
}

void* WinWindow::Handle() const { return impl_->hwnd_; }

IFormView& WinWindow::View() { return *impl_; }

void WinWindow::SetEvents(WindowEvents events) { impl_->events_ = std::move(events); }

void WinWindow::Show() {
    if (!impl_->hwnd_) return;
    // The start-up's entries are painted with the first frame.
    impl_->ResumeRedraw();
    ShowWindow(impl_->hwnd_, SW_SHOWDEFAULT);
    UpdateWindow(impl_->hwnd_);
    SetForegroundWindow(impl_->hwnd_);
    if (HWND list = impl_->Control(kIdLstComputers)) {
        SetFocus(list);
        impl_->lastFocus_ = list;
    }
}

int WinWindow::RunMessageLoop() {
    MSG msg{};
    for (;;) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(msg.wParam);
        if (got == -1) return 1;
        // Ctrl+C comes as the character 3, once translated into WM_CHAR.
        constexpr WPARAM kCtrlC = 3;
        if (msg.message == WM_CHAR && msg.wParam == kCtrlC && impl_->CopyFrom(msg.hwnd)) continue;
        // Tab, Esc and the access keys of the buttons.
        if (impl_->hwnd_ && IsDialogMessageW(impl_->hwnd_, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace quorvel::win32
