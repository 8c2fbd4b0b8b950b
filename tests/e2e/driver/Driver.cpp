// quorvel-e2e-driver: works Quorvel's window from outside, the way a user's
// clicks and keys would, through window messages only; it knows nothing of
// the program's code. One command per run; results on standard output as
// UTF-8 lines, failures on standard error with exit status 1. The window is
// the one titled "Quorvel", or as the environment's QUORVEL_E2E_TITLE says.
// The commands and their arguments are the table kCommands at the end.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <lm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr DWORD kAnswerMs = 120000;  // a command of the window may take this long
constexpr DWORD kDialogMs = 30000;   // a dialog appears or closes within this
constexpr DWORD kPollMs = 50;

// The file name box of the save dialog: the combo box of the Explorer-style
// dialog (cmb13), the edit box of the old style (edt1).
constexpr int kIdFileNameCombo = 0x47c;
constexpr int kIdFileNameEdit = 0x480;
constexpr wchar_t kDialogClass[] = L"#32770";
constexpr wchar_t kSaveTitle[] = L"Save Computer Information";
// Ctrl+C as the window's message loop gets it from the keyboard, once
// translated: the character 3, from the C key (scan code 0x2E).
constexpr WPARAM kCtrlC = 3;
constexpr LPARAM kCKeyDown = 0x002E0001;
constexpr LPARAM kEscDown = 0x00010001;
constexpr LPARAM kEscUp = 0xC0010001;

