// The window of Quorvel.exe: one window procedure, one handler per message.
// Controls are placed from a table in twips and converted with the window's
// DPI; the toolkit operations of IFormView are thin wrappers over the
// list box, static and message box calls, with UTF-8 converted here.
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
#include "platform/Text.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace quorvel::win32 {
namespace {

// The program's icon in Quorvel.rc.
constexpr int kIconResourceId = 1;
constexpr UINT kTwipsPerInch = 1440;
constexpr UINT kDefaultDpi = 96;
// Posted by a list box that stopped painting, so that it paints again once
// the running handler is done (or a message box's loop runs).
constexpr UINT kMsgResumeRedraw = WM_APP + 1;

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

std::wstring Wide(std::string_view utf8) {
    const std::u16string u16 = Utf8ToUtf16(utf8);
    return std::wstring(u16.begin(), u16.end());
}

std::string Narrow(std::wstring_view wide) {
    return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

// An optional export of user32 (Windows 10 1607 and later; Wine has some).
template <class Fn>
Fn User32Export(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32) return nullptr;
    // Through the generic function pointer type, which GCC accepts silently.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
}

UINT SystemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

UINT WindowDpi(HWND hwnd) {
    using Fn = UINT(WINAPI*)(HWND);
    static const Fn getDpiForWindow = User32Export<Fn>("GetDpiForWindow");
    if (getDpiForWindow && hwnd) {
        const UINT dpi = getDpiForWindow(hwnd);
        if (dpi != 0) return dpi;
    }
    return SystemDpi();
}

int Px(int twips, UINT dpi) {
    return MulDiv(twips, static_cast<int>(dpi), static_cast<int>(kTwipsPerInch));
}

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

// The message font of the desktop at the given DPI; DEFAULT_GUI_FONT's face
// when that cannot be read.
HFONT CreateUiFont(UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    using Fn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static const Fn forDpi = User32Export<Fn>("SystemParametersInfoForDpi");
    LOGFONTW font{};
    if (forDpi && forDpi(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0, dpi)) {
        font = metrics.lfMessageFont;
    } else if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
        font = metrics.lfMessageFont;
        font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
    } else {
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
        font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
    }
    return CreateFontIndirectW(&font);
}

// The width of a text in the font selected into dc, tabs expanded.
int TabbedWidth(HDC dc, std::wstring_view text) {
    // GetTabbedTextExtentW reports 16-bit widths; measure long texts in pieces.
    constexpr std::size_t kPiece = 1024;
    int width = 0;
    for (std::size_t at = 0; at < text.size(); at += kPiece) {
        const std::wstring_view piece = text.substr(at, kPiece);
        const DWORD extent = GetTabbedTextExtentW(dc, piece.data(), static_cast<int>(piece.size()), 0, nullptr);
        width = std::min(width + static_cast<int>(LOWORD(extent)), std::numeric_limits<int>::max() / 2);
    }
    return width;
}

// The width and height of a text in a font, tabs expanded.
SIZE MeasureText(HWND hwnd, HFONT font, std::wstring_view text) {
    SIZE size{0, 0};
    HDC dc = GetDC(hwnd);
    if (!dc) return size;
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    size.cy = tm.tmHeight;
    size.cx = TabbedWidth(dc, text);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return size;
}

// The widest of several texts in a font, through one device context.
int MeasureWidest(HWND hwnd, HFONT font, std::span<const std::wstring> texts) {
    HDC dc = GetDC(hwnd);
    if (!dc) return 0;
    HGDIOBJ old = SelectObject(dc, font);
    int widest = 0;
    for (const std::wstring& text : texts) widest = std::max(widest, TabbedWidth(dc, text));
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return widest;
}

HFONT FontOf(HWND hwnd) {
    return reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
}

// The text of a list box entry; nullopt when there is no such entry.
std::optional<std::wstring> ItemText(HWND list, int position) {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(position), 0);
    if (length == LB_ERR) return std::nullopt;
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT got =
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(text.data()));
    if (got == LB_ERR) return std::nullopt;
    text.resize(static_cast<std::size_t>(std::clamp<LRESULT>(got, 0, length)));
    return text;
}

