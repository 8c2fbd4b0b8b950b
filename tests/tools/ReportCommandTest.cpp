// quorvel-report's one-computer run through RunCommand on the substitute
// workers: a computer that never answers is given up at its deadline, with
// what it read in time. The deadline is the parser's default, which only a
// sweep may change.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/SimTextFiles.h"
#include "sweep/sim/SimWorkers.h"
#include "tools/quorvel-report/ReportCommand.h"

namespace quorvel::report {
namespace {

using namespace std::chrono_literals;

// What a busy machine may add to a deadline: starting a thread, noticing the
// deadline, waking the main thread.
constexpr auto kSlack = 3s;

TEST(ReportCommandDefaultsTest, EveryRunTakesTheDefaultTimeoutUnlessTheSweepSetsOne) {
    struct Case {
        std::vector<std::string> args;
        int timeoutSeconds;
    };
    const Case cases[] = {
        {{"OLDBOX"}, 60},
        {{}, 60},
        {{"--out", "reports", "OLDBOX"}, 60},
        {{"--out", "reports", "--timeout", "2", "OLDBOX"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::string error;
        const std::optional<Options> options = ParseArguments(c.args, error);
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(options->timeoutSeconds, c.timeoutSeconds);
    }
    EXPECT_EQ(kDefaultTimeoutSeconds, 60);
}

// ADMIN01, the local computer, and OLDBOX, whose WMI connect never answers;
// OLDBOX's workstation information is there or not.
std::shared_ptr<sweep::SimWorkerWorld> HangingWorld(bool workstation) {
    auto world = std::make_shared<sweep::SimWorkerWorld>();
    world->net.localComputerName = "ADMIN01";
    world->net.serversStatus = 0;
    world->net.workstation["ADMIN01"] = sim::SimWorkstation{};
    world->net.servers = {sim::SimServerRecord{.name = "OLDBOX", .comment = "retired"}};
    if (workstation) world->net.workstation["OLDBOX"] = sim::SimWorkstation{};
    world->wmi.computers["OLDBOX"];
    world->network.computers["OLDBOX"].hang = true;
    return world;
}

TEST(ReportCommandTest, AComputerThatNeverAnswersTimesOutWithWhatItReadInTime) {
    const std::vector<std::string> noConnection(28, ": ");
    std::vector<std::string> withWorkstation = {"Platform ID: NT Platform", "Workstation Comments: retired"};
    withWorkstation.insert(withWorkstation.end(), noConnection.begin(), noConnection.end());
    struct Case {
        bool workstation;
        std::vector<std::string> lines;
    };
    for (const Case& c : {Case{true, withWorkstation}, Case{false, noConnection}}) {
        SCOPED_TRACE(c.workstation ? "workstation read" : "no workstation information");
        sim::SimTextFiles files;
        Platform platform{std::make_shared<sweep::SimWorkers>(HangingWorld(c.workstation)), files, LocaleSettings{}};
        std::vector<std::string> lines;
        std::vector<std::string> errors;
        Console console{
            .reportLines =
                [&lines](const std::vector<std::string>& written) {
                    lines.insert(lines.end(), written.begin(), written.end());
                    return true;
                },
            .text = [](const std::string&) { return true; },
            .error = [&errors](const std::string& message) { errors.push_back(message); },
            .usage = [] { ADD_FAILURE() << "usage shown"; },
        };
        Options options;
        options.computer = "OLDBOX";
        options.timeoutSeconds = 1;

        const auto started = std::chrono::steady_clock::now();
        const Outcome outcome = RunCommand(options, platform, console);
        const auto took = std::chrono::steady_clock::now() - started;

        EXPECT_EQ(outcome.status, kExitFailure);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(errors, std::vector<std::string>{"OLDBOX: timed out: waiting for connect"});
        EXPECT_GE(took, 1s);
        EXPECT_LT(took, 1s + kSlack);
        // The hung connect is stopped once it is abandoned.
        if (outcome.abandoned) {
            EXPECT_TRUE(outcome.abandoned->WaitFor(30s));
        }
    }
}

}  // namespace
}  // namespace quorvel::report