std::string Utf8(std::wstring_view w) {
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

// A report line as Save writes it: the ANSI code page, a character it lacks
// as the code page's default character and never a look-alike (no best fit),
// a character beyond U+FFFF as one of them. A code page that refuses
// WC_NO_BEST_FIT_CHARS is asked without it; a UTF-8 code page takes all.
std::string Ansi(std::wstring_view line) {
    if (GetACP() == CP_UTF8) return Utf8(line);
    std::wstring text;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (IS_HIGH_SURROGATE(line[i]) && i + 1 < line.size() && IS_LOW_SURROGATE(line[i + 1])) {
            text.push_back(L'?');
            ++i;
        } else {
            text.push_back(line[i]);
        }
    }
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    int n = WideCharToMultiByte(CP_ACP, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (n <= 0 && GetLastError() == ERROR_INVALID_FLAGS) {
        flags = 0;
        n = WideCharToMultiByte(CP_ACP, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
    }
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, flags, text.data(), length, out.data(), n, nullptr, nullptr);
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

// Asks `done` every interval until it says yes or the time is up; false then.
template <class Done>
bool Poll(DWORD ms, DWORD interval, Done done) {
    const ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        if (done()) return true;
        if (GetTickCount64() >= end) return false;
        Sleep(interval);
    }
}

void WriteBytes(const char* path, const std::string& bytes, const char* what) {
    FILE* f = _wfopen(Wide(path).c_str(), L"wb");
    if (f == nullptr) Fail(std::string("cannot write ") + what);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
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

// A visible dialog box of the program (a message box or the save dialog):
// with that title unless title is null, and not `except`.
HWND FindDialog(HWND main, const wchar_t* title, HWND except = nullptr) {
    struct Search {
        DWORD pid;
        const wchar_t* title;
        HWND except;
        HWND found;
    } search{ProcessOf(main), title, except, nullptr};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(param);
            wchar_t cls[64] = {};
            GetClassNameW(hwnd, cls, 64);
            if (hwnd == s.except || ProcessOf(hwnd) != s.pid || !IsWindowVisible(hwnd) ||
                wcscmp(cls, kDialogClass) != 0) {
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
    HWND box = FindDialog(main, nullptr);
    if (box == nullptr) return;
    wchar_t title[256] = {};
    GetWindowTextW(box, title, 256);
    std::wstring texts;
    for (const Control& c : Controls(box)) {
        if (IsClass(c, L"Static") && !c.text.empty()) texts += L" [" + c.text + L"]";
    }
    Fail("the program shows a box titled \"" + Utf8(title) + "\":" + Utf8(texts));
}

HWND WaitDialog(HWND main, const wchar_t* title, HWND except = nullptr) {
    HWND dlg = nullptr;
    if (!Poll(kDialogMs, kPollMs, [&] { return (dlg = FindDialog(main, title, except)) != nullptr; })) {
        Fail(title != nullptr ? "no dialog \"" + Utf8(title) + "\"" : std::string("no other dialog"));
    }
    return dlg;
}

void WaitGone(HWND dlg) {
    if (!Poll(kDialogMs, kPollMs, [&] { return !IsWindow(dlg) || !IsWindowVisible(dlg); })) {
        Fail("the dialog did not close");
    }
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
    while (WaitForSingleObject(thread, kPollMs) == WAIT_TIMEOUT) NoMessageBox(main);
    CloseHandle(thread);
    if (!click.answered) Fail("the window did not come back from " + Utf8(caption));
    NoMessageBox(main);
    return click.ms;
}

enum class SaveAnswer { Confirm, ConfirmReplace, Cancel };

// Save: the click is posted, since the dialog holds the command open. Prints
// the file name the dialog proposed ("proposed<TAB>TEXT").
void Save(const std::wstring& path, SaveAnswer answer) {
    HWND main = Main();
    if (!PostMessageW(Button(L"&Save"), BM_CLICK, 0, 0)) Fail("PostMessage BM_CLICK failed");
    HWND dlg = WaitDialog(main, kSaveTitle);
    HWND edit = GetDlgItem(dlg, kIdFileNameCombo);
    if (edit == nullptr) edit = GetDlgItem(dlg, kIdFileNameEdit);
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
        if (!Poll(kDialogMs, kPollMs, [&] { return (ask = FindDialog(main, nullptr, dlg)) != nullptr; })) {
            Fail("no question before replacing the file");
        }
        PostMessageW(ask, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
        WaitGone(ask);
    }
    WaitGone(dlg);
    if (!Answers(main, kAnswerMs)) Fail("the window did not come back from Save");
    NoMessageBox(main);
}

// The commands. args: what follows the command's name (as many as its row says).
using Args = std::span<char* const>;

void WaitWindow(Args args) {
    const bool shown = Poll(std::strtoul(args[0], nullptr, 10), kPollMs, [] {
        HWND main = MainWindow();
        return main != nullptr && IsWindowVisible(main) && Answers(main, 1000);
    });
    if (!shown) Fail("the window did not appear");
}

void ListControls(Args) {
    for (const Control& c : Controls(Main())) Out("control\t" + Utf8(c.cls) + "\t" + Utf8(c.text));
}

// The bordered label under "Logon Domain:": the static control nearest below
// that caption.
void Domain(Args) {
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
}

void Workgroup(Args) {
    LPBYTE buffer = nullptr;
    if (NetWkstaGetInfo(nullptr, 102, &buffer) != NERR_Success) Fail("NetWkstaGetInfo failed");
    Out(Utf8(reinterpret_cast<WKSTA_INFO_102*>(buffer)->wki102_langroup));
    NetApiBufferFree(buffer);
}

void List(Args args) {
    const std::vector<std::wstring> items = Items(ListBox(args[0]));
    for (const std::wstring& item : items) Out("item\t" + Utf8(item));
    Out("selected\t" + std::to_string(Send(ListBox(args[0]), LB_GETCURSEL, 0, 0)));
    Out("count\t" + std::to_string(items.size()));
}

void Copy(Args args) {
    HWND list = ListBox(args[0]);
    const DWORD before = GetClipboardSequenceNumber();
    if (!PostMessageW(list, WM_CHAR, kCtrlC, kCKeyDown)) Fail("PostMessage WM_CHAR failed");
    if (!Poll(10000, 20, [&] { return GetClipboardSequenceNumber() != before; })) {
        Fail("Ctrl+C put nothing on the clipboard");
    }
    NoMessageBox(Main());
    std::wstring text;
    for (int attempt = 0; attempt < 50 && !OpenClipboard(nullptr); ++attempt) Sleep(20);
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    WriteBytes(args[1], Utf8(text), "the clipboard's text");
}

void AddReport(Args args) {
    std::wstring text = Wide(args[0]);
    for (std::size_t at = 0; (at = text.find(L"\\t", at)) != std::wstring::npos;) text.replace(at, 2, L"\t");
    const LRESULT added = Send(ListBox("report"), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (added == LB_ERR || added == LB_ERRSPACE) Fail("LB_ADDSTRING failed");
}

void DumpReport(Args args) {
    std::string bytes;
    for (const std::wstring& item : Items(ListBox("report"))) bytes += Ansi(item) + "\r\n";
    WriteBytes(args[0], bytes, "the dump");
}

void Select(Args args) {
    HWND list = ListBox("computers");
    const std::wstring wanted = Wide(args[0]);
    const std::vector<std::wstring> items = Items(list);
    const auto at = std::find(items.begin(), items.end(), wanted);
    if (at == items.end()) Fail("no entry " + std::string(args[0]));
    const WPARAM index = static_cast<WPARAM>(at - items.begin());
    if (Send(list, LB_SETCURSEL, index, 0) == LB_ERR) Fail("LB_SETCURSEL failed");
    // A click: the list tells its parent that the selection changed.
    Send(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE),
         reinterpret_cast<LPARAM>(list));
    NoMessageBox(Main());
}

void ClickButton(Args args) { Out("elapsed\t" + std::to_string(Click(Wide(args[0])))); }

void ExecuteBench(Args args) {
    const long runs = std::strtol(args[0], nullptr, 10);
    HWND report = ListBox("report");
    LARGE_INTEGER t0, t1;
    for (long i = 0; i < runs; ++i) {
        QueryPerformanceCounter(&t0);
        Click(L"&Execute");
        // Painting is part of what the user waits for: a list box that
        // holds back its painting is not visible (WM_SETREDRAW), and a
        // painted one has nothing left to update.
        if (!Poll(kDialogMs, 1, [&] { return IsWindowVisible(report) && !GetUpdateRect(report, nullptr, FALSE); })) {
            Fail("the report list did not paint");
        }
        QueryPerformanceCounter(&t1);
        Out("execute\t" + std::to_string(Ms(t0, t1)));
    }
}

void SaveConfirm(Args args) { Save(Wide(args[0]), SaveAnswer::Confirm); }
void SaveReplace(Args args) { Save(Wide(args[0]), SaveAnswer::ConfirmReplace); }
void SaveCancel(Args args) { Save(Wide(args[0]), SaveAnswer::Cancel); }

// The Esc key on the focused control.
void Esc(Args) {
    HWND main = Main();
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    HWND target = main;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &info) && info.hwndFocus) {
        target = info.hwndFocus;
    }
    PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, kEscDown);
    PostMessageW(target, WM_KEYUP, VK_ESCAPE, kEscUp);
}

