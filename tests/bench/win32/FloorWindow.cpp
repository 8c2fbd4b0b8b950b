// quorvel-floor.exe [--lines N]: what the start-up and Execute benchmarks
// measure Quorvel.exe against, the plainest Win32 program doing the same
// work. Start-up: COM, the same window with the same ten controls, captions,
// font, icon and manifest; the local computer's name, its workstation
// information and the server list; then the window is shown. Execute: the
// workstation information of the selected computer, the seven classes
// enumerated through raw COM (every property's name walked, the values the
// report shows read as text), and N lines added to the report list.
// quorvel-e2e-driver.exe works it as it works Quorvel's window, by its title
// "Quorvel floor" (QUORVEL_E2E_TITLE).
#include <windows.h>
#include <commctrl.h>
#include <lm.h>
#include <objbase.h>
#include <wbemidl.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

using Microsoft::WRL::ComPtr;

// Builds one window from a table of controls, fills its computer list from the network, then runs
// a message loop on a single thread. main does everything up to the first paint; a click on
// Execute then goes through WindowProc to Execute, which blocks the loop while it queries the
// computer and refills the report. The two paths share the window handle, the local computer's
// name, the line count and the WMI locator through globals. The local name must be set before
// AddServers or Execute runs, and the locator released before COM is shut down.
constexpr wchar_t kClass[] = L"QuorvelFloorWindow";
constexpr wchar_t kTitle[] = L"Quorvel floor";
constexpr int kIdComputers = 1011;
constexpr int kIdExecute = 1012;
constexpr int kIdReport = 1013;
constexpr int kIdLogonDomain = 1010;

struct Place {
    int id;
    const wchar_t* cls;
    const wchar_t* caption;
    DWORD style;
    DWORD exStyle;
    int left, top, width, height;  // twips
};

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// SS_NOPREFIX shows an ampersand as it is, which matters for the domain field, whose text comes
// from the network at run time.
constexpr DWORD kLabel = kChild | SS_LEFTNOWORDWRAP | SS_NOPREFIX;
// LBS_NOINTEGRALHEIGHT keeps the exact height from the table; without it a list box shrinks to a
// whole number of rows. LBS_SORT is absent, so entries stay in the order they are added.
constexpr DWORD kList = kChild | WS_TABSTOP | WS_VSCROLL | LBS_NOINTEGRALHEIGHT;
constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
// The controls are created in this order, and Tab visits those with WS_TABSTOP in the same order,
// so moving a row changes keyboard navigation.
constexpr Place kPlaces[] = {
    {1005, L"STATIC", L"Logon Domain:", kLabel, 0, 30, 60, 1080, 195},
    {kIdLogonDomain, L"STATIC", L"", kLabel | SS_SUNKEN | SS_CENTERIMAGE, 0, 30, 300, 2235, 255},
    {1001, L"STATIC", L"Computers:", kLabel, 0, 60, 630, 795, 195},
    {1000, L"STATIC", L"Machine Information:", kLabel, 0, 2370, 60, 1485, 195},
    {kIdComputers, L"LISTBOX", L"", kList | LBS_NOTIFY, WS_EX_CLIENTEDGE, 60, 840, 2145, 2205},
    {kIdExecute, L"BUTTON", L"&Execute", kButton, 0, 540, 3510, 1155, 405},
    {IDCANCEL, L"BUTTON", L"Exit", kButton, 0, 7650, 5160, 1155, 405},
    {kIdReport, L"LISTBOX", L"", kList | WS_HSCROLL | LBS_USETABSTOPS, WS_EX_CLIENTEDGE, 2370, 300, 6435, 4740},
    {1014, L"BUTTON", L"&Print", kButton, 0, 2370, 5160, 1155, 405},
    {1015, L"BUTTON", L"&Save", kButton, 0, 3630, 5160, 1155, 405},
};

