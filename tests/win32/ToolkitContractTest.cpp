// The toolkit contracts against the Win32 window, read back through its
// window handles as a user would see it.
#include <windows.h>

#include "tests/platform/ToolkitContract.h"

#include <atomic>

#include "platform/win32/WinUtf16.h"
#include "platform/win32/WinWindow.h"

namespace quorvel::contract {
namespace {

// The extra character is room for the terminator, which GetWindowTextW counts in the size it is
// given but not in its result: "Abc" needs a buffer of 4 and is cut back to 3. A null window gives
// an empty string.
std::string TextOf(HWND hwnd) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return win32::Narrow(text);
}

// Waits on its own thread for the message box of the window's thread, reads
// it and presses OK.
class MessageBoxCloser {
public:
    explicit MessageBoxCloser(DWORD boxThread) : boxThread_(boxThread) {
        // Started in the body, not in an initializer, because the thread uses stop_ and seen_ at
        // once and both are declared after thread_.
        thread_ = CreateThread(nullptr, 0, &MessageBoxCloser::Run, this, 0, nullptr);
    }
    ~MessageBoxCloser() {
        // Set before the join, so a closer whose box never came ends at its next check instead of
        // using up its tries.
        stop_ = true;
        Join();
    }
    MessageBoxCloser(const MessageBoxCloser&) = delete;
    MessageBoxCloser& operator=(const MessageBoxCloser&) = delete;

    bool Started() const { return thread_ != nullptr; }
    // Waits for the thread; then Seen holds what the box showed.
    void Join() {
        // Makes a second call harmless: ShowMessage joins to read the result, and the destructor
        // joins again.
        if (!thread_) return;
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    const ShownMessage& Seen() const { return seen_; }

private:
    static DWORD WINAPI Run(void* self) {
        static_cast<MessageBoxCloser*>(self)->Poll();
        return 0;
    }

    void Poll() {
        // 1000 tries with 10 ms between them give the box about ten seconds to appear; if it does
        // not, seen_ keeps its initial values.
        for (int tries = 0; tries < 1000 && !stop_; ++tries) {
            HWND box = nullptr;
            EnumThreadWindows(boxThread_, &MessageBoxCloser::FindBox, reinterpret_cast<LPARAM>(&box));
            if (box) {
                // Read before OK is pressed, since the press destroys the box and its controls.
                Read(box);
                PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                return;
            }
            Sleep(10);
        }
    }

    // Takes the thread's first visible window of the dialog class #32770. Returning FALSE ends the
    // enumeration, so out keeps that window; it stays null if none matches.
    static BOOL CALLBACK FindBox(HWND hwnd, LPARAM out) {
        wchar_t cls[16]{};
        GetClassNameW(hwnd, cls, 16);
        if (lstrcmpW(cls, L"#32770") != 0 || !IsWindowVisible(hwnd)) return TRUE;
        *reinterpret_cast<HWND*>(out) = hwnd;
        return FALSE;
    }

    // Counts a static control only if it has the icon style and really holds an icon; one with the
    // style alone is passed over.
    static BOOL CALLBACK FindIcon(HWND child, LPARAM found) {
        wchar_t cls[16]{};
        GetClassNameW(child, cls, 16);
        if (lstrcmpiW(cls, L"Static") == 0 && (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
            SendMessageW(child, STM_GETICON, 0, 0) != 0) {
            *reinterpret_cast<bool*>(found) = true;
            return FALSE;
        }
        return TRUE;
    }

    void Read(HWND box) {
        seen_.title = TextOf(box);
        // The prompt's static control has the id 0xFFFF on Windows and Wine.
        seen_.text = TextOf(GetDlgItem(box, 0xFFFF));
        bool icon = false;
        EnumChildWindows(box, &MessageBoxCloser::FindIcon, reinterpret_cast<LPARAM>(&icon));
        seen_.warningIcon = icon;
    }

    DWORD boxThread_;
    HANDLE thread_ = nullptr;
    // Atomic because the destructor sets it while the polling thread reads it.
    std::atomic<bool> stop_{false};
    ShownMessage seen_;
};

class WinToolkitEnv {
public:
    WinToolkitEnv() { ready_ = window_.Create(); }
    ~WinToolkitEnv() {
        window_.View().Unload();
        // Drop the WM_QUIT of the destroyed window, so the next window does not see it.
        MSG msg;
        // Takes messages without dispatching them and ends when the queue is empty. Unload has to
        // come first, so that the WM_QUIT is already there to be removed.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    WinToolkitEnv(const WinToolkitEnv&) = delete;
    WinToolkitEnv& operator=(const WinToolkitEnv&) = delete;

    bool Ready() const { return ready_; }
    IFormView& View() { return window_.View(); }
    std::string Caption() { return TextOf(Item(win32::kIdLblLogonDomain)); }

    int ShownPointer() {
        HWND list = Item(win32::kIdLstComputers);
        // Clears the cursor first, so that what GetCursor returns below was set by the list's
        // answer to WM_SETCURSOR and is not left from earlier.
        SetCursor(nullptr);
        SendMessageW(list, WM_SETCURSOR, reinterpret_cast<WPARAM>(list), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        // LoadCursorW gives the same shared handle for a system cursor each time, so comparing
        // handles is enough. Whatever is not the wait cursor counts as the default.
        return GetCursor() == LoadCursorW(nullptr, IDC_WAIT) ? kVbHourglass : kVbDefault;
    }

    ShownMessage ShowMessage(std::string_view prompt, int buttons, std::optional<std::string_view> title) {
        ShownMessage seen;
        {
            // Must be running before MsgBox, which blocks this thread until the box is closed. The
            // box belongs to the calling thread, hence this thread's id.
            MessageBoxCloser closer(GetCurrentThreadId());
            // Without the closer nobody would press OK, so no box is shown and the result stays
            // empty.
            if (!closer.Started()) return seen;
            View().MsgBox(prompt, buttons, title);
            closer.Join();
            seen = closer.Seen();
        }
        return seen;
    }

private:
    HWND Item(int id) const { return GetDlgItem(static_cast<HWND>(window_.Handle()), id); }

    win32::WinWindow window_;
    bool ready_ = false;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, ListBoxContract, WinToolkitEnv);
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, LabelContract, WinToolkitEnv);
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, PointerContract, WinToolkitEnv);
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, MessageBoxContract, WinToolkitEnv);

}  // namespace
}  // namespace quorvel::contract
