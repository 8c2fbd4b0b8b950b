// Ctrl+C and Ctrl+Break at the console as a stop request, in place of the
// process's end.
#pragma once

#include <stop_token>

namespace quorvel::win32 {

// From now on those two console events request a stop of `source` (on the
// thread the system makes for them) and end nothing.
void StopOnConsoleBreak(std::stop_source source);

}  // namespace quorvel::win32
