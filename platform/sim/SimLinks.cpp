/*
 * Turns a link's latency into a real sleep on the steady clock that a stop request can cut short.
 * WaitForAnswer sleeps once and reports whether the end was reached; WaitUntilStopped repeats
 * hour-long sleeps until one is cut short.
 */
#include "platform/sim/SimLinks.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace quorvel::sim {
namespace {

using Clock = std::chrono::steady_clock;

// Sleeps until `until` or until stop is requested; true when it slept to the end.
bool SleepUntil(Clock::time_point until, const std::stop_token& stop) {
    if (!stop.stop_possible()) {
        std::this_thread::sleep_until(until);
        return true;
    }
    std::mutex m;
    std::condition_variable_any woken;
    std::unique_lock lock(m);
    // Nothing notifies the condition and its predicate stays false, so a spurious wakeup goes back
    // to waiting and only the deadline or a stop request ends it.
    woken.wait_until(lock, stop, until, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace

const SimLink* FindLink(const SimNetwork* network, std::string_view computer) {
    if (network == nullptr) return nullptr;
    const auto it = network->computers.find(std::string(computer));
    return it == network->computers.end() ? nullptr : &it->second;
}

bool WaitForAnswer(const SimLink* link, const std::stop_token& stop) {
    if (link == nullptr || link->latencyMs == 0) return true;
    return SleepUntil(Clock::now() + std::chrono::milliseconds(link->latencyMs), stop);
}

void WaitUntilStopped(const std::stop_token& stop) {
    if (!stop.stop_possible()) return;
    while (SleepUntil(Clock::now() + std::chrono::hours(1), stop)) {
    }
}

}  // namespace quorvel::sim
