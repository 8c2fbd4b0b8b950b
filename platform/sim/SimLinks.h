// The real-time waits of a computer's network link, cut short by a stop
// request, for the substitute's layers that several threads may share.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string_view>

#include "platform/sim/SimWorld.h"

namespace quorvel::sim {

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
