// The Win32 window through its handle: layout, keyboard order, the list
// box and label operations, and which events the window's messages raise.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/WinHandles.h"
#include "platform/win32/WinWindow.h"

namespace quorvel::win32 {
namespace {

// Exercises a real window by sending messages to its handle and reading the state back from its
// controls. The fixture makes a new window for each test and records raised events by name, in
// order, in one list that tests clear before the step they check. Input goes in as a WM_COMMAND,
// as a key through the dialog manager, or as a posted message followed by the window's own loop.
// Work the window puts off, such as measuring and painting list entries, shows only after the
// queue is pumped. Clipboard tests share the system clipboard, so they open it with retries.
// Expected positions are in twips, 1440 to the inch, scaled to the window's DPI.
int Px(int twips, UINT dpi) { return MulDiv(twips, static_cast<int>(dpi), 1440); }

UINT DpiOf(HWND hwnd) {
    using Fn = UINT(WINAPI*)(HWND);
    // Looked up at run time because older Windows versions lack this function; a direct import
    // would keep the test program from starting there. The cast by way of a plain function pointer
    // avoids a compiler warning about unrelated function types.
    auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    // Zero means the call did not accept the window; the screen's own DPI is used then, as when
    // the function is absent.
    if (fn && fn(hwnd)) return fn(hwnd);
    const WindowDC screen(nullptr);
    return static_cast<UINT>(GetDeviceCaps(screen.get(), LOGPIXELSY));
}

std::wstring TextOf(HWND hwnd) {
    // One character more than the reported length, since GetWindowTextW also writes a terminator.
    // The resize below cuts the string to the count really copied, so an empty text goes from size
    // 1 to 0.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

RECT ClientRectOf(HWND parent, HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    // A RECT is laid out as two POINTs, so a count of 2 converts both corners from screen to the
    // parent's client coordinates in one call.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(window.Create());
        hwnd = static_cast<HWND>(window.Handle());
        ASSERT_NE(hwnd, nullptr);
        // The handlers are matched by position, so their order here must follow the members of
        // WindowEvents; two swapped entries would compile and record the wrong names.
        window.SetEvents(WindowEvents{
            [this] { raised.push_back("lstComputers_Click"); },
            [this] { raised.push_back("lstComputers_DblClick"); },
            [this] { raised.push_back("cmdExecute_Click"); },
            [this] { raised.push_back("cmdPrint_Click"); },
            [this] { raised.push_back("cmdSave_Click"); },
            [this] { raised.push_back("cmdExit_Click"); },
        });
    }
    void TearDown() override {
        // Drop the WM_QUIT of the destroyed window, so the next test's
        // window does not see it.
        window.View().Unload();
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    HWND Item(int id) const { return GetDlgItem(hwnd, id); }

    // Empties the queue without blocking. Windows hands out WM_PAINT only when no other message
    // waits, so after this the pending painting has been done too.
    static void Pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }

    // Imitates a control's notification: id in the low word, code in the high word, control handle
    // in lParam. It is sent, not posted, so the handler has finished when this returns.
    void Command(int id, WORD code) {
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Item(id)));
    }

    // A key as the message loop would see it, through IsDialogMessageW.
    bool DialogKey(HWND target, UINT message, WPARAM key, LPARAM flags = 0) {
        // Time and point stay zero. The result tells whether the dialog manager handled the key.
        MSG msg{target, message, key, flags, 0, {}};
        return IsDialogMessageW(hwnd, &msg) != FALSE;
    }

    WinWindow window;
    HWND hwnd = nullptr;
    // Names in the order the events came, so a comparison with a list checks order and count as
    // well as the names.
    std::vector<std::string> raised;
};