// The seven classes and the properties whose values the report shows.
struct ClassRead {
    const wchar_t* name;
    // Matched against WMI's property names exactly, case included. The order here does not set the
    // report's order, which follows the object's own enumeration.
    std::vector<std::wstring> shown;
};
const ClassRead kClasses[] = {
    {L"Win32_OperatingSystem",
     {L"FreePhysicalMemory", L"FreeVirtualMemory", L"TotalVirtualMemorySize", L"TotalVisibleMemorySize",
      L"SizeStoredInPagingFiles", L"FreeSpaceInPagingFiles", L"CodeSet", L"CountryCode", L"Locale", L"InstallDate",
      L"LastBootUpTime", L"Organization", L"Version", L"WindowsDirectory", L"SystemDirectory", L"RegisteredUser",
      L"NumberOfUsers", L"NumberOfProcesses", L"BuildType", L"Caption"}},
    {L"Win32_ComputerSystem",
     {L"TotalPhysicalMemory", L"SystemType", L"Domain", L"NumberOfProcessors", L"PrimaryOwnerName", L"Description",
      L"EnableDaylightSavingsTime", L"UserName"}},
    {L"Win32_LogicalDisk", {L"Name", L"FileSystem", L"Description", L"Size", L"FreeSpace", L"VolumeName", L"ProviderName"}},
    {L"Win32_Printer", {L"Name", L"DriverName", L"Network", L"PortName", L"ShareName"}},
    {L"Win32_Share", {L"Name", L"Path"}},
    {L"Win32_Service", {L"Started", L"State", L"DisplayName", L"Description", L"PathName", L"StartName"}},
    {L"Win32_NetworkAdapterConfiguration", {L"Caption", L"ServiceName", L"Description", L"MACAddress"}},
};

HWND g_window = nullptr;
HFONT g_font = nullptr;
std::wstring g_localName;
// Stays 0 without --lines: Execute then still does all its queries but adds nothing to the report.
long g_lines = 0;
ComPtr<IWbemLocator> g_locator;

// 1440 twips make an inch, and MulDiv rounds to the nearest pixel: 405 twips are 27 pixels at 96
// dpi, and 33.75, so 34, at 120 dpi.
int Px(int twips, int dpi) { return MulDiv(twips, dpi, 1440); }

std::wstring LocalName() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    if (!GetComputerNameA(name, &size)) return {};
    // On success size no longer holds the buffer's size but the name's length without its
    // terminator, so it marks the end of the range to copy.
    return std::wstring(name, name + size);
}

// The domain or workgroup of a computer; empty when it does not answer.
std::wstring Workgroup(const std::wstring& computer) {
    LPBYTE buffer = nullptr;
    std::wstring group;
    // A null server name asks the local computer. The level, 102, decides which structure comes
    // back and must agree with the cast below.
    if (NetWkstaGetInfo(computer.empty() ? nullptr : const_cast<LPWSTR>(computer.c_str()), 102, &buffer) ==
            NERR_Success &&
        buffer) {
        group = reinterpret_cast<WKSTA_INFO_102*>(buffer)->wki102_langroup;
    }
    // The call allocates the buffer, and the group name points into it, so it is freed only after
    // the name has been copied into the string.
    if (buffer) NetApiBufferFree(buffer);
    return group;
}

void AddServers(HWND list) {
    LPBYTE buffer = nullptr;
    DWORD read = 0, total = 0;
    const NET_API_STATUS status =
        NetServerEnum(nullptr, 101, &buffer, MAX_PREFERRED_LENGTH, &read, &total, SV_TYPE_NT, nullptr, nullptr);
    // ERROR_MORE_DATA still delivers usable entries, so a partial list is shown; any other failure
    // leaves the list box as it was.
    if ((status == NERR_Success || status == ERROR_MORE_DATA) && buffer) {
        const auto* servers = reinterpret_cast<SERVER_INFO_101*>(buffer);
        for (DWORD i = 0; i < read; ++i) {
            // This computer already has its own entry, "[Local Computer]", and would otherwise
            // appear twice.
            if (_wcsicmp(servers[i].sv101_name, g_localName.c_str()) == 0) continue;
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(servers[i].sv101_name));
        }
    }
    if (buffer) NetApiBufferFree(buffer);
}

