// quorvel-e2e-driver: works Quorvel's window from outside, the way a user's
// clicks and keys would, through window messages only; it knows nothing of
// the program's code. One command per run; results on standard output as
// UTF-8 lines, failures on standard error with exit status 1. The window is
// the one titled "Quorvel", or as the environment's QUORVEL_E2E_TITLE says.
//
//   wait-window MS          until the window "Quorvel" is shown and answers
//   controls                "control<TAB>CLASS<TAB>TEXT" per child window
//   domain                  the logon-domain label's text
//   workgroup               the workstation's domain or workgroup (netapi32)
//   list computers|report   "item<TAB>TEXT" per entry, "selected<TAB>N" (-1:
//                           none), then "count<TAB>N"
//   copy computers|report FILE
//                           Ctrl+C in that list; writes what the clipboard
//                           then holds as text to FILE, in UTF-8
//   add-report TEXT         appends TEXT to the report list (\t in it: a tab),
//                           as if Execute had found it
//   dump-report FILE        the report list as the saved file should be:
//                           each line in the ANSI code page + CR LF
//   select TEXT             selects that computer-list entry like a click
//   click CAPTION           presses a button (BM_CLICK); waits for its command
//   execute-bench N         N timed Executes: "execute<TAB>MS" each, from the
//                           click until the report list has painted
//   save PATH               Save, types PATH into the dialog, confirms;
//                           prints "proposed<TAB>NAME", the name it offered
//   save-replace PATH       the same, and answers Yes to replacing PATH
//   save-cancel PATH        Save, types PATH, then cancels
//   esc                     the Esc key on the focused control
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <lm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr DWORD kAnswerMs = 120000;  // a command of the window may take this long

std::string Utf8(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

std::wstring Wide(const char* s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s, -1, out.data(), n);
    out.resize(wcslen(out.c_str()));
    return out;
}

void Out(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "driver: %s\n", why.c_str());
    std::exit(1);
}

struct Control {
    HWND hwnd;
    std::wstring cls;
    std::wstring text;
    RECT rect;  // in the main window's client coordinates
};

// The window's title: "Quorvel", or QUORVEL_E2E_TITLE's when set (the
// benchmarks work a second program beside Quorvel).
std::wstring MainTitle() {
    wchar_t title[256] = {};
    const DWORD n = GetEnvironmentVariableW(L"QUORVEL_E2E_TITLE", title, 256);
    return n > 0 && n < 256 ? std::wstring(title, n) : std::wstring(L"Quorvel");
}

HWND MainWindow() { return FindWindowW(nullptr, MainTitle().c_str()); }

bool Answers(HWND hwnd, DWORD ms) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, ms, &result) != 0;
}

std::vector<Control> Controls(HWND main) {
    std::vector<Control> controls;
    EnumChildWindows(
        main,
        [](HWND child, LPARAM param) -> BOOL {
            auto& list = *reinterpret_cast<std::vector<Control>*>(param);
            wchar_t cls[128] = {};
            GetClassNameW(child, cls, 128);
            wchar_t text[512] = {};
            GetWindowTextW(child, text, 512);
            RECT r{};
            GetWindowRect(child, &r);
            MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
            list.push_back({child, cls, text, r});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&controls));
    return controls;
}

bool IsClass(const Control& c, const wchar_t* cls) { return _wcsicmp(c.cls.c_str(), cls) == 0; }

HWND Main() {
    HWND main = MainWindow();
    if (main == nullptr) Fail("no window titled " + Utf8(MainTitle()));
    return main;
}

// The two list boxes, left to right: the computer list, then the report list.
HWND ListBox(const char* which) {
    std::vector<Control> lists;
    for (const Control& c : Controls(Main())) {
        if (IsClass(c, L"ListBox")) lists.push_back(c);
    }
    if (lists.size() != 2) Fail("expected two list boxes, found " + std::to_string(lists.size()));
    std::sort(lists.begin(), lists.end(),
              [](const Control& a, const Control& b) { return a.rect.left < b.rect.left; });
    const std::string name = which;
    if (name == "computers") return lists[0].hwnd;
    if (name == "report") return lists[1].hwnd;
    Fail("unknown list " + name);
}

HWND Button(const std::wstring& caption) {
    for (const Control& c : Controls(Main())) {
        if (IsClass(c, L"Button") && c.text == caption) return c.hwnd;
    }
    Fail("no button " + Utf8(caption));
}