struct Command {
    const char* name;
    std::size_t args;
    void (*run)(Args);
    const char* usage;
};

constexpr Command kCommands[] = {
    {"wait-window", 1, WaitWindow, "MS: until the window is shown and answers"},
    {"controls", 0, ListControls, ": \"control<TAB>CLASS<TAB>TEXT\" per child window"},
    {"domain", 0, Domain, ": the logon-domain label's text"},
    {"workgroup", 0, Workgroup, ": the workstation's domain or workgroup (netapi32)"},
    {"list", 1, List,
     "computers|report: \"item<TAB>TEXT\" per entry, \"selected<TAB>N\" (-1: none), then \"count<TAB>N\""},
    {"copy", 2, Copy, "computers|report FILE: Ctrl+C in that list; the clipboard's text then, in UTF-8, to FILE"},
    {"add-report", 1, AddReport, "TEXT: appends TEXT (\\t in it: a tab) to the report list, as Execute would"},
    {"dump-report", 1, DumpReport, "FILE: the report list as the saved file should be, ANSI code page + CR LF"},
    {"select", 1, Select, "TEXT: selects that computer-list entry like a click"},
    {"click", 1, ClickButton, "CAPTION: presses a button (BM_CLICK); waits for its command"},
    {"execute-bench", 1, ExecuteBench,
     "N: N timed Executes, \"execute<TAB>MS\" each, from the click until the report list has painted"},
    {"save", 1, SaveConfirm, "PATH: Save, types PATH into the dialog, confirms; prints \"proposed<TAB>NAME\""},
    {"save-replace", 1, SaveReplace, "PATH: the same, and answers Yes to replacing PATH"},
    {"save-cancel", 1, SaveCancel, "PATH: Save, types PATH, then cancels"},
    {"esc", 0, Esc, ": the Esc key on the focused control"},
};

int Run(int argc, char** argv) {
    if (argc < 2) Fail("no command");
    const std::string name = argv[1];
    for (const Command& command : kCommands) {
        if (name != command.name) continue;
        const Args args(argv + 2, static_cast<std::size_t>(argc - 2));
        if (args.size() < command.args) Fail("missing argument for " + name + " (" + command.usage + ")");
        command.run(args);
        return 0;
    }
    Fail("unknown command " + name);
}

}  // namespace

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    return Run(argc, argv);
}
