// The directory's contract against the substitute, over a world shaped like
// the Samba fixture of the Windows tests (tests/e2e/samba/computers.py).
#include "tests/platform/DirectoryContract.h"

#include "platform/sim/SimDirectory.h"

namespace quorvel::contract {
namespace {

// Runs the shared directory contract against the in-memory directory. Fixture builds a world of
// 1200 numbered computers plus one domain controller, and the environment class hands the contract
// that directory together with the counts it should find there. The counts are worked out from
// kCount by the same divisions the loop uses, so the two must change together.
constexpr std::size_t kCount = 1200;
const std::string kNc = "DC=corp,DC=example,DC=test";

sim::SimDirectoryWorld Fixture() {
    sim::SimDirectoryWorld world;
    world.dc = "127.0.0.1";
    world.defaultNamingContext = kNc;
    world.users["CORP\\Administrator"] = "Quorvel-Test-1";
    world.currentUser = false;
    for (std::size_t i = 1; i <= kCount; ++i) {
        // Numbers 1 to 300 are servers. The numbering runs on, so the first workstation is WS301.
        const bool server = i <= kCount / 4;
        std::string name = (server ? "SRV" : "WS") + std::to_string(i);
        sim::SimDirectoryEntry e{"CN=" + name + (server ? ",OU=Servers," : ",OU=Workstations,") + kNc, {}};
        e.attributes["name"] = name;
        // 4098 is 4096 with the disabled bit, 2, added; 120 of the 1200 accounts get it.
        e.attributes["userAccountControl"] = i % 10 == 0 ? "4098" : "4096";
        e.attributes["operatingSystem"] = server ? "Windows Server 2022" : "Windows 11 Pro";
        // Numbers divisible by 7, 171 of them, lack the attribute altogether rather than holding a
        // zero.
        if (i % 7 != 0) e.attributes["lastLogonTimestamp"] = "134101440000000000";
        world.computers.push_back(std::move(e));
    }
    // The domain controller's own account is a computer too.
    world.computers.push_back({"CN=DC1,OU=Domain Controllers," + kNc,
                               {{"name", "DC1"}, {"userAccountControl", "532480"}, {"operatingSystem", "Samba"}}});
    return world;
}

class SimDirectoryEnv {
public:
    IDirectory& Directory() { return directory_; }
    std::string Host() { return "127.0.0.1"; }
    DirectoryAccount Account() { return {"CORP\\Administrator", "Quorvel-Test-1"}; }
    std::string DnsDomain() { return "corp.example.test"; }
    std::string NamingContext() { return kNc; }
    std::size_t Computers() { return kCount + 1; }
    // 1200 less 120 disabled, plus the domain controller, whose flags leave the disabled bit
    // clear: 1081.
    std::size_t EnabledComputers() { return kCount - kCount / 10 + 1; }
    std::size_t Servers() { return kCount / 4; }

private:
    // Must stay above directory_, which is built from it: members are initialised in the order
    // they are declared.
    sim::SimDirectoryWorld world_ = Fixture();
    sim::SimDirectory directory_{world_};
};

INSTANTIATE_TYPED_TEST_SUITE_P(Sim, DirectoryContract, SimDirectoryEnv);

}  // namespace
}  // namespace quorvel::contract
