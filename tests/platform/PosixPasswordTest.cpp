// The native build's password reading on real descriptors: standard input
// as a pipe, and as a terminal (a pseudo-terminal) whose echo must be off
// while the password is typed and back on afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/Password.h"

namespace quorvel {
namespace {

// One descriptor put in place of another for the test's span.
class Redirect {
public:
    // The original is duplicated before dup2 replaces it; in the other order it would be lost. The
    // replacement stays the caller's to close.
    Redirect(int fd, int replacement) : fd_(fd), saved_(::dup(fd)) { ::dup2(replacement, fd); }
    ~Redirect() {
        ::dup2(saved_, fd_);
        ::close(saved_);
    }
    // A copy would restore and close the same saved descriptor a second time.
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

private:
    int fd_;
    int saved_;
};

// Stops at the end of input or at any read error. On a blocking pipe the end comes only once every
// write end is closed.
std::string Drain(int fd) {
    std::string out;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

// Returns void because ASSERT_EQ needs it; a short write fails too.
void Write(int fd, std::string_view text) { ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size())); }

TEST(PosixPassword, StandardInputGivesItsFirstLineAndNothingAfterIt) {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    Write(pipe[1], "s3cret\r\nnext line\n");
    ::close(pipe[1]);
    {
        const Redirect in(STDIN_FILENO, pipe[0]);
        EXPECT_FALSE(StdinIsConsole());
        const Result<Secret> read = ReadPasswordLine();
        ASSERT_TRUE(read.ok()) << read.error().description;
        EXPECT_EQ(read.value().View(), "s3cret");
    }
    // The carriage return ends the password and is consumed, while the line feed after it stays in
    // the pipe. Reading ahead into a buffer would lose these bytes for whoever reads next.
    EXPECT_EQ(Drain(pipe[0]), "\nnext line\n") << "the rest of the input is left where it was";
    ::close(pipe[0]);
}

TEST(PosixPassword, TheConsolePromptHidesWhatIsTypedAndPutsTheEchoBack) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios mode{};
    ASSERT_EQ(::tcgetattr(terminal, &mode), 0);
    ASSERT_NE(mode.c_lflag & ECHO, 0u) << "a terminal echoes by default";
    int err[2];
    ASSERT_EQ(::pipe(err), 0);

    // Declared outside the block so that the result outlives the redirects.
    Result<Secret> read = Secret();
    {
        const Redirect in(STDIN_FILENO, terminal);
        const Redirect errors(STDERR_FILENO, err[1]);
        EXPECT_TRUE(StdinIsConsole());
        // Typed once the echo is off: the prompt on standard error says so.
        std::thread typist([&] {
            // Reads byte by byte up to the ": " that closes the prompt, leaving later output in
            // the pipe for the check below.
            std::string seen;
            char c = 0;
            while (seen.find(": ") == std::string::npos && ::read(err[0], &c, 1) == 1) seen += c;
            Write(master, "s3cret\n");
        });
        // Blocks until a line is typed, so the typist must already be running.
        read = PromptPassword("Password for CORP\\admin: ");
        typist.join();
    }
    ::close(err[1]);
    ASSERT_TRUE(read.ok()) << read.error().description;
    EXPECT_EQ(read.value().View(), "s3cret");
    // Drain can finish because the redirect is undone and err[1] is closed, leaving no write end.
    EXPECT_EQ(Drain(err[0]), "\n") << "the prompt's line is ended";

    // The terminal side is still open, so a blocking read of the master would wait forever once
    // the echoed text, if any, is used up.
    const int flags = ::fcntl(master, F_GETFL);
    ::fcntl(master, F_SETFL, flags | O_NONBLOCK);
    EXPECT_EQ(Drain(master).find("s3cret"), std::string::npos) << "the password was echoed";
    ASSERT_EQ(::tcgetattr(terminal, &mode), 0);
    EXPECT_NE(mode.c_lflag & ECHO, 0u) << "the echo is back";
    ::close(err[0]);
    ::close(terminal);
    ::close(master);
}

}  // namespace
}  // namespace quorvel
