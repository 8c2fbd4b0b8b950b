// Forced into every GoogleTest translation unit when the mingw-w64 compiler
// uses the win32 thread model: its libstdc++ has no std::mutex or
// std::condition_variable, which GoogleTest's Notification is built on.
// GoogleTest's Windows threading is otherwise its own (CRITICAL_SECTION,
// CreateThread); only this one class needs replacing. Our tests run on one
// thread, so a flag that the waiting thread polls is enough.
#pragma once

#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

class Notification {
public:
    Notification() = default;
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { notified_.store(true, std::memory_order_release); }
    void WaitForNotification() {
        while (!notified_.load(std::memory_order_acquire)) {
        }
    }

private:
    std::atomic<bool> notified_{false};
};

}  // namespace testing::internal
