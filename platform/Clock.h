// The moment a line of a log is written, as people read it on this machine.
#pragma once

#include <chrono>
#include <string>

namespace quorvel {

// The local time of `when` with its offset from UTC,
// YYYY-MM-DDTHH:MM:SS+HH:MM (the offset in force at that moment).
std::string LocalTimeText(std::chrono::system_clock::time_point when);

// The same from the parts: a local wall-clock time and its offset east of UTC.
std::string LocalTimeText(std::chrono::sys_seconds localWallClock, std::chrono::minutes offset);

}  // namespace quorvel