LRESULT Send(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(hwnd, msg, w, l, SMTO_NORMAL, kAnswerMs, &result)) {
        Fail("the window did not answer message " + std::to_string(msg));
    }
    return static_cast<LRESULT>(result);
}

std::vector<std::wstring> Items(HWND list) {
    const LRESULT count = Send(list, LB_GETCOUNT, 0, 0);
    if (count < 0) Fail("LB_GETCOUNT failed");
    std::vector<std::wstring> items;
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = Send(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        if (length < 0) Fail("LB_GETTEXTLEN failed");
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        const LRESULT got = Send(list, LB_GETTEXT, static_cast<WPARAM>(i),
                                 reinterpret_cast<LPARAM>(text.data()));
        if (got < 0) Fail("LB_GETTEXT failed");
        text.resize(static_cast<std::size_t>(got));
        items.push_back(text);
    }
    return items;
}

DWORD ProcessOf(HWND hwnd) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

// A visible dialog box of the program (a message box or the save dialog).
HWND DialogOf(DWORD pid, const wchar_t* title) {
    struct Search {
        DWORD pid;
        const wchar_t* title;
        HWND found;
    } search{pid, title, nullptr};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(param);
            wchar_t cls[64] = {};
            GetClassNameW(hwnd, cls, 64);
            if (ProcessOf(hwnd) != s.pid || !IsWindowVisible(hwnd) || wcscmp(cls, L"#32770") != 0) {
                return TRUE;
            }
            wchar_t text[256] = {};
            GetWindowTextW(hwnd, text, 256);
            if (s.title != nullptr && wcscmp(text, s.title) != 0) return TRUE;
            s.found = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Fails with the box's texts when the program shows a message box.
void NoMessageBox(HWND main) {
    HWND box = DialogOf(ProcessOf(main), nullptr);
    if (box == nullptr) return;
    wchar_t title[256] = {};
    GetWindowTextW(box, title, 256);
    std::wstring texts;
    for (const Control& c : Controls(box)) {
        if (IsClass(c, L"Static") && !c.text.empty()) texts += L" [" + c.text + L"]";
    }
    Fail("the program shows a box titled \"" + Utf8(title) + "\":" + Utf8(texts));
}

HWND WaitDialog(HWND main, const wchar_t* title) {
    const ULONGLONG end = GetTickCount64() + 30000;
    while (GetTickCount64() < end) {
        if (HWND dlg = DialogOf(ProcessOf(main), title)) return dlg;
        Sleep(50);
    }
    Fail("no dialog \"" + Utf8(title) + "\"");
}

void WaitGone(HWND dlg) {
    const ULONGLONG end = GetTickCount64() + 30000;
    while (GetTickCount64() < end) {
        if (!IsWindow(dlg) || !IsWindowVisible(dlg)) return;
        Sleep(50);
    }
    Fail("the dialog did not close");
}

double Ms(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

struct PendingClick {
    HWND button;
    BOOL answered = FALSE;
    double ms = 0;
};

DWORD WINAPI SendClick(void* param) {
    auto& click = *static_cast<PendingClick*>(param);
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    DWORD_PTR result = 0;
    click.answered = SendMessageTimeoutW(click.button, BM_CLICK, 0, 0, SMTO_NORMAL, kAnswerMs, &result);
    QueryPerformanceCounter(&t1);
    click.ms = Ms(t0, t1);
    return 0;
}

// BM_CLICK, answered once the button's command has run to its end. A message
// box the command shows meanwhile fails the run at once, with its text.
double Click(const std::wstring& caption) {
    HWND main = Main();
    PendingClick click{Button(caption)};
    HANDLE thread = CreateThread(nullptr, 0, SendClick, &click, 0, nullptr);
    if (thread == nullptr) Fail("CreateThread failed");
    while (WaitForSingleObject(thread, 50) == WAIT_TIMEOUT) NoMessageBox(main);
    CloseHandle(thread);
    if (!click.answered) Fail("the window did not come back from " + Utf8(caption));
    NoMessageBox(main);
    return click.ms;
}

// Another visible dialog box of the program than `except`.
HWND OtherDialog(DWORD pid, HWND except) {
    struct Search {
        DWORD pid;
        HWND except;
        HWND found;
    } search{pid, except, nullptr};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(param);
            wchar_t cls[64] = {};
            GetClassNameW(hwnd, cls, 64);
            if (hwnd == s.except || ProcessOf(hwnd) != s.pid || !IsWindowVisible(hwnd) ||
                wcscmp(cls, L"#32770") != 0) {
                return TRUE;
            }
            s.found = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

enum class SaveAnswer { Confirm, ConfirmReplace, Cancel };

// Save: the click is posted, since the dialog holds the command open. Prints
// the file name the dialog proposed ("proposed<TAB>TEXT").
void Save(const std::wstring& path, SaveAnswer answer) {
    HWND main = Main();
    if (!PostMessageW(Button(L"&Save"), BM_CLICK, 0, 0)) Fail("PostMessage BM_CLICK failed");
    HWND dlg = WaitDialog(main, L"Save Computer Information");
    HWND edit = GetDlgItem(dlg, 0x47c);
    if (edit == nullptr) edit = GetDlgItem(dlg, 0x480);
    if (edit == nullptr) Fail("the save dialog has no file name control");
    std::wstring proposed(1024, L'\0');
    proposed.resize(static_cast<std::size_t>(
        Send(edit, WM_GETTEXT, proposed.size(), reinterpret_cast<LPARAM>(proposed.data()))));
    Out("proposed\t" + Utf8(proposed));
    Send(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(answer == SaveAnswer::Cancel ? IDCANCEL : IDOK, BN_CLICKED), 0);
    if (answer == SaveAnswer::ConfirmReplace) {
        // The dialog asks before an existing file is chosen: answer Yes.
        HWND ask = nullptr;
        const ULONGLONG end = GetTickCount64() + 30000;
        while ((ask = OtherDialog(ProcessOf(main), dlg)) == nullptr && GetTickCount64() < end) Sleep(50);
        if (ask == nullptr) Fail("no question before replacing the file");
        PostMessageW(ask, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
        WaitGone(ask);
    }
    WaitGone(dlg);
    if (!Answers(main, kAnswerMs)) Fail("the window did not come back from Save");
    NoMessageBox(main);
}

int Run(int argc, char** argv) {
    if (argc < 2) Fail("no command");
    const std::string cmd = argv[1];
    auto arg = [&](int i) -> const char* {
        if (argc <= i) Fail("missing argument for " + cmd);
        return argv[i];
    };

    if (cmd == "wait-window") {
        const ULONGLONG end = GetTickCount64() + std::strtoul(arg(2), nullptr, 10);
        do {
            HWND main = MainWindow();
            if (main != nullptr && IsWindowVisible(main) && Answers(main, 1000)) return 0;
            Sleep(50);
        } while (GetTickCount64() < end);
        Fail("the window did not appear");
    }
    if (cmd == "controls") {
        for (const Control& c : Controls(Main())) Out("control\t" + Utf8(c.cls) + "\t" + Utf8(c.text));
        return 0;
    }
    if (cmd == "domain") {
        // The bordered label under "Logon Domain:": the static control nearest
        // below that caption.
        const std::vector<Control> controls = Controls(Main());
        const Control* caption = nullptr;
        for (const Control& c : controls) {
            if (IsClass(c, L"Static") && c.text == L"Logon Domain:") caption = &c;
        }
        if (caption == nullptr) Fail("no label \"Logon Domain:\"");
        const Control* best = nullptr;
        for (const Control& c : controls) {
            if (!IsClass(c, L"Static") || &c == caption || c.rect.top < caption->rect.bottom) continue;
            if (c.rect.left > caption->rect.right) continue;
            if (best == nullptr || c.rect.top < best->rect.top) best = &c;
        }
        if (best == nullptr) Fail("no logon-domain label");
        Out(Utf8(best->text));
        return 0;
    }
    if (cmd == "workgroup") {
        LPBYTE buffer = nullptr;
        if (NetWkstaGetInfo(nullptr, 102, &buffer) != NERR_Success) Fail("NetWkstaGetInfo failed");
        Out(Utf8(reinterpret_cast<WKSTA_INFO_102*>(buffer)->wki102_langroup));
        NetApiBufferFree(buffer);
        return 0;
    }
    if (cmd == "list") {
        const std::vector<std::wstring> items = Items(ListBox(arg(2)));
        for (const std::wstring& item : items) Out("item\t" + Utf8(item));
        Out("selected\t" + std::to_string(Send(ListBox(arg(2)), LB_GETCURSEL, 0, 0)));
        Out("count\t" + std::to_string(items.size()));
        return 0;
    }
    if (cmd == "copy") {
        HWND list = ListBox(arg(2));
        const DWORD before = GetClipboardSequenceNumber();
        // Ctrl+C as the window's message loop gets it from the keyboard,
        // once translated: the character 3.
        if (!PostMessageW(list, WM_CHAR, 3, 0x002E0001)) Fail("PostMessage WM_CHAR failed");
        const ULONGLONG end = GetTickCount64() + 10000;
        while (GetClipboardSequenceNumber() == before) {
            if (GetTickCount64() > end) Fail("Ctrl+C put nothing on the clipboard");
            Sleep(20);
        }
        NoMessageBox(Main());
        FILE* f = _wfopen(Wide(arg(3)).c_str(), L"wb");
        if (f == nullptr) Fail("cannot write the clipboard's text");
        std::wstring text;
        for (int attempt = 0; attempt < 50 && !OpenClipboard(nullptr); ++attempt) Sleep(20);
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
                text = chars;
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
        const std::string bytes = Utf8(text);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return 0;
    }
    if (cmd == "add-report") {
        std::wstring text = Wide(arg(2));
        for (std::size_t at = 0; (at = text.find(L"\\t", at)) != std::wstring::npos;) text.replace(at, 2, L"\t");
        const LRESULT added = Send(ListBox("report"), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (added == LB_ERR || added == LB_ERRSPACE) Fail("LB_ADDSTRING failed");
        return 0;
    }
    if (cmd == "dump-report") {
        std::string bytes;
        for (const std::wstring& item : Items(ListBox("report"))) {
            if (!item.empty()) {
                const int n = WideCharToMultiByte(CP_ACP, 0, item.data(), static_cast<int>(item.size()),
                                                  nullptr, 0, nullptr, nullptr);
                std::string ansi(static_cast<std::size_t>(n), '\0');
                WideCharToMultiByte(CP_ACP, 0, item.data(), static_cast<int>(item.size()), ansi.data(),
                                    n, nullptr, nullptr);
                bytes += ansi;
            }
            bytes += "\r\n";
        }
        FILE* f = _wfopen(Wide(arg(2)).c_str(), L"wb");
        if (f == nullptr) Fail("cannot write the dump");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return 0;
    }
    if (cmd == "select") {
        HWND list = ListBox("computers");
        const std::wstring wanted = Wide(arg(2));
        const std::vector<std::wstring> items = Items(list);
        const auto at = std::find(items.begin(), items.end(), wanted);
        if (at == items.end()) Fail("no entry " + std::string(arg(2)));
        const WPARAM index = static_cast<WPARAM>(at - items.begin());
        if (Send(list, LB_SETCURSEL, index, 0) == LB_ERR) Fail("LB_SETCURSEL failed");
        // A click: the list tells its parent that the selection changed.
        Send(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE),
             reinterpret_cast<LPARAM>(list));
        NoMessageBox(Main());
        return 0;
    }
    if (cmd == "click") {
        const double ms = Click(Wide(arg(2)));
        Out("elapsed\t" + std::to_string(ms));
        return 0;
    }
    if (cmd == "execute-bench") {
        const long runs = std::strtol(arg(2), nullptr, 10);
        HWND report = ListBox("report");
        LARGE_INTEGER t0, t1;
        for (long i = 0; i < runs; ++i) {
            QueryPerformanceCounter(&t0);
            Click(L"&Execute");
            // Painting is part of what the user waits for: a list box that
            // holds back its painting is not visible (WM_SETREDRAW), and a
            // painted one has nothing left to update.
            const ULONGLONG end = GetTickCount64() + 30000;
            while (!IsWindowVisible(report) || GetUpdateRect(report, nullptr, FALSE)) {
                if (GetTickCount64() > end) Fail("the report list did not paint");
                Sleep(1);
            }
            QueryPerformanceCounter(&t1);
            Out("execute\t" + std::to_string(Ms(t0, t1)));
        }
        return 0;
    }
    if (cmd == "save" || cmd == "save-replace" || cmd == "save-cancel") {
        Save(Wide(arg(2)), cmd == "save"           ? SaveAnswer::Confirm
                           : cmd == "save-replace" ? SaveAnswer::ConfirmReplace
                                                   : SaveAnswer::Cancel);
        return 0;
    }
    if (cmd == "esc") {
        HWND main = Main();
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        HWND target = main;
        if (GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &info) && info.hwndFocus) {
            target = info.hwndFocus;
        }
        PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        PostMessageW(target, WM_KEYUP, VK_ESCAPE, 0xC0010001);
        return 0;
    }
    Fail("unknown command " + cmd);
}

}  // namespace

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    return Run(argc, argv);
}
