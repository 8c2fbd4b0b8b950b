// The WMI contract against WMI through COM. Under Wine only the local
// computer answers, and it has no shares.
#include "platform/win32/Win32Platform.h"

#include <windows.h>

#include "tests/platform/WmiContract.h"

#include "platform/win32/WinUtf16.h"

namespace quorvel::contract {
namespace {

class WinWmiEnv {
public:
    bool Ready() const { return com_.ok() && wmi_ != nullptr; }
    IWmiScripting& Wmi() { return *wmi_; }
    std::string Reachable() {
        wchar_t name[MAX_COMPUTERNAME_LENGTH + 1]{};
        DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
        if (!GetComputerNameW(name, &size)) return {};
        return win32::Narrow(std::wstring_view(name, size));
    }
    std::string EmptyClass() { return "Win32_Share"; }

private:
    win32::ComInit com_;
    std::unique_ptr<IWmiScripting> wmi_ = win32::CreateWmiScripting();
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, WmiContract, WinWmiEnv);

}  // namespace
}  // namespace quorvel::contract