struct Place {
    int id;
    int left, top, width, height;  // twips; width 0: sized to its text
    const wchar_t* text;
};
// Texts are compared as the controls store them, so the ampersand that marks an access key is part
// of the expected string.
constexpr Place kPlaces[] = {
    {kIdLabelLogonDomainCaption, 30, 60, 0, 0, L"Logon Domain:"},
    {kIdLblLogonDomain, 30, 300, 2235, 255, L""},
    {kIdLabelComputersCaption, 60, 630, 0, 0, L"Computers:"},
    {kIdLstComputers, 60, 840, 2145, 2205, L""},
    {kIdCmdExecute, 540, 3510, 1155, 405, L"&Execute"},
    {kIdLabelMachineInfoCaption, 2370, 60, 0, 0, L"Machine Information:"},
    {kIdLstMachineInfo, 2370, 300, 6435, 4740, L""},
    {kIdCmdPrint, 2370, 5160, 1155, 405, L"&Print"},
    {kIdCmdSave, 3630, 5160, 1155, 405, L"&Save"},
    {kIdCmdExit, 7650, 5160, 1155, 405, L"Exit"},
};

TEST_F(WindowTest, WindowAndControlsStandWhereTheTwipsSayAtTheWindowsDpi) {
    const UINT dpi = DpiOf(hwnd);
    EXPECT_EQ(TextOf(hwnd), L"Quorvel");
    RECT client{};
    GetClientRect(hwnd, &client);
    // At 96 DPI a pixel is 15 twips, so the client area must be 590 by 378 and its corner, checked
    // below, at 104, 163 on the screen. It is the client area that is fixed, not the outer frame,
    // whose thickness varies.
    EXPECT_EQ(client.right, Px(8850, dpi));
    EXPECT_EQ(client.bottom, Px(5670, dpi));
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    EXPECT_EQ(origin.x, Px(1560, dpi));
    EXPECT_EQ(origin.y, Px(2445, dpi));

    for (const Place& p : kPlaces) {
        SCOPED_TRACE(p.id);
        HWND control = Item(p.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(TextOf(control), p.text);
        const RECT r = ClientRectOf(hwnd, control);
        EXPECT_EQ(r.left, Px(p.left, dpi));
        EXPECT_EQ(r.top, Px(p.top, dpi));
        if (p.width != 0) {
            EXPECT_EQ(r.right - r.left, Px(p.width, dpi));
            EXPECT_EQ(r.bottom - r.top, Px(p.height, dpi));
        } else {
            // A caption label is exactly as wide as its text in its font.
            const WindowDC dc(control);
            // A new device context starts with the system font. Without the control's own font
            // selected, the measured width would belong to other glyphs.
            const Selection font(dc.get(), reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
            SIZE size{};
            GetTextExtentPoint32W(dc.get(), p.text, static_cast<int>(wcslen(p.text)), &size);
            EXPECT_EQ(r.right - r.left, size.cx);
            EXPECT_GT(r.bottom - r.top, 0);
        }
    }
}

TEST_F(WindowTest, TabOrderAndButtonKinds) {
    // The first list box stands again at the end, so the pairs walked below also check that Tab
    // wraps around from Save.
    const int order[] = {kIdLstComputers, kIdCmdExecute, kIdCmdExit, kIdLstMachineInfo, kIdCmdPrint, kIdCmdSave,
                         kIdLstComputers};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        EXPECT_EQ(GetNextDlgTabItem(hwnd, Item(order[i]), FALSE), Item(order[i + 1])) << "after " << order[i];
    }
    // The dialog manager turns Escape into a command with the id IDCANCEL, so giving Exit that id
    // is what makes Escape press it.
    EXPECT_EQ(kIdCmdExit, IDCANCEL);
    // Enter without a default button is sent as IDOK; with no control of that id there is nothing
    // for it to press.
    EXPECT_EQ(Item(IDOK), nullptr);
    for (int id : {kIdCmdExecute, kIdCmdPrint, kIdCmdSave, kIdCmdExit}) {
        EXPECT_EQ(GetWindowLongW(Item(id), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON) << id;
    }
    for (int id : {kIdLstComputers, kIdLstMachineInfo}) {
        // Without LBS_SORT entries stay in the order they were added, which List(i) and the
        // report's reading order rely on.
        EXPECT_EQ(GetWindowLongW(Item(id), GWL_STYLE) & LBS_SORT, 0) << id;
        EXPECT_EQ(GetWindowLongW(Item(id), GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL), 0) << id;
    }
}

TEST_F(WindowTest, MessagesRaiseTheirEventsAndNothingElse) {
    struct Case {
        int id;
        WORD code;
        const char* event;  // nullptr: none
    };
    // Rows with nullptr matter as much as the others: they catch a window that looks only at the
    // id, or only at the code. The IDOK row is the command Enter produces; its control does not
    // exist, so Command passes a null handle.
    const Case cases[] = {
        {kIdLstComputers, LBN_SELCHANGE, "lstComputers_Click"},
        {kIdLstComputers, LBN_DBLCLK, "lstComputers_DblClick"},
        {kIdLstComputers, LBN_SETFOCUS, nullptr},
        {kIdLstMachineInfo, LBN_SELCHANGE, nullptr},
        {kIdLstMachineInfo, LBN_DBLCLK, nullptr},
        {kIdCmdExecute, BN_CLICKED, "cmdExecute_Click"},
        {kIdCmdPrint, BN_CLICKED, "cmdPrint_Click"},
        {kIdCmdSave, BN_CLICKED, "cmdSave_Click"},
        {kIdCmdExit, BN_CLICKED, "cmdExit_Click"},
        {IDOK, BN_CLICKED, nullptr},
    };
    for (const Case& c : cases) {
        raised.clear();
        Command(c.id, c.code);
        if (c.event) {
            EXPECT_EQ(raised, std::vector<std::string>{c.event}) << c.id << "/" << c.code;
        } else {
            EXPECT_TRUE(raised.empty()) << c.id << "/" << c.code;
        }
    }
}

TEST_F(WindowTest, KeysThroughTheDialogManager) {
    HWND list = Item(kIdLstComputers);
    SetFocus(list);

    raised.clear();
    EXPECT_TRUE(DialogKey(list, WM_KEYDOWN, VK_ESCAPE));
    EXPECT_EQ(raised, std::vector<std::string>{"cmdExit_Click"});

    raised.clear();
    // The return value is not checked: whether the dialog manager handles Enter is not the point,
    // only that no event follows.
    DialogKey(list, WM_KEYDOWN, VK_RETURN);
    EXPECT_TRUE(raised.empty()) << "Enter has no default button to press";

    raised.clear();
    // Bit 29 of a WM_SYSCHAR's lParam says that Alt was down. The letters match the ampersands in
    // "&Execute", "&Print" and "&Save"; "Exit" has none, so Alt+E is unambiguous.
    DialogKey(list, WM_SYSCHAR, L'e', 1 << 29);
    DialogKey(list, WM_SYSCHAR, L'p', 1 << 29);
    DialogKey(list, WM_SYSCHAR, L's', 1 << 29);
    EXPECT_EQ(raised, (std::vector<std::string>{"cmdExecute_Click", "cmdPrint_Click", "cmdSave_Click"}));
}

// Which buttons are drawn as the default button: the one with the focus
// only, since the window has no default button of its own.
std::vector<int> DefaultButtons(HWND hwnd) {
    std::vector<int> ids;
    for (int id : {kIdCmdExecute, kIdCmdExit, kIdCmdPrint, kIdCmdSave}) {
        HWND button = GetDlgItem(hwnd, id);
        // The style decides how the button is drawn, the dialog code what the button tells the
        // dialog manager. The two are read separately and must agree, or the frame and the key
        // handling would name different buttons.
        const bool style = (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        const bool code = (SendMessageW(button, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0;
        EXPECT_EQ(style, code) << id;
        if (style || code) ids.push_back(id);
    }
    return ids;
}

TEST_F(WindowTest, NoDefaultButtonButTheFocusedOne) {
    // The window must be visible before focus and drawing state mean anything, and pumping lets
    // the messages that showing it caused run first.
    window.Show();
    Pump();
    // The high word of the answer is DC_HASDEFID when a default button is named, so zero means
    // there is none.
    EXPECT_EQ(HIWORD(SendMessageW(hwnd, DM_GETDEFID, 0, 0)), 0) << "the window names no default button";
    EXPECT_EQ(GetFocus(), Item(kIdLstComputers));
    EXPECT_EQ(DefaultButtons(hwnd), std::vector<int>{}) << "at start";
    for (int id : {kIdCmdExecute, kIdCmdExit, kIdCmdPrint, kIdCmdSave}) {
        EXPECT_EQ(SendMessageW(Item(id), BM_GETSTATE, 0, 0) & BST_FOCUS, 0u) << id;
    }

    // Tab moves the focus through the buttons; the frame goes with it, and
    // leaves with it.
    HWND focus = Item(kIdLstComputers);
    // One full round of Tab from the computers list and back. The report list in the middle checks
    // that the frame leaves a button when the focus moves on to something that is no button.
    const int order[] = {kIdCmdExecute, kIdCmdExit, kIdLstMachineInfo, kIdCmdPrint, kIdCmdSave, kIdLstComputers};
    for (int id : order) {
        // Each step starts from the control that really has the focus, as read back below; Pump
        // lets messages posted by the change of focus arrive before the styles are read.
        DialogKey(focus, WM_KEYDOWN, VK_TAB);
        Pump();
        focus = GetFocus();
        ASSERT_EQ(focus, Item(id));
        const bool button = id != kIdLstComputers && id != kIdLstMachineInfo;
        EXPECT_EQ(DefaultButtons(hwnd), button ? std::vector<int>{id} : std::vector<int>{}) << "focus on " << id;
    }
}

// Another program may have the clipboard open for a moment (under Wine also
// its clipboard manager, which passes changes on to X): wait for it.
bool OpenClipboardWhenFree(HWND owner) {
    // Gives up after ten seconds, so a clipboard that is never released fails the test instead of
    // hanging it. The first try comes before the time is looked at.
    const ULONGLONG until = GetTickCount64() + 10000;
    while (!OpenClipboard(owner)) {
        if (GetTickCount64() > until) return false;
        Sleep(10);
    }
    return true;
}

bool PutOnClipboard(HWND owner, const std::wstring& text) {
    if (!OpenClipboardWhenFree(owner)) return false;
    // Emptying also makes the window the clipboard's owner, and drops other formats that an
    // earlier copy may have left.
    EmptyClipboard();
    // The size is in bytes and leaves room for the terminating zero: 6 letters of "before" need 7
    // wide characters.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    if (memory) {
        wcscpy(static_cast<wchar_t*>(GlobalLock(memory)), text.c_str());
        GlobalUnlock(memory);
        // Once SetClipboardData succeeds the memory belongs to the system and must not be freed
        // here; only after a refusal does it still belong to this function.
        if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
    }
    CloseClipboard();
    return memory != nullptr;
}

std::wstring ClipboardText(HWND owner) {
    // The two texts in brackets tell a clipboard without text from one that could not be opened
    // when a comparison fails.
    std::wstring text = L"(no text)";
    if (!OpenClipboardWhenFree(owner)) return L"(not open)";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            // Copied before unlocking and closing, since the handle belongs to the clipboard and
            // may go away afterwards. For the same reason it is not freed.
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

TEST_F(WindowTest, CtrlCCopiesTheReportOrTheSelectedComputerAndChangesNothing) {
    IListBox& computers = window.View().lstComputers();
    IListBox& report = window.View().lstMachineInfo();
    for (const char* name : {"[Local Computer]", "ALPHA", "beta "}) ASSERT_TRUE(computers.AddItem(name).ok());
    const std::string lines[] = {"Platform ID: NT Platform", "\tDisk Size: 78,442.38 Megs", ": ",
                                 "Caf\xC3\xA9 \xE2\x82\xAC", ""};
    // Each entry is followed by CR LF, the last one too. As that entry is empty, the text ends in
    // two line ends; the leading tab and the entry ": " are kept as they are.
    const std::wstring whole = L"Platform ID: NT Platform\r\n\tDisk Size: 78,442.38 Megs\r\n: \r\nCaf\u00E9 \u20AC\r\n\r\n";

    struct Case {
        const char* what;
        int list;             // the control that has the key
        int reportLines;      // how many of `lines` the report holds
        std::int16_t selected;
        const wchar_t* copied;  // nullptr: the clipboard keeps what it had
    };
    // The key acts on the control that has it: the report is copied whole whatever is selected,
    // the computers list gives only its selected entry. "beta " checks that the trailing space
    // survives, and index 1 elsewhere that a selection alone causes no copy.
    const Case cases[] = {
        {"the whole report", kIdLstMachineInfo, 5, 1, whole.c_str()},
        {"an empty report", kIdLstMachineInfo, 0, 1, nullptr},
        {"the selected computer", kIdLstComputers, 5, 2, L"beta "},
        {"no computer selected", kIdLstComputers, 5, -1, nullptr},
        {"a button", kIdCmdExecute, 5, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(report.Clear().ok());
        for (int i = 0; i < c.reportLines; ++i) ASSERT_TRUE(report.AddItem(lines[i]).ok());
        ASSERT_TRUE(computers.SetListIndex(c.selected).ok());
        // A known text is put there first, so that "nothing copied" can be told from "copied
        // something empty".
        ASSERT_TRUE(PutOnClipboard(hwnd, L"before"));
        raised.clear();

        // The key as the message loop gets it, then the loop's end.
        PostMessageW(Item(c.list), WM_CHAR, 3, 0x002E0001);
        // WM_QUIT is handed out only once the posted messages are used up, so the loop handles the
        // key first and then ends.
        PostQuitMessage(0);
        EXPECT_EQ(window.RunMessageLoop(), 0);

        EXPECT_EQ(ClipboardText(hwnd), c.copied ? c.copied : L"before");
        EXPECT_TRUE(raised.empty());
        EXPECT_EQ(computers.ListIndex().value(), c.selected);
        EXPECT_EQ(computers.ListCount().value(), 3);
        ASSERT_EQ(report.ListCount().value(), c.reportLines);
        for (int i = 0; i < c.reportLines; ++i) EXPECT_EQ(report.List(static_cast<std::int16_t>(i)).value(), lines[i]);
    }
}

// Holds the clipboard open on a thread of its own, as another program would,
// until a fixed time after it has it.
class ClipboardHolder {
public:
    explicit ClipboardHolder(DWORD holdMs) : holdMs_(holdMs) {}
    bool Start() {
        // Manual reset and not signalled at first: once set it stays set, so it does not matter
        // whether the thread or the wait gets there first.
        opened_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!opened_) return false;
        thread_.Reset(CreateThread(nullptr, 0, &ClipboardHolder::Run, this, 0, nullptr));
        // True only when the thread really has the clipboard. held_ is read after the wait has
        // succeeded, by which time the thread has written it.
        return thread_ && WaitForSingleObject(opened_.get(), 10000) == WAIT_OBJECT_0 && held_;
    }
    // The thread works on this object, so the object must outlive it. Waiting here also means that
    // the clipboard is free again once the holder is gone.
    ~ClipboardHolder() {
        if (thread_) WaitForSingleObject(thread_.get(), INFINITE);
    }
    ClipboardHolder(const ClipboardHolder&) = delete;
    ClipboardHolder& operator=(const ClipboardHolder&) = delete;

private:
    static DWORD WINAPI Run(void* self) {
        auto* holder = static_cast<ClipboardHolder*>(self);
        holder->held_ = OpenClipboardWhenFree(nullptr);
        // Set even when the open failed, so that Start returns with the failure at once instead of
        // waiting out its time.
        SetEvent(holder->opened_.get());
        // A thread that did not open the clipboard must not go on to close it.
        if (!holder->held_) return 0;
        Sleep(holder->holdMs_);
        CloseClipboard();
        return 0;
    }

    DWORD holdMs_;
    bool held_ = false;
    KernelHandle opened_;
    KernelHandle thread_;
};

TEST_F(WindowTest, CtrlCWaitsForAClipboardAnotherProgramHoldsForAMoment) {
    ASSERT_TRUE(window.View().lstMachineInfo().AddItem("Platform ID: NT Platform").ok());
    ASSERT_TRUE(PutOnClipboard(hwnd, L"before"));
    {
        // Start returns with the clipboard taken, and it stays taken for about 250 ms, so the copy
        // below meets a busy clipboard and must try again. The block's end waits for the thread
        // before the result is read.
        ClipboardHolder holder(250);
        ASSERT_TRUE(holder.Start());
        PostMessageW(Item(kIdLstMachineInfo), WM_CHAR, 3, 0x002E0001);
        PostQuitMessage(0);
        EXPECT_EQ(window.RunMessageLoop(), 0);
    }
    EXPECT_EQ(ClipboardText(hwnd), L"Platform ID: NT Platform\r\n");
}

TEST_F(WindowTest, ProgrammaticSelectionRaisesNoClick) {
    IListBox& list = window.View().lstComputers();
    ASSERT_TRUE(list.AddItem("[Local Computer]").ok());
    ASSERT_TRUE(list.AddItem("ALPHA").ok());
    // Cleared after the entries are added, so only the two selection changes can put something in
    // the list.
    raised.clear();
    ASSERT_TRUE(list.SetListIndex(1).ok());
    ASSERT_TRUE(list.SetListIndex(-1).ok());
    EXPECT_TRUE(raised.empty());
}

TEST_F(WindowTest, OneEventAtATime) {
    // The third handler is Execute and the fifth Save. While Execute runs it sends a Save command,
    // as could happen when a message box runs its own loop; that nested command must be dropped,
    // not kept for later.
    window.SetEvents(WindowEvents{{}, {}, [this] {
                                      raised.push_back("cmdExecute_Click");
                                      Command(kIdCmdSave, BN_CLICKED);  // as from a box's message loop
                                  },
                                  {}, [this] { raised.push_back("cmdSave_Click"); }, {}});
    Command(kIdCmdExecute, BN_CLICKED);
    // Sent after Execute has returned, this one must get through. Exactly two entries show both
    // that the nested Save was dropped and that events are let in again.
    Command(kIdCmdSave, BN_CLICKED);
    EXPECT_EQ(raised, (std::vector<std::string>{"cmdExecute_Click", "cmdSave_Click"}));
}

TEST_F(WindowTest, ListBoxKeepsOrderAndTextAndChecksPositions) {
    IListBox& list = window.View().lstMachineInfo();
    // "zeta" before "alpha" would expose a sorted list, and the check mark, which code page 1252
    // lacks, a detour through the ANSI code page. The tab, the trailing space and the empty entry
    // must come back unchanged.
    const std::string lines[] = {"zeta: 1", "alpha: 2", "\tDisk Size: 78,442.38 Megs", "Caf\xC3\xA9 \xE2\x82\xAC \xE2\x9C\x93",
                                 ": ", ""};
    for (const std::string& line : lines) ASSERT_TRUE(list.AddItem(line).ok());
    ASSERT_TRUE(list.ListCount().ok());
    EXPECT_EQ(list.ListCount().value(), static_cast<std::int16_t>(std::size(lines)));
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        auto text = list.List(static_cast<std::int16_t>(i));
        ASSERT_TRUE(text.ok()) << i;
        EXPECT_EQ(text.value(), lines[i]) << i;
    }

    // Position -1 is the "nothing selected" value of ListIndex, so reading it succeeds with an
    // empty text, while -2 is an error.
    auto none = list.List(-1);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none.value(), "");
    // With six entries the valid positions are 0 to 5, so this tries -2, 6 (the first past the
    // end) and the largest 16-bit value.
    for (std::int16_t bad : {std::int16_t{-2}, static_cast<std::int16_t>(std::size(lines)), std::int16_t{32767}}) {
        auto r = list.List(bad);
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_EQ(r.error().number, 381);
        EXPECT_EQ(r.error().description, "Invalid property array index");
    }

    EXPECT_EQ(list.ListIndex().value(), -1);
    ASSERT_TRUE(list.SetListIndex(2).ok());
    EXPECT_EQ(list.ListIndex().value(), 2);
    ASSERT_TRUE(list.SetListIndex(-1).ok());
    EXPECT_EQ(list.ListIndex().value(), -1);
    auto out = list.SetListIndex(static_cast<std::int16_t>(std::size(lines)));
    ASSERT_FALSE(out.ok());
    // Setting a bad position gives 380, whereas reading one gives 381.
    EXPECT_EQ(out.error().number, 380);

    ASSERT_TRUE(list.Clear().ok());
    EXPECT_EQ(list.ListCount().value(), 0);
    EXPECT_FALSE(list.List(0).ok());
}

TEST_F(WindowTest, LongReportLinesScrollSidewaysUntilCleared) {
    IListBox& list = window.View().lstMachineInfo();
    HWND report = Item(kIdLstMachineInfo);
    RECT inside{};
    GetClientRect(report, &inside);
    // Entries are measured, like painted, once the adding handler is done.
    ASSERT_TRUE(list.AddItem("short").ok());
    // The extent is brought up to date only when messages are handled after AddItem, so reading it
    // before this would show the old value.
    Pump();
    const LRESULT shortExtent = SendMessageW(report, LB_GETHORIZONTALEXTENT, 0, 0);
    EXPECT_GT(shortExtent, 0);
    EXPECT_LT(shortExtent, inside.right);
    ASSERT_TRUE(list.AddItem("\tDescription: " + std::string(300, 'W')).ok());
    Pump();
    EXPECT_GT(SendMessageW(report, LB_GETHORIZONTALEXTENT, 0, 0), inside.right);
    EXPECT_NE(GetWindowLongW(report, GWL_STYLE) & WS_HSCROLL, 0) << "the scroll bar shows";
    ASSERT_TRUE(list.Clear().ok());
    // No pump here: unlike AddItem, Clear must reset the extent at once.
    EXPECT_EQ(SendMessageW(report, LB_GETHORIZONTALEXTENT, 0, 0), 0);
}

TEST_F(WindowTest, ShortReportsNeverScrollSideways) {
    // Whatever extent a short report leaves behind, the next one, long
    // enough for the vertical scroll bar, shows no horizontal one.
    window.Show();
    IListBox& list = window.View().lstMachineInfo();
    HWND report = Item(kIdLstMachineInfo);
    RECT inside{};
    GetClientRect(report, &inside);
    HDC dc = GetDC(report);
    // The list's own font is selected for measuring, and the previous one put back before the
    // context is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(report, WM_GETFONT, 0, 0)));
    SIZE w{};
    GetTextExtentPoint32W(dc, L"W", 1, &w);
    SelectObject(dc, old);
    ReleaseDC(report, dc);
    // About as wide as the list beside the vertical scroll bar: without that
    // bar it fits, with it it would not.
    const int narrower = inside.right - GetSystemMetrics(SM_CXVSCROLL);
    const int letters = narrower / w.cx;
    ASSERT_GT(letters, 5);
    for (const int width : {letters, letters / 2}) {
        SCOPED_TRACE(width);
        ASSERT_TRUE(list.Clear().ok());
        ASSERT_TRUE(list.AddItem(std::string(static_cast<std::size_t>(width), 'W')).ok());
        Pump();
        const LRESULT extent = SendMessageW(report, LB_GETHORIZONTALEXTENT, 0, 0);
        EXPECT_LE(extent, inside.right);
        if (width == letters) {
            // The list's extent must lie above the narrower width but not above the full one.
            // Otherwise this round would not reach the case where only the vertical bar makes the
            // entry too wide.
            EXPECT_GT(extent, narrower) << "the case between the two widths";
        }
        ASSERT_TRUE(list.Clear().ok());
        // A hundred entries are more than the list can show, which brings up the vertical bar and
        // narrows the room for text; the extent left by the wide entry must not bring up a
        // horizontal bar then.
        for (int i = 0; i < 100; ++i) ASSERT_TRUE(list.AddItem("line " + std::to_string(i)).ok());
        Pump();
        EXPECT_NE(GetWindowLongW(report, GWL_STYLE) & WS_VSCROLL, 0);
        EXPECT_EQ(GetWindowLongW(report, GWL_STYLE) & WS_HSCROLL, 0);
    }
}

TEST_F(WindowTest, AShownListPaintsItsNewEntriesOnceTheHandlerIsDone) {
    window.Show();
    HWND report = Item(kIdLstMachineInfo);
    // Finishes the first painting, so that an update region found later can only come from the
    // entries added below.
    Pump();
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(window.View().lstMachineInfo().AddItem("line " + std::to_string(i)).ok());
    Pump();
    // Painting was held back while the entries came; now nothing is left to
    // update and the vertical scroll bar covers all 50 entries.
    RECT dirty{};
    EXPECT_FALSE(GetUpdateRect(report, &dirty, FALSE));
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(report, SB_VERT, &si));
    // The range counts from zero, so 50 entries end at 49.
    EXPECT_EQ(si.nMax, 49);
}

TEST_F(WindowTest, LabelShowsItsCaptionAsGiven) {
    HWND label = Item(kIdLblLogonDomain);
    // With prefix handling on, "R&D" would be drawn without its ampersand and with the D
    // underlined.
    ASSERT_TRUE(window.View().lblLogonDomain().SetCaption("R&D \xC3\x9C").ok());
    EXPECT_EQ(TextOf(label), L"R&D \u00DC");
    // The ampersand is shown, not taken for an access key.
    EXPECT_NE(GetWindowLongW(label, GWL_STYLE) & SS_NOPREFIX, 0);
}

TEST_F(WindowTest, BusyPointerCoversTheWindowAndItsControls) {
    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    HWND list = Item(kIdLstComputers);
    ASSERT_TRUE(window.View().SetMousePointer(11).ok());
    for (HWND target : {hwnd, list, Item(kIdCmdExecute)}) {
        // Takes the pointer away first, so the one found afterwards was set by this very message
        // and is not left over from the previous target.
        SetCursor(nullptr);
        SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        EXPECT_EQ(GetCursor(), wait);
    }
    ASSERT_TRUE(window.View().SetMousePointer(0).ok());
    SetCursor(nullptr);
    SendMessageW(list, WM_SETCURSOR, reinterpret_cast<WPARAM>(list), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    // Back at 0 the window must no longer force the wait pointer on its controls.
    EXPECT_NE(GetCursor(), wait);

    auto bad = window.View().SetMousePointer(5);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().number, 380);
}

TEST_F(WindowTest, UnloadEndsTheLoopWithZeroAndLeavesSafeFailures) {
    // TearDown calls Unload once more, so it must also bear a window that is already gone.
    window.View().Unload();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(window.Handle(), nullptr);
    EXPECT_EQ(window.RunMessageLoop(), 0);
    // The list and label objects outlive their controls: calls on them after Unload must return
    // errors, since a handler may still be running when the window goes.
    auto text = window.View().lstComputers().List(0);
    ASSERT_FALSE(text.ok());
    EXPECT_FALSE(window.View().lstMachineInfo().AddItem("x").ok());
    EXPECT_FALSE(window.View().lblLogonDomain().SetCaption("x").ok());
}

TEST_F(WindowTest, CloseBoxDestroysTheWindowWithoutAnEvent) {
    raised.clear();
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(raised.empty());
    // Destroying the window must also have posted WM_QUIT; without it this loop would wait
    // forever.
    EXPECT_EQ(window.RunMessageLoop(), 0);
}

}  // namespace
}  // namespace quorvel::win32