// Every instance of the seven classes: the names of all its properties
// walked, the values of the report's properties read, as "name: value".
std::vector<std::wstring> RawInventory(const std::wstring& computer) {
    std::vector<std::wstring> lines;
    // The locator is made once, at the first click; the connection is new
    // for every click.
    ComPtr<IWbemLocator>& locator = g_locator;
    // Creation is tried only while the locator is null, so a failure here is tried again at the
    // next click.
    if (!locator && FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                            reinterpret_cast<void**>(locator.GetAddressOf())))) {
        return lines;
    }
    const std::wstring path = L"\\\\" + computer + L"\\root\\cimv2";
    // ConnectServer expects a BSTR, which carries its length in front of the text, so the plain
    // string pointer cannot be passed.
    BSTR bpath = SysAllocString(path.c_str());
    ComPtr<IWbemServices> services;
    // The flag bounds the wait for a computer that does not respond; without it the call could
    // block far longer, and the window with it.
    const HRESULT connected = locator->ConnectServer(bpath, nullptr, nullptr, nullptr, WBEM_FLAG_CONNECT_USE_MAX_WAIT,
                                                     nullptr, nullptr, services.GetAddressOf());
    SysFreeString(bpath);
    if (FAILED(connected)) return lines;
    for (const ClassRead& read : kClasses) {
        BSTR bclass = SysAllocString(read.name);
        ComPtr<IEnumWbemClassObject> instances;
        // The call returns before the instances are ready, so an error in the query itself may
        // appear only in Next. Forward-only lets WMI drop objects already handed out. A class that
        // fails is skipped and the others still run.
        const HRESULT queried =
            services->CreateInstanceEnum(bclass, WBEM_FLAG_RETURN_IMMEDIATELY | WBEM_FLAG_FORWARD_ONLY, nullptr,
                                         instances.GetAddressOf());
        SysFreeString(bclass);
        if (FAILED(queried)) continue;
        for (;;) {
            IWbemClassObject* objects[48] = {};
            ULONG returned = 0;
            // Waits for up to 48 objects at a time. The last batch comes with a status other than
            // WBEM_S_NO_ERROR, yet may hold objects, so they are handled before the status ends
            // the loop: 100 instances arrive as 48, 48 and 4.
            const HRESULT hr = instances->Next(static_cast<long>(WBEM_INFINITE), 48, objects, &returned);
            for (ULONG i = 0; i < returned && i < 48; ++i) {
                ComPtr<IWbemClassObject> object;
                // Attach takes over the reference that Next returned without adding another, so
                // the object is released on every way out of this pass.
                object.Attach(objects[i]);
                if (FAILED(object->BeginEnumeration(WBEM_FLAG_NONSYSTEM_ONLY))) continue;
                BSTR name = nullptr;
                // Only the name is requested; the value is fetched later, for shown properties
                // alone. Each name is a new BSTR that the loop must free.
                while (object->Next(0, &name, nullptr, nullptr, nullptr) == WBEM_S_NO_ERROR) {
                    if (std::find(read.shown.begin(), read.shown.end(), name) != read.shown.end()) {
                        VARIANT value;
                        VariantInit(&value);
                        std::wstring line = name;
                        line += L": ";
                        // The conversion happens in place. A null or array value does not convert
                        // to text, so its line stays as the name and colon alone.
                        if (SUCCEEDED(object->Get(name, 0, &value, nullptr, nullptr)) &&
                            SUCCEEDED(VariantChangeType(&value, &value, 0, VT_BSTR)) && value.vt == VT_BSTR) {
                            line += value.bstrVal;
                        }
                        VariantClear(&value);
                        lines.push_back(std::move(line));
                    }
                    SysFreeString(name);
                    name = nullptr;
                }
                object->EndEnumeration();
            }
            if (hr != WBEM_S_NO_ERROR) break;
        }
    }
    return lines;
}

