// What the substitute needs to be shared by several threads: a lock, and the
// real-time waits of a computer's network link, cut short by a stop request.
#pragma once

#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string_view>

#include "platform/sim/SimWorld.h"

// mingw's win32 thread model has no std::mutex and no threads either: there
// the lock has nothing to guard against.
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
#define QUORVEL_SIM_ONE_THREAD 1
#endif

namespace quorvel::sim {

#ifdef QUORVEL_SIM_ONE_THREAD
struct SimMutex {
    void lock() {}
    void unlock() {}
};
#else
using SimMutex = std::mutex;
#endif
using SimLock = std::lock_guard<SimMutex>;

// How the computer of that exact name answers; nullptr: at once.
const SimLink* FindLink(const SimNetwork* network, std::string_view computer);

// A call that crosses the network to that computer waits its latency; false
// when stop was requested before the answer came (the call then fails).
bool WaitForAnswer(const SimLink* link, const std::stop_token& stop);

// A connect that never answers: waits until stop is requested, then returns
// (the connect fails). With a token that can never be stopped nothing could
// end the wait, so it returns at once.
void WaitUntilStopped(const std::stop_token& stop);

}  // namespace quorvel::sim
