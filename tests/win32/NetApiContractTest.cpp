// The network calls' contract against netapi32 and kernel32 under Wine, which
// has no browse list and no domain controller.
#include "platform/win32/Win32Platform.h"

#include <windows.h>

#include "tests/platform/NetApiContract.h"

namespace quorvel::contract {
namespace {

class WinNetApiEnv {
public:
    INetApi& Net() { return *net_; }
    std::string LocalName() {
        char name[MAX_COMPUTERNAME_LENGTH + 1]{};
        DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
        if (!::GetComputerNameA(name, &size)) return {};
        return std::string(name, size);
    }

private:
    std::unique_ptr<INetApi> net_ = win32::CreateNetApi();
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, NetApiContract, WinNetApiEnv);

}  // namespace
}  // namespace quorvel::contract