// The clipboard, open for one owner while this lives. Another program may
// hold it for a moment: a few tries.
class OpenedClipboard {
public:
    explicit OpenedClipboard(HWND owner) {
        for (int attempt = 0; attempt < 5 && !open_; ++attempt) {
            open_ = OpenClipboard(owner) != FALSE;
            if (!open_) Sleep(10);
        }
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

// A list box of the window. Positions and counts are 16-bit.
class WinListBox final : public IListBox {
public:
    void Attach(HWND list, bool scrollsSideways) {
        hwnd_ = list;
        sideways_ = scrollsSideways;
        extent_ = 0;
        margin_ = -1;
        suspended_ = false;
    }
    void Detach() {
        hwnd_ = nullptr;
        suspended_ = false;
        unmeasured_.clear();
    }

    Status Clear() override {
        if (!hwnd_) return kErrObjectUnloaded;
        SendMessageW(hwnd_, LB_RESETCONTENT, 0, 0);
        unmeasured_.clear();
        // Each change of the extent redraws the scroll bars, about 10 ms
        // under Wine: one that no longer makes a scroll bar stays, since the
        // next report mostly needs the same.
        if (extent_ > WidthWithoutScrolling()) SetExtent(0);
        return {};
    }

    Status AddItem(std::string_view text) override {
        if (!hwnd_) return kErrObjectUnloaded;
        if (Count() >= std::numeric_limits<std::int16_t>::max()) return kErrOutOfMemory;
        const std::wstring wide = Wide(text);
        SuspendRedraw();
        const LRESULT at = SendMessageW(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        if (at == LB_ERR || at == LB_ERRSPACE) return kErrOutOfMemory;
        if (sideways_) {
            // Measuring takes a device context per text, which costs about a
            // millisecond under Wine: while painting waits, so does measuring.
            if (suspended_) {
                unmeasured_.push_back(wide);
            } else {
                Widen(std::span<const std::wstring>(&wide, 1));
            }
        }
        return {};
    }

    Result<std::string> List(std::int16_t position) override {
        if (!hwnd_) return kErrObjectUnloaded;
        if (position == -1) return std::string();
        if (position < -1 || position >= Count()) return kErrInvalidArrayIndex;
        const LRESULT length = SendMessageW(hwnd_, LB_GETTEXTLEN, static_cast<WPARAM>(position), 0);
        if (length == LB_ERR) return kErrInvalidArrayIndex;
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        const LRESULT got = SendMessageW(hwnd_, LB_GETTEXT, static_cast<WPARAM>(position),
                                         reinterpret_cast<LPARAM>(text.data()));
        if (got == LB_ERR) return kErrInvalidArrayIndex;
        text.resize(static_cast<std::size_t>(std::clamp<LRESULT>(got, 0, length)));
        return Narrow(text);
    }

    Result<std::int16_t> ListIndex() override {
        if (!hwnd_) return kErrObjectUnloaded;
        const LRESULT selected = SendMessageW(hwnd_, LB_GETCURSEL, 0, 0);
        if (selected < 0 || selected > std::numeric_limits<std::int16_t>::max()) return std::int16_t{-1};
        return static_cast<std::int16_t>(selected);
    }

    Status SetListIndex(std::int16_t position) override {
        if (!hwnd_) return kErrObjectUnloaded;
        if (position < -1 || position >= Count()) return kErrInvalidPropertyValue;
        // LB_SETCURSEL answers LB_ERR for -1 too, so its result says nothing.
        SendMessageW(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(position), 0);
        return {};
    }

    Result<std::int16_t> ListCount() override {
        if (!hwnd_) return kErrObjectUnloaded;
        return static_cast<std::int16_t>(Count());
    }

    // A shown list box repaints itself for every entry added, which costs
    // milliseconds per entry (seconds for a report); painting waits until
    // the handler that adds them is done.
    void ResumeRedraw() {
        if (!suspended_ || !hwnd_) return;
        suspended_ = false;
        Widen(unmeasured_);
        unmeasured_.clear();
        SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
        RedrawWindow(hwnd_, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE);
    }

    // After a font change: the widest entry anew.
    void RemeasureExtent() {
        if (!hwnd_ || !sideways_) return;
        SetExtent(0);
        margin_ = -1;
        unmeasured_.clear();
        std::vector<std::wstring> texts;
        const int count = Count();
        for (int i = 0; i < count; ++i) {
            if (std::optional<std::wstring> text = ItemText(hwnd_, i)) texts.push_back(std::move(*text));
        }
        Widen(texts);
    }

private:
    void SuspendRedraw() {
        if (suspended_) return;
        HWND parent = GetParent(hwnd_);
        if (!parent || !PostMessageW(parent, kMsgResumeRedraw, 0, 0)) return;
        SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
        suspended_ = true;
    }

    int Count() const {
        const LRESULT count = SendMessageW(hwnd_, LB_GETCOUNT, 0, 0);
        if (count < 0) return 0;
        return static_cast<int>(std::min<LRESULT>(count, std::numeric_limits<std::int16_t>::max()));
    }

    // Long report lines stay readable through the horizontal scroll bar.
    void Widen(std::span<const std::wstring> texts) {
        if (texts.empty()) return;
        HFONT font = FontOf(hwnd_);
        // Room for the list box's own tab stops, which differ a little from
        // GetTabbedTextExtentW's, and the text's margins.
        if (margin_ < 0) margin_ = 2 * MeasureText(hwnd_, font, L"M").cx;
        const int width = MeasureWidest(hwnd_, font, texts) + margin_;
        if (width > extent_) SetExtent(width);
    }

    // The widest extent that shows no horizontal scroll bar, whether or not
    // the vertical one is shown.
    int WidthWithoutScrolling() const {
        RECT inside{};
        if (!GetClientRect(hwnd_, &inside)) return 0;
        const bool vertical = (GetWindowLongW(hwnd_, GWL_STYLE) & WS_VSCROLL) != 0;
        return inside.right - (vertical ? 0 : GetSystemMetrics(SM_CXVSCROLL));
    }

    void SetExtent(int width) {
        extent_ = width;
        SendMessageW(hwnd_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(width), 0);
    }

    HWND hwnd_ = nullptr;
    bool sideways_ = false;
    int extent_ = 0;
    int margin_ = -1;  // measured in the list's font at first need
    std::vector<std::wstring> unmeasured_;  // added while painting waits
    bool suspended_ = false;
};

class WinLabel final : public ILabel {
public:
    void Attach(HWND label) { hwnd_ = label; }
    void Detach() { hwnd_ = nullptr; }

    Status SetCaption(std::string_view text) override {
        if (!hwnd_) return kErrObjectUnloaded;
        if (!SetWindowTextW(hwnd_, Wide(text).c_str())) return kErrOutOfMemory;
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
    HWND hwnd = nullptr;
    HFONT font = nullptr;
    UINT dpi = kDefaultDpi;
    HWND lastFocus = nullptr;
    bool busy = false;
    bool inEvent = false;
    WindowEvents events;
    WinListBox computers;
    WinListBox report;
    WinLabel logonDomain;

    // IFormView
    IListBox& lstComputers() override { return computers; }
    IListBox& lstMachineInfo() override { return report; }
    ILabel& lblLogonDomain() override { return logonDomain; }

    void MsgBox(std::string_view prompt, int buttons, std::optional<std::string_view> title) override {
        // The lines added so far are seen behind the box.
        ResumeRedraw();
        const std::wstring text = Wide(prompt);
        const std::wstring caption = Wide(title.value_or(kProgramTitle));
        MessageBoxW(IsWindow(hwnd) ? hwnd : nullptr, text.c_str(), caption.c_str(),
                    MB_OK | static_cast<UINT>(buttons));
    }

    Status SetMousePointer(int pointer) override {
        if (pointer != kVbDefault && pointer != kVbHourglass) return kErrInvalidPropertyValue;
        busy = pointer == kVbHourglass;
        RefreshCursor();
        return {};
    }

    void Unload() override {
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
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

    HWND Control(int id) const { return GetDlgItem(hwnd, id); }

    // Ctrl+C in a list: the report list gives the whole report, its lines as
    // Save writes them, each ended by CR LF; the computer list the selected
    // entry. An empty report or no selection leaves the clipboard as it is.
    // False for other windows, which take the key themselves.
    bool CopyFrom(HWND control) {
        if (!control || !hwnd) return false;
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
        if (!text.empty()) CopyToClipboard(hwnd, text);
        return true;
    }

    void ResumeRedraw() {
        computers.ResumeRedraw();
        report.ResumeRedraw();
    }

    // A control's place at the window's DPI; caption labels take the size
    // of their text.
    RECT PlaceOf(const ControlLayout& place) const {
        int width = Px(place.width, dpi);
        int height = Px(place.height, dpi);
        if (place.kind == Kind::CaptionLabel) {
            const SIZE text = MeasureText(hwnd, font, place.caption);
            width = text.cx;
            height = text.cy;
        }
        const int left = Px(place.left, dpi);
        const int top = Px(place.top, dpi);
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

    void ApplyFont(HFONT newFont) {
        for (const ControlLayout& place : kLayout) {
            if (HWND control = Control(place.id)) {
                SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(newFont), FALSE);
            }
        }
        if (font) DeleteObject(font);
        font = newFont;
    }

    // Message handlers.
    bool OnCreate() {
        dpi = WindowDpi(hwnd);
        // The window was placed at the system DPI; only another DPI moves it.
        if (dpi != SystemDpi()) {
            const RECT r = FormRect(dpi);
            SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
        font = CreateUiFont(dpi);
        HINSTANCE instance = GetModuleHandleW(nullptr);
        // Each control is made at its place: moving it afterwards costs a
        // round of size messages per control.
        for (const ControlLayout& place : kLayout) {
            const ControlClass cls = ClassOf(place.kind);
            const RECT r = PlaceOf(place);
            HWND control = CreateWindowExW(cls.exStyle, cls.className, place.caption, cls.style, r.left, r.top,
                                           r.right - r.left, r.bottom - r.top, hwnd,
                                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(place.id)), instance,
                                           nullptr);
            if (!control) return false;
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        }
        computers.Attach(Control(kIdLstComputers), false);
        report.Attach(Control(kIdLstMachineInfo), true);
        logonDomain.Attach(Control(kIdLblLogonDomain));
        lastFocus = Control(kIdLstComputers);
        return true;
    }

    void OnDestroy() {
        // The controls go with the window; the toolkit calls that come
        // after this fail instead of touching their handles.
        computers.Detach();
        report.Detach();
        logonDomain.Detach();
        lastFocus = nullptr;
        busy = false;
        if (font) DeleteObject(font);
        font = nullptr;
        PostQuitMessage(0);
    }

    void OnCommand(int id, WORD code) {
        for (const EventRoute& route : kRoutes) {
            if (route.id == id && route.code == code) {
                Raise(events.*route.handler);
                return;
            }
        }
    }

    // One event at a time: a message box or dialog of a running handler
    // must not start another.
    void Raise(const std::function<void()>& handler) {
        if (!handler || inEvent) return;
        inEvent = true;
        try {
            handler();
        } catch (const std::exception& e) {
            // Best effort: the pointer goes back even when the box cannot be shown.
            (void)SetMousePointer(kVbDefault);
            MsgBox(e.what(), MB_ICONHAND, std::nullopt);
        } catch (...) {
            (void)SetMousePointer(kVbDefault);
        }
        inEvent = false;
    }

    bool OnSetCursor() {
        if (!busy) return false;
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return true;
    }

    // The focused control is kept while another window (a message box, the
    // save dialog) is active, and gets the focus back afterwards.
    void OnActivate(WORD state, bool minimized) {
        if (state == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(hwnd, focus)) lastFocus = focus;
        } else if (!minimized) {
            OnSetFocus();
        }
    }

    void OnSetFocus() {
        if (lastFocus && IsWindow(lastFocus)) SetFocus(lastFocus);
    }

    void OnDpiChanged(UINT newDpi, const RECT& suggested) {
        dpi = newDpi;
        ApplyFont(CreateUiFont(dpi));
        LayoutControls();
        report.RemeasureExtent();
        SetWindowPos(hwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                     suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(hwnd, nullptr, TRUE);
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
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            auto* self = static_cast<Impl*>(create->lpCreateParams);
            self->hwnd = window;
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!self) return DefWindowProcW(window, message, wParam, lParam);
        if (message == WM_NCDESTROY) {
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            self->hwnd = nullptr;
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
    if (impl_->hwnd && IsWindow(impl_->hwnd)) DestroyWindow(impl_->hwnd);
}

bool WinWindow::Create() {
    if (impl_->hwnd) return true;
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

void* WinWindow::Handle() const { return impl_->hwnd; }

IFormView& WinWindow::View() { return *impl_; }

void WinWindow::SetEvents(WindowEvents events) { impl_->events = std::move(events); }

void WinWindow::Show() {
    if (!impl_->hwnd) return;
    // The start-up's entries are painted with the first frame.
    impl_->ResumeRedraw();
    ShowWindow(impl_->hwnd, SW_SHOWDEFAULT);
    UpdateWindow(impl_->hwnd);
    SetForegroundWindow(impl_->hwnd);
    if (HWND list = impl_->Control(kIdLstComputers)) {
        SetFocus(list);
        impl_->lastFocus = list;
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
        if (impl_->hwnd && IsDialogMessageW(impl_->hwnd, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace quorvel::win32
