// The directory's contract against wldap32 and DsGetDcNameW under Wine, over
// the Samba domain controller of tests/e2e/directory-under-wine.sh, which
// runs this program with the fixture's account and counts in its environment.
#include <cstdlib>
#include <string>

#include "platform/win32/WinDirectory.h"
#include "tests/platform/DirectoryContract.h"

namespace quorvel::contract {
namespace {

std::string Given(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}
std::size_t Count(const char* name) { return static_cast<std::size_t>(std::strtoull(Given(name).c_str(), nullptr, 10)); }

class WinDirectoryEnv {
public:
    IDirectory& Directory() { return *directory_; }
    std::string Host() { return "127.0.0.1"; }
    DirectoryAccount Account() { return {Given("QUORVEL_DC_USER"), password_}; }
    std::string DnsDomain() { return "corp.example.test"; }
    std::string NamingContext() { return "DC=corp,DC=example,DC=test"; }
    std::size_t Computers() { return Count("QUORVEL_DC_COMPUTERS"); }
    std::size_t EnabledComputers() { return Count("QUORVEL_DC_ENABLED"); }
    std::size_t Servers() { return Count("QUORVEL_DC_SERVERS"); }

private:
    std::unique_ptr<IDirectory> directory_ = win32::CreateLdapDirectory();
    const std::string password_ = Given("QUORVEL_DC_PASSWORD");
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, DirectoryContract, WinDirectoryEnv);

}  // namespace
}  // namespace quorvel::contract
