// COM for a thread, the process's security for WMI once, and the texts of
// the HRESULTs COM and WMI fail with.
#include "platform/win32/Win32Platform.h"

#include <windows.h>
#include <objbase.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/win32/WinHandles.h"
#include "platform/win32/WinUtf16.h"

namespace quorvel::win32 {

ComInit::ComInit(ComApartment apartment) {
    const HRESULT hr = CoInitializeEx(
        nullptr, apartment == ComApartment::MultiThreaded ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED);
    if (hr == RPC_E_CHANGED_MODE) {
        // COM is already up on this thread in another mode: usable, not ours to end.
        ok_ = true;
        return;
    }
    if (FAILED(hr)) return;
    ok_ = true;
    uninit_ = true;  // S_OK and S_FALSE both need their CoUninitialize.

    // WMI calls to other computers carry the user's identity. The security
    // is the process's: set once, by the first thread here. When it was set
    // before us (RPC_E_TOO_LATE), that one stands.
    static std::once_flag security;
    std::call_once(security, [] {
        (void)CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                   RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    });
}

ComInit::~ComInit() {
    if (uninit_) CoUninitialize();
}

namespace {

struct LocalFreeDeleter {
    void operator()(wchar_t* p) const { LocalFree(p); }
};

// Line ends and tabs inside a message become one space each run; the ends are trimmed.
std::string OneLine(std::wstring_view text) {
    std::wstring line;
    line.reserve(text.size());
    bool blank = false;
    for (const wchar_t c : text) {
        const bool space = c == L' ' || c == L'\r' || c == L'\n' || c == L'\t';
        if (space) {
            blank = true;
            continue;
        }
        if (blank && !line.empty()) line += L' ';
        blank = false;
        line += c;
    }
    return Narrow(line);
}

// The text of a message id from source's table (nullptr: the system's); empty for none.
std::string Message(HMODULE source, DWORD id) {
    wchar_t* raw = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                        (source != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
    const DWORD length = FormatMessageW(flags, source, id, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
    const std::unique_ptr<wchar_t, LocalFreeDeleter> text(raw);
    if (length == 0 || !text) return {};
    return OneLine(std::wstring_view(text.get(), length));
}

// WMI's message table, loaded once as data: its texts and nothing of its code.
HMODULE WmiMessages() {
    static const ModuleHandle module(LoadLibraryExW(
        L"wmiutils.dll", nullptr,
        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_SEARCH_SYSTEM32));
    return module.get();
}

}  // namespace

std::string HresultText(std::uint32_t hresult) {
    try {
        const auto id = static_cast<DWORD>(hresult);
        std::string text;
        if ((hresult & 0xFFFF0000u) == 0x80040000u && WmiMessages() != nullptr) text = Message(WmiMessages(), id);
        if (text.empty()) text = Message(nullptr, id);
        // HRESULT_FROM_WIN32: the system's error of that number.
        if (text.empty() && HRESULT_FACILITY(static_cast<HRESULT>(hresult)) == FACILITY_WIN32)
            text = Message(nullptr, HRESULT_CODE(static_cast<HRESULT>(hresult)));
        return text;
    } catch (...) {
        return {};
    }
}

}  // namespace quorvel::win32