void Execute() {
    HWND computers = GetDlgItem(g_window, kIdComputers);
    HWND report = GetDlgItem(g_window, kIdReport);
    // Cleared before the selection is checked, so a click with nothing selected leaves an empty
    // report.
    SendMessageW(report, LB_RESETCONTENT, 0, 0);
    const LRESULT selected = SendMessageW(computers, LB_GETCURSEL, 0, 0);
    if (selected < 0) return;
    wchar_t entry[256] = {};
    // LB_GETTEXT is given no buffer size, so the length is checked first. It excludes the
    // terminator: 255 characters just fit, 256 are refused.
    if (SendMessageW(computers, LB_GETTEXTLEN, static_cast<WPARAM>(selected), 0) >= 256) return;
    SendMessageW(computers, LB_GETTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(entry));
    const std::wstring computer = wcscmp(entry, L"[Local Computer]") == 0 ? g_localName : std::wstring(entry);

    std::vector<std::wstring> lines;
    // A non-empty group name serves as the sign that the computer answered.
    if (!Workgroup(computer).empty()) {
        lines.push_back(L"Platform ID: NT Platform");
        lines.push_back(L"Workstation Comments: ");
    }
    HCURSOR normal = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    const std::vector<std::wstring> inventory = RawInventory(computer);
    lines.insert(lines.end(), inventory.begin(), inventory.end());

    // As many lines as Quorvel's report holds, painted once at the end.
    SendMessageW(report, WM_SETREDRAW, FALSE, 0);
    for (long i = 0; i < g_lines && !lines.empty(); ++i) {
        const std::wstring& line = lines[static_cast<std::size_t>(i) % lines.size()];
        SendMessageW(report, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    SendMessageW(report, WM_SETREDRAW, TRUE, 0);
    // Turning redraw back on does not repaint what was added meanwhile, so the whole list is
    // invalidated.
    InvalidateRect(report, nullptr, TRUE);
    SetCursor(normal);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == kIdExecute && HIWORD(wParam) == BN_CLICKED) Execute();
        // Reached from the Exit button and from Esc, which IsDialogMessageW turns into IDCANCEL.
        if (LOWORD(wParam) == IDCANCEL) DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Stops one short of the end because each option needs a value after it; a final --lines alone
    // is ignored, and text that is not a number gives 0.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--lines") g_lines = std::strtol(argv[i + 1], nullptr, 10);
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    // Must come before the first WMI connection, since COM otherwise settles the process's
    // security by itself. Impersonation lets WMI act with the user's rights.
    CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE,
                         nullptr, EOAC_NONE, nullptr);
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);

    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kClass;
    if (!RegisterClassExW(&wc)) return 1;

    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    RECT r{Px(1560, dpi), Px(2445, dpi), 0, 0};
    r.right = r.left + Px(8850, dpi);
    r.bottom = r.top + Px(5670, dpi);
    // The rectangle so far is the client area, 590 by 378 pixels at 96 dpi. This grows it outwards
    // by the frame and caption, so the controls keep the room the table assumes.
    AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, FALSE, 0);
    g_window = CreateWindowExW(0, kClass, kTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, nullptr);
    if (!g_window) return 1;

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
    g_font = CreateFontIndirectW(&metrics.lfMessageFont);
    for (const Place& p : kPlaces) {
        HWND control = CreateWindowExW(p.exStyle, p.cls, p.caption, p.style, Px(p.left, dpi), Px(p.top, dpi),
                                       Px(p.width, dpi), Px(p.height, dpi), g_window,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(p.id)), instance, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(g_font), FALSE);
    }

    // Needed first: the domain lookup below and the filter in AddServers both use it.
    g_localName = LocalName();
    SetWindowTextW(GetDlgItem(g_window, kIdLogonDomain), Workgroup(g_localName).c_str());
    HWND computers = GetDlgItem(g_window, kIdComputers);
    SendMessageW(computers, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"[Local Computer]"));
    AddServers(computers);

    // The window appears only after the network calls have finished, so their time counts in the
    // start-up figure.
    ShowWindow(g_window, SW_SHOWDEFAULT);
    UpdateWindow(g_window);
    SetForegroundWindow(g_window);
    SetFocus(computers);

    MSG msg{};
    // The comparison with 0 ends the loop on WM_QUIT and also on an error, which GetMessageW
    // reports as -1.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Handles Tab, Enter and Esc. A message it accepts has already been dispatched and must
        // not be sent on again.
        if (IsDialogMessageW(g_window, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DeleteObject(g_font);
    // Left to the global's destructor, the release would come after CoUninitialize, when COM may
    // have unloaded the object's code.
    g_locator.Reset();
    CoUninitialize();
    return static_cast<int>(msg.wParam);
}
