#include "tools/quorvel-report/Interrupt.h"

#ifdef _WIN32
#include "platform/win32/WinConsoleBreak.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#endif

namespace quorvel::report {
namespace {

std::stop_source& Source() {
    static std::stop_source source;
    return source;
}

#ifdef _WIN32

void Install() { win32::StopOnConsoleBreak(Source()); }

#else

int gWake[2] = {-1, -1};  // the self-pipe: the handler writes, the watcher reads

// Only what a signal handler may do: one write, errno kept.
void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!write(gWake[1], &byte, 1);
    errno = saved;
}

void Install() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    if (pipe(gWake) != 0) return;
    for (const int fd : gWake) fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(gWake[1], F_SETFL, O_NONBLOCK);  // a full pipe already says enough
    // The watcher turns the first byte into the stop request, outside the
    // handler; it stays blocked in read until then, or until the process ends.
    std::thread([] {
        char byte = 0;
        for (;;) {
            const ssize_t got = read(gWake[0], &byte, 1);
            if (got == 1) break;
            if (got < 0 && errno == EINTR) continue;
            return;
        }
        Source().request_stop();
    }).detach();
    struct sigaction stop {};
    stop.sa_handler = OnSignal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = SA_RESTART;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
}

#endif

}  // namespace

std::stop_token InterruptToken() {
    static const bool installed = (Install(), true);
    (void)installed;
    return Source().get_token();
}

}  // namespace quorvel::report
