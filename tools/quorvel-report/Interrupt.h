// Ctrl+C and Ctrl+Break on Windows, SIGINT and SIGTERM natively, as a stop
// request the sweep can wait on. Natively a closed standard error (SIGPIPE)
// no longer ends the run: a write to it simply fails.
#pragma once

#include <stop_token>

namespace quorvel::report {

// Installs the handlers the first time; the token is stopped once the user
// or the system asks the program to stop.
std::stop_token InterruptToken();

}  // namespace quorvel::report
