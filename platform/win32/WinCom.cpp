// COM for a thread, and the process's security for WMI once.
#include "platform/win32/Win32Platform.h"

#include <windows.h>
#include <objbase.h>

#include <mutex>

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

}  // namespace quorvel::win32
