// The pool: every computer ends once, in the order they end, at most jobs at
// a time; a computer past its deadline is timed out and abandoned without
// holding up the others, and what it brings back later is dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "sweep/Pool.h"

namespace quorvel::sweep {
namespace {

using namespace std::chrono_literals;

// What a busy machine may add to any wait: a deadline is noticed and a thread
// woken up this much later at most.
constexpr auto kSlack = 2s;

// Waits until done() holds, checking every millisecond, for up to 10 s.
template <class Done>
bool WaitUntil(Done done) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A platform that only carries its worker's stop token: the work below
// behaves as the test says.
class TokenPlatform final : public IWorkerPlatform {
public:
    explicit TokenPlatform(std::stop_token stop) : stop_(stop) {}
    INetApi& Net() override { std::abort(); }
    IWmiScripting& Wmi() override { std::abort(); }
    void SetDeadline(Clock::time_point deadline) override { deadline_ = deadline; }
    void SetAccount(const Account*) override {}
    std::stop_token stop_;
    Clock::time_point deadline_{};
};

class TokenFactory final : public IPlatformFactory {
public:
    std::unique_ptr<IWorkerPlatform> ForWorker(std::stop_token stop) override {
        ++made;
        return std::make_unique<TokenPlatform>(stop);
    }
    std::atomic<int> made{0};
};

TokenPlatform& Token(IWorkerPlatform& platform) { return static_cast<TokenPlatform&>(platform); }

ComputerReport Answered() {
    ComputerReport report;
    report.wmi.connected = true;
    report.status = ComputerStatus::Ok;
    return report;
}

struct PoolRun {
    std::vector<Ended> ended;
    std::chrono::duration<double> took{};
    std::shared_ptr<const Abandoned> abandoned;
};

PoolRun RunWith(std::size_t count, PoolOptions options, Work work, std::shared_ptr<TokenFactory> factory = nullptr) {
    if (!factory) factory = std::make_shared<TokenFactory>();
    PoolRun run;
    const auto start = Clock::now();
    run.abandoned = RunPool(count, options, factory, std::move(work), [&run](Ended&& e) { run.ended.push_back(std::move(e)); });
    run.took = Clock::now() - start;
    return run;
}

TEST(Pool, EveryComputerEndsOnceAtMostJobsAtATime) {
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    const PoolRun run = RunWith(40, {4, 10s}, [&](IWorkerPlatform&, std::size_t index, const auto&) {
        const int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // The first four stay until four run at once, however late their
        // threads start.
        if (index < 4) WaitUntil([&] { return most.load() >= 4; });
        std::this_thread::sleep_for(std::chrono::milliseconds(index % 3 == 0 ? 20 : 2));
        --running;
        return Answered();
    });
    ASSERT_EQ(run.ended.size(), 40u);
    std::set<std::size_t> seen;
    for (const Ended& e : run.ended) {
        EXPECT_TRUE(seen.insert(e.index).second) << e.index;
        EXPECT_EQ(e.report.status, ComputerStatus::Ok);
    }
    EXPECT_EQ(most.load(), 4);
    EXPECT_EQ(run.abandoned->Running(), 0u);
}

TEST(Pool, HandedOverInTheOrderTheyEnd) {
    // Computer 2 is quickest; 1 ends 150 ms after it, 0 150 ms after 1,
    // whenever their threads start.
    std::atomic<bool> returned[3] = {false, false, false};
    const PoolRun run = RunWith(3, {3, 10s}, [&](IWorkerPlatform&, std::size_t index, const auto&) {
        if (index < 2) {
            WaitUntil([&] { return returned[index + 1].load(); });
            std::this_thread::sleep_for(150ms);
        }
        returned[index] = true;
        return Answered();
    });
    ASSERT_EQ(run.ended.size(), 3u);
    EXPECT_EQ(run.ended[0].index, 2u);
    EXPECT_EQ(run.ended[1].index, 1u);
    EXPECT_EQ(run.ended[2].index, 0u);
    // Its own time: at least the two waits, at most the whole run.
    EXPECT_GE(run.ended[2].seconds, 0.3);
    EXPECT_LE(run.ended[2].seconds, std::chrono::duration<double>(run.took).count());
}

TEST(Pool, StatusFollowsTheOutcome) {
    const PoolRun run = RunWith(3, {1, 10s}, [](IWorkerPlatform&, std::size_t index, const auto&) {
        ComputerReport report;
        report.wmi.connected = index != 2;
        if (index == 1) report.wmi.failures = {{"Win32_Share", std::nullopt}};
        report.status = report::StatusOf(report.wmi);
        return report;
    });
    ASSERT_EQ(run.ended.size(), 3u);
    EXPECT_EQ(run.ended[0].report.status, ComputerStatus::Ok);
    EXPECT_EQ(run.ended[1].report.status, ComputerStatus::Partial);
    EXPECT_EQ(run.ended[2].report.status, ComputerStatus::Unreachable);
}

TEST(Pool, DeadlineIsGivenToThePlatform) {
    std::vector<Clock::duration> left;
    std::mutex m;
    (void)RunWith(2, {1, 7s}, [&](IWorkerPlatform& platform, std::size_t, const auto&) {
        const std::lock_guard lock(m);
        left.push_back(Token(platform).deadline_ - Clock::now());
        return Answered();
    });
    ASSERT_EQ(left.size(), 2u);
    for (const auto d : left) {
        EXPECT_GT(d, 7s - kSlack);
        EXPECT_LE(d, 7s);
    }
}

// Waits until its worker is asked to stop: a computer that never answers.
ComputerReport HangUntilStopped(IWorkerPlatform& platform) {
    while (!Token(platform).stop_.stop_requested()) std::this_thread::sleep_for(1ms);
    return Answered();  // what it would bring back: dropped
}

TEST(Pool, HangingComputerTimesOutWithoutDelayingTheOthers) {
    auto factory = std::make_shared<TokenFactory>();
    // One job: computer 1 hangs; the others come after it on a fresh worker.
    const PoolRun run = RunWith(
        4, {1, 300ms},
        [](IWorkerPlatform& platform, std::size_t index, const auto& workstation) {
            if (index == 1) {
                workstation(WorkstationTexts{"NT Platform", "Old box"});
                return HangUntilStopped(platform);
            }
            return Answered();
        },
        factory);
    ASSERT_EQ(run.ended.size(), 4u);
    EXPECT_EQ(run.ended[1].index, 1u);
    EXPECT_EQ(run.ended[1].report.status, ComputerStatus::TimedOut);
    // Timed out at its deadline, not before, and not long after.
    EXPECT_GE(run.ended[1].seconds, 0.3);
    EXPECT_LT(run.ended[1].seconds, std::chrono::duration<double>(300ms + kSlack).count());
    ASSERT_TRUE(run.ended[1].report.workstation);
    EXPECT_EQ(run.ended[1].report.workstation->comment, "Old box");
    EXPECT_EQ(run.ended[1].report.table.UBound(), 27);  // the empty rows of a connection not made
    for (const std::size_t i : {0u, 2u, 3u}) EXPECT_EQ(run.ended[i].report.status, ComputerStatus::Ok);
    EXPECT_LT(run.took, 300ms + kSlack);
    EXPECT_EQ(factory->made.load(), 2);  // the abandoned worker's place taken once
    EXPECT_TRUE(run.abandoned->WaitFor(5s));
}

TEST(Pool, EndOfRunDoesNotWaitForAnAbandonedThread) {
    // The hung computer ignores its stop request until the test lets it go.
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<bool> returned{false};
    const PoolRun run = RunWith(3, {3, 200ms}, [&](IWorkerPlatform&, std::size_t index, const auto&) {
        if (index == 0) {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return release; });
            returned = true;
        }
        return Answered();
    });
    EXPECT_LT(run.took, 200ms + kSlack);
    ASSERT_EQ(run.ended.size(), 3u);
    EXPECT_EQ(run.ended.back().index, 0u);
    EXPECT_EQ(run.ended.back().report.status, ComputerStatus::TimedOut);
    EXPECT_EQ(run.abandoned->Running(), 1u);
    {
        const std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    EXPECT_TRUE(run.abandoned->WaitFor(5s));
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(run.ended.size(), 3u);  // its late answer was dropped
}

TEST(Pool, ManyHangingComputersEachGetTheirDeadline) {
    const PoolRun run = RunWith(12, {4, 1s}, [](IWorkerPlatform& platform, std::size_t index, const auto&) {
        return index % 2 == 0 ? HangUntilStopped(platform) : Answered();
    });
    ASSERT_EQ(run.ended.size(), 12u);
    int timedOut = 0;
    for (const Ended& e : run.ended) {
        EXPECT_EQ(e.report.status, e.index % 2 == 0 ? ComputerStatus::TimedOut : ComputerStatus::Ok) << e.index;
        timedOut += e.report.status == ComputerStatus::TimedOut;
    }
    EXPECT_EQ(timedOut, 6);
    // Six hangs four at a time: two rounds of the deadline, not six.
    EXPECT_GE(run.took, 2s);
    EXPECT_LT(run.took, 2s + kSlack);
    EXPECT_TRUE(run.abandoned->WaitFor(5s));
}

TEST(Pool, ALoneComputerThatHangsTimesOut) {
    // Nothing else ends to wake the caller: the deadline alone must.
    const PoolRun run = RunWith(1, {1, 200ms}, [](IWorkerPlatform& platform, std::size_t, const auto&) {
        return HangUntilStopped(platform);
    });
    ASSERT_EQ(run.ended.size(), 1u);
    EXPECT_EQ(run.ended[0].report.status, ComputerStatus::TimedOut);
    EXPECT_LT(run.took, 200ms + kSlack);
    EXPECT_TRUE(run.abandoned->WaitFor(5s));
}

TEST(Pool, NoComputers) {
    const PoolRun run = RunWith(0, {4, 1s}, [](IWorkerPlatform&, std::size_t, const auto&) { return Answered(); });
    EXPECT_TRUE(run.ended.empty());
}

}  // namespace
}  // namespace quorvel::sweep
