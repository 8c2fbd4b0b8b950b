// The Windows build's threads: std::jthread, std::mutex, condition variables
// and stop tokens work in a static program under Wine, as the sweep's worker
// pool needs them.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace {

TEST(Threads, WorkersShareAMutexAndAllFinish) {
    constexpr int kWorkers = 16;
    constexpr int kRounds = 2000;
    std::mutex m;
    std::int64_t total = 0;
    std::vector<std::thread::id> ids;
    {
        std::vector<std::jthread> pool;
        for (int w = 0; w < kWorkers; ++w) {
            pool.emplace_back([&] {
                for (int i = 0; i < kRounds; ++i) {
                    const std::lock_guard lock(m);
                    ++total;
                }
                const std::lock_guard lock(m);
                ids.push_back(std::this_thread::get_id());
            });
        }
    }  // jthreads join here
    EXPECT_EQ(total, std::int64_t{kWorkers} * kRounds);
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(kWorkers));
    for (const auto& id : ids) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(Threads, AStopRequestEndsAWaitLongBeforeItsTimeout) {
    std::mutex m;
    std::condition_variable_any cv;
    bool woke = false;
    const auto start = std::chrono::steady_clock::now();
    std::jthread waiter([&](std::stop_token stop) {
        std::unique_lock lock(m);
        // Nothing ever sets the predicate: only the stop request ends the wait.
        (void)cv.wait_for(lock, stop, std::chrono::seconds(30), [] { return false; });
        woke = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    waiter.request_stop();
    waiter.join();
    EXPECT_TRUE(woke);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

thread_local int tlsValue = 0;

TEST(Threads, ThreadLocalsAreEachThreadsOwn) {
    tlsValue = 1;
    int seen = -1;
    std::jthread([&] {
        seen = tlsValue;
        tlsValue = 2;
    }).join();
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(tlsValue, 1);
}

}  // namespace
