// The native build's password reading: standard input through read(2),
// the terminal's echo turned off with termios. Windows has its own
// (platform/win32/WinPassword.cpp).
#if !defined(_WIN32)

#include <cerrno>
#include <cstdio>
#include <string>

#include <termios.h>
#include <unistd.h>

#include "platform/Errors.h"
#include "platform/Password.h"

namespace quorvel {
namespace {

// One byte at a time: nothing past the line's end is taken from the pipe.
int NextStdinByte() {
    unsigned char byte = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        if (n == 1) return byte;
        if (n == 0) return kInputEnd;
        if (errno != EINTR) return kInputFailed;
    }
}

void WriteStderr(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

Result<Secret> ReadPasswordLine() { return ReadSecretLine(NextStdinByte); }

bool StdinIsConsole() { return ::isatty(STDIN_FILENO) == 1; }

Result<Secret> PromptPassword(std::string_view prompt) {
    std::fflush(stderr);
    // The echo goes before the prompt shows, so nothing typed after it is seen.
    termios before{};
    const bool terminal = ::tcgetattr(STDIN_FILENO, &before) == 0;
    if (terminal) {
        termios quiet = before;
        // The line is still edited by the terminal (ICANON); only its echo goes.
        quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
        if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
            return WithDescription(kErrInvalidPropertyValue, "the console's echo could not be turned off");
        }
    }
    WriteStderr(prompt);
    Result<Secret> secret = ReadSecretLine(NextStdinByte);
    if (terminal) (void)::tcsetattr(STDIN_FILENO, TCSANOW, &before);
    // The Enter that ended the line was not echoed.
    WriteStderr("\n");
    return secret;
}

}  // namespace quorvel

#endif
