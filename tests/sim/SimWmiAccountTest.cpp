// Another account on the substitute, as the sweep's workers carry it: a
// computer listed under credentials takes only its own account, compared
// exactly; the others take any account or none; an account set for one
// computer is gone once the next is set without one.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/Account.h"
#include "platform/sim/SimWmi.h"
#include "sweep/sim/SimWorkers.h"

namespace quorvel::sweep {
namespace {

Secret SecretOf(std::string_view text) {
    Secret s;
    s.Append(text);
    return s;
}

std::shared_ptr<const SimWorkerWorld> World() {
    auto world = std::make_shared<SimWorkerWorld>();
    world->wmi.computers["SECURE"];
    world->wmi.computers["OPEN"];
    world->wmi.credentials["SECURE"] = {"CORP\\admin", "s3cret"};
    return world;
}

TEST(SimWmiAccount, OnlyTheListedAccountConnectsToItsComputer) {
    const Secret right = SecretOf("s3cret");
    const Secret wrong = SecretOf("s3cret ");
    const Secret empty;
    const Account admin{"CORP\\admin", &right};
    const Account badPassword{"CORP\\admin", &wrong};
    const Account noPassword{"CORP\\admin", &empty};
    const Account otherCase{"corp\\admin", &right};
    const Account otherUser{"admin@corp.example.test", &right};
    const Account noSecret{"CORP\\admin", nullptr};
    const std::optional<WmiFailure> denied = WmiFailure{0x80070005, "Access is denied."};
    const struct {
        const char* what;
        const char* computer;
        const Account* account;
        std::optional<WmiFailure> failure;
    } cases[] = {
        {"right", "SECURE", &admin, std::nullopt},
        {"none", "SECURE", nullptr, denied},
        {"wrong password", "SECURE", &badPassword, denied},
        {"empty password", "SECURE", &noPassword, denied},
        {"user in another case", "SECURE", &otherCase, denied},
        {"another user", "SECURE", &otherUser, denied},
        {"an account without its password", "SECURE", &noSecret, denied},
        {"an unlisted computer, an account", "OPEN", &badPassword, std::nullopt},
        {"an unlisted computer, none", "OPEN", nullptr, std::nullopt},
    };

    SimWorkers workers(World());
    const auto worker = workers.ForWorker({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        worker->SetAccount(c.account);
        const auto services = worker->Wmi().ConnectByMoniker(std::string("winMgmts:\\\\") + c.computer);
        EXPECT_EQ(services == nullptr, c.failure.has_value());
        EXPECT_EQ(worker->Wmi().LastFailure(), c.failure);
    }
}

}  // namespace
}  // namespace quorvel::sweep
