// The pool: every computer ends once, in the order they end, at most jobs at
// a time; a computer past its deadline is timed out and abandoned without
// holding up the others, and what it brings back later is dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "sweep/Pool.h"
#include "sweep/Steps.h"

namespace quorvel::sweep {
namespace {

using namespace std::chrono_literals;

// What a busy machine may add to any wait: a deadline is noticed and a thread
// woken up this much later at most.
constexpr auto kSlack = 2s;

// Waits until done() holds, checking every millisecond, for up to 10 s.
template <class Done>
bool WaitUntil(Done done) {
    // The steady clock, so that a change of the system time cannot shorten or stretch the wait.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        // The condition is tested before the time, so one that already holds succeeds at once.
        // Giving up after 10 s keeps a broken pool from hanging the whole test program.
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A platform that only carries its worker's stop token: the work below
// behaves as the test says.
class TokenPlatform final : public IWorkerPlatform {
public:
    // gone may be null; when it is set, the counter must outlive this platform, because the
    // destructor writes to it.
    explicit TokenPlatform(std::stop_token stop, std::atomic<int>* gone = nullptr) : stop_(stop), gone_(gone) {}
    ~TokenPlatform() override {
        if (gone_) ++*gone_;
    }
    // The work in these tests uses neither interface. Should something call one, the program ends
    // here instead of carrying on with a made-up answer.
    INetApi& Net() override { std::abort(); }
    IWmiScripting& Wmi() override { std::abort(); }
    // Kept so that the work can compare the deadline it was given with the clock.
    void SetDeadline(Clock::time_point deadline) override { deadline_ = deadline; }
    void SetAccount(const Account*) override {}
    std::stop_token stop_;
    Clock::time_point deadline_{};
    std::atomic<int>* gone_;
};

// The worker's own platform; the work is handed the pool's wrapping of it.
thread_local TokenPlatform* tPlatform = nullptr;

// Counts the platforms made and destroyed, which tells the tests how many workers there were and
// whether they have finished. Both counters are atomic because workers on different threads change
// them.
class TokenFactory final : public IPlatformFactory {
public:
    // Remembers the platform in a thread-local pointer that owns nothing. This works when the pool
    // asks for the platform on the thread that later runs the work, and the pointer is good for as
    // long as that platform lives.
    std::unique_ptr<IWorkerPlatform> ForWorker(std::stop_token stop) override {
        ++made;
        // The platform keeps a pointer to gone, so the factory has to outlive the platforms it
        // makes.
        auto platform = std::make_unique<TokenPlatform>(stop, &gone);
        tPlatform = platform.get();
        return platform;
    }
    std::atomic<int> made{0};
    std::atomic<int> gone{0};  // platforms destroyed: their threads are about to end
};

// The argument is the pool's wrapper and has no token to offer, so it is ignored and the thread's
// own platform is returned. Call this on a worker thread; elsewhere the pointer is null.
TokenPlatform& Token(IWorkerPlatform&) { return *tPlatform; }

// The smallest successful report. The pool is expected to pass the status on, so it is set here
// and not worked out from the rest.
ComputerReport Answered() {
    ComputerReport report;
    report.wmi.connected = true;
    report.status = ComputerStatus::Ok;
    return report;
}

// What one run leaves behind: the results in the order they were handed over, the time taken, and
// the handle to threads that were given up.
struct PoolRun {
    std::vector<Ended> ended;
    std::chrono::duration<double> took{};
    // Lets a test wait for abandoned threads. A test whose work refers to its local variables must
    // do so before those variables go out of scope.
    std::shared_ptr<const Abandoned> abandoned;
};

// Runs the pool and gathers what it hands over. Without a factory it makes one of its own; a test
// passes one in when it wants to read the counters.
PoolRun RunWith(std::size_t count, PoolOptions options, Work work, std::shared_ptr<TokenFactory> factory = nullptr,
                const PoolControl& control = {}) {
    if (!factory) factory = std::make_shared<TokenFactory>();
    PoolRun run;
    const auto start = Clock::now();
    // The callback appends without a lock and refers to a local variable. It therefore relies on
    // results being handed over one at a time and on none arriving after RunPool has returned.
    run.abandoned = RunPool(
        count, options, factory, std::move(work), [&run](Ended&& e) { run.ended.push_back(std::move(e)); }, control);
    run.took = Clock::now() - start;
    return run;
}

TEST(Pool, EveryComputerEndsOnceAtMostJobsAtATime) {
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    const PoolRun run = RunWith(40, {4, 10s}, [&](IWorkerPlatform&, std::size_t index, const auto&) {
        const int now = ++running;
        int seen = most.load();
        // Raises the maximum without a lock. A failed exchange loads the current value into seen,
        // so the loop ends once that is no smaller. With now at 3 and seen at 2, if another thread
        // stores 4 first, seen becomes 4 and nothing is written.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // The first four stay until four run at once, however late their
        // threads start.
        if (index < 4) WaitUntil([&] { return most.load() >= 4; });
        // Every third computer takes ten times as long, so the ends do not simply follow the order
        // of the starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(index % 3 == 0 ? 20 : 2));
        // Counted down before returning. Afterwards the worker may already take the next computer,
        // and one worker would be counted twice.
        --running;
        return Answered();
    });
    ASSERT_EQ(run.ended.size(), 40u);
    std::set<std::size_t> seen;
    for (const Ended& e : run.ended) {
        // insert() reports false for an index that is already there, which would mean a computer
        // was handed over twice. Together with the size of 40 this shows 40 different computers.
        EXPECT_TRUE(seen.insert(e.index).second) << e.index;
        EXPECT_EQ(e.report.status, ComputerStatus::Ok);
    }
    // Equality checks both directions: the limit was never passed, and it was in fact reached.
    EXPECT_EQ(most.load(), 4);
    EXPECT_EQ(run.abandoned->Running(), 0u);
}

TEST(Pool, HandedOverInTheOrderTheyEnd) {
    // Computer 2 is quickest; 1 ends 150 ms after it, 0 150 ms after 1,
    // whenever their threads start.
    std::atomic<bool> returned[3] = {false, false, false};
    // Three jobs for three computers, so all can be in progress together. With fewer, a waiting
    // computer could keep the one it waits for from starting.
    const PoolRun run = RunWith(3, {3, 10s}, [&](IWorkerPlatform&, std::size_t index, const auto&) {
        if (index < 2) {
            // A chain: computer 1 waits for 2, and computer 0 waits for 1.
            WaitUntil([&] { return returned[index + 1].load(); });
            std::this_thread::sleep_for(150ms);
        }
        // Set just before returning and not after the hand-over. The 150 ms that the next computer
        // then sleeps gives this one time to be handed over first.
        returned[index] = true;
        return Answered();
    });
    ASSERT_EQ(run.ended.size(), 3u);
    EXPECT_EQ(run.ended[0].index, 2u);
    EXPECT_EQ(run.ended[1].index, 1u);
    EXPECT_EQ(run.ended[2].index, 0u);
    // Its own time: at least the two waits, at most the whole run.
    EXPECT_GE(run.ended[2].seconds, 0.3);
    EXPECT_LE(run.ended[2].seconds, std::chrono::duration<double>(run.took).count());
}

TEST(Pool, StatusFollowsTheOutcome) {
    // One job makes the computers end in index order, so the checks below can use positions.
    const PoolRun run = RunWith(3, {1, 10s}, [](IWorkerPlatform&, std::size_t index, const auto&) {
        ComputerReport report;
        // Computer 2 is not connected, computer 1 is connected but has one failed class, and
        // computer 0 has neither problem. StatusOf turns these into Unreachable, Partial and Ok.
        report.wmi.connected = index != 2;
        if (index == 1) report.wmi.failures = {{"Win32_Share", std::nullopt}};
        report.status = report::StatusOf(report.wmi);
        return report;
    });
    ASSERT_EQ(run.ended.size(), 3u);
    EXPECT_EQ(run.ended[0].report.status, ComputerStatus::Ok);
    EXPECT_EQ(run.ended[1].report.status, ComputerStatus::Partial);
    EXPECT_EQ(run.ended[2].report.status, ComputerStatus::Unreachable);
}

TEST(Pool, DeadlineIsGivenToThePlatform) {
    std::vector<Clock::duration> left;
    std::mutex m;
    (void)RunWith(2, {1, 7s}, [&](IWorkerPlatform& platform, std::size_t, const auto&) {
        // The work runs on the pool's threads, so the vector it shares is guarded.
        const std::lock_guard lock(m);
        // Measured inside the work, when a little of the 7 s has already gone by. That is why the
        // upper bound below is 7 s itself and the slack is allowed on the lower side.
        left.push_back(Token(platform).deadline_ - Clock::now());
        return Answered();
    });
    ASSERT_EQ(left.size(), 2u);
    for (const auto d : left) {
        EXPECT_GT(d, 7s - kSlack);
        EXPECT_LE(d, 7s);
    }
}

// Waits until its worker is asked to stop: a computer that never answers.
ComputerReport HangUntilStopped(IWorkerPlatform& platform) {
    while (!Token(platform).stop_.stop_requested()) std::this_thread::sleep_for(1ms);
    return Answered();  // what it would bring back: dropped
}

TEST(Pool, HangingComputerTimesOutWithoutDelayingTheOthers) {
    // Made here and passed in, so that the number of workers can be read after the run.
    auto factory = std::make_shared<TokenFactory>();
    // One job: computer 1 hangs; the others come after it on a fresh worker.
    const PoolRun run = RunWith(
        4, {1, 300ms},
        [](IWorkerPlatform& platform, std::size_t index, const auto& workstation) {
            if (index == 1) {
                // Reported before the hang. The timed-out report must still carry it, although the
                // work's own report never arrives in time.
                workstation(WorkstationTexts{"NT Platform", "Old box"});
                return HangUntilStopped(platform);
            }
            return Answered();
        },
        factory);
    ASSERT_EQ(run.ended.size(), 4u);
    // With one job the second to end is computer 1, so its timeout is handed over before computers
    // 2 and 3.
    EXPECT_EQ(run.ended[1].index, 1u);
    EXPECT_EQ(run.ended[1].report.status, ComputerStatus::TimedOut);
    // Timed out at its deadline, not before, and not long after.
    EXPECT_GE(run.ended[1].seconds, 0.3);
    // The slack covers a late wake-up; the deadline itself is 300 ms.
    EXPECT_LT(run.ended[1].seconds, std::chrono::duration<double>(300ms + kSlack).count());
    ASSERT_TRUE(run.ended[1].report.workstation);
    EXPECT_EQ(run.ended[1].report.workstation->comment, "Old box");
    EXPECT_EQ(run.ended[1].report.table.UBound(), 27);  // the empty rows of a connection not made
    for (const std::size_t i : {0u, 2u, 3u}) EXPECT_EQ(run.ended[i].report.status, ComputerStatus::Ok);
    EXPECT_LT(run.took, 300ms + kSlack);
    EXPECT_EQ(factory->made.load(), 2);  // the abandoned worker's place taken once
    // The hung work watches its stop token, so the abandoned thread can finish soon after it is
    // asked to stop.
    EXPECT_TRUE(run.abandoned->WaitFor(5s));
}

TEST(Pool, EndOfRunDoesNotWaitForAnAbandonedThread) {
    // The hung computer ignores its stop request until the test lets it go.
    std::mutex m;
    // Together with m and release this holds computer 0 back. The work refers to all three by
    // reference, so the thread must be finished before the test returns.
    std::condition_variable cv;
    bool release = false;
    std::atomic<bool> returned{false};
    const PoolRun run = RunWith(3, {3, 200ms}, [&](IWorkerPlatform&, std::size_t index, const auto&) {
        if (index == 0) {
            std::unique_lock lock(m);
            // The predicate covers both a spurious wake-up and a release that happens before the
            // wait begins.
            cv.wait(lock, [&] { return release; });
            returned = true;
        }
        return Answered();
    });
    EXPECT_LT(run.took, 200ms + kSlack);
    ASSERT_EQ(run.ended.size(), 3u);
    // The other two answer at once, so the computer that hangs is the last to be handed over.
    EXPECT_EQ(run.ended.back().index, 0u);
    EXPECT_EQ(run.ended.back().report.status, ComputerStatus::TimedOut);
    // The run is over, yet the thread is still blocked and must still be counted.
    EXPECT_EQ(run.abandoned->Running(), 1u);
    {
        // Changed under the mutex, so that the worker cannot check the flag, miss the notification
        // and then sleep on.
        const std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    // Needed for the checks that follow and for the captured variables, which the thread uses
    // until it ends.
    EXPECT_TRUE(run.abandoned->WaitFor(5s));
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(run.ended.size(), 3u);  // its late answer was dropped
}

TEST(Pool, ManyHangingComputersEachGetTheirDeadline) {
    const PoolRun run = RunWith(12, {4, 1s}, [](IWorkerPlatform& platform, std::size_t index, const auto&) {
        // The even indexes hang: 0, 2, 4, 6, 8 and 10, six of the twelve.
        return index % 2 == 0 ? HangUntilStopped(platform) : Answered();
    });
    ASSERT_EQ(run.ended.size(), 12u);
    int timedOut = 0;
    for (const Ended& e : run.ended) {
        EXPECT_EQ(e.report.status, e.index % 2 == 0 ? ComputerStatus::TimedOut : ComputerStatus::Ok) << e.index;
        // The comparison adds 1 when it is true and 0 when it is not.
        timedOut += e.report.status == ComputerStatus::TimedOut;
    }
    EXPECT_EQ(timedOut, 6);
    // Six hangs four at a time: two rounds of the deadline, not six.
    EXPECT_GE(run.took, 2s);
    EXPECT_LT(run.took, 2s + kSlack);
    EXPECT_TRUE(run.abandoned->WaitFor(5s));
}

TEST(Pool, ALoneComputerThatHangsTimesOut) {
    // Nothing else ends to wake the caller: the deadline alone must.
    const PoolRun run = RunWith(1, {1, 200ms}, [](IWorkerPlatform& platform, std::size_t, const auto&) {
        return HangUntilStopped(platform);
    });
    ASSERT_EQ(run.ended.size(), 1u);
    EXPECT_EQ(run.ended[0].report.status, ComputerStatus::TimedOut);
    // Well under the 10 s a stuck wait in these tests may take, so a caller that was never woken
    // would show up here.
    EXPECT_LT(run.took, 200ms + kSlack);
    EXPECT_TRUE(run.abandoned->WaitFor(5s));
}

TEST(Pool, ManyQuickComputersEachEndOnce) {
    // Every hand-over races with the worker taking it up.
    for (const std::size_t jobs : {1u, 8u, 64u}) {
        SCOPED_TRACE(jobs);
        const PoolRun run = RunWith(3000, {jobs, 10s}, [](IWorkerPlatform&, std::size_t, const auto&) { return Answered(); });
        ASSERT_EQ(run.ended.size(), 3000u);
        // One flag for each computer. The index is used unchecked, so it has to lie below 3000, as
        // the pool's numbering from 0 gives.
        std::vector<bool> seen(3000);
        for (const Ended& e : run.ended) {
            EXPECT_FALSE(seen[e.index]) << e.index;
            seen[e.index] = true;
        }
    }
}

TEST(Pool, NoJobsIsOneWorker) {
    auto factory = std::make_shared<TokenFactory>();
    // Zero jobs with three computers: taken literally, nothing would ever run.
    const PoolRun run = RunWith(3, {0, 10s}, [](IWorkerPlatform&, std::size_t, const auto&) { return Answered(); }, factory);
    EXPECT_EQ(run.ended.size(), 3u);
    // One platform was made, so a single worker served all three computers.
    EXPECT_EQ(factory->made.load(), 1);
}

TEST(Pool, AnOnEndThatThrowsLeavesEveryThreadToEndOnItsOwn) {
    // Computer 0 ends at once and its onEnd throws while the others are
    // still busy; they end later on threads that must not take the pool
    // down with them.
    auto factory = std::make_shared<TokenFactory>();
    // Computers other than 0 and 1 wait for this flag, so they are still busy when the exception
    // leaves the callback.
    std::atomic<bool> thrown{false};
    // RunPool is called directly, because the callback in RunWith just collects results and has no
    // way to throw on request.
    EXPECT_THROW(RunPool(
                     8, {4, 10s}, factory,
                     [&](IWorkerPlatform& platform, std::size_t index, const auto&) {
                         // Computer 1 ends only when it is asked to stop, so the final check also
                         // requires the pool to make that request while the exception is on its
                         // way out.
                         if (index == 1) return HangUntilStopped(platform);
                         if (index != 0) WaitUntil([&] { return thrown.load(); });
                         return Answered();
                     },
                     [&](Ended&&) {
                         // Set before throwing, or the waiting computers would sit out their full
                         // 10 s.
                         thrown = true;
                         throw std::runtime_error("out of memory");
                     }),
                 std::runtime_error);
    // The threads still refer to thrown, so the test may not return before them. As many platforms
    // destroyed as made means that the workers have finished their computers.
    EXPECT_TRUE(WaitUntil([&] { return factory->gone.load() == factory->made.load(); }));
}

// Threads that cannot be started must cost speed, not results: all 20 computers still end, and the
// user is told once.
TEST(Pool, AThreadThatCannotBeMadeLeavesTheRestToTheOthers) {
    struct Case {
        const char* what;
        std::size_t jobs;
        // A half-open range. In the first case calls 0 and 1 succeed and all later ones fail,
        // leaving two of four workers. In the second just call 1 fails, which is the first attempt
        // to replace the abandoned worker, and a later attempt succeeds.
        int failFrom, failTo;  // the calls to make a thread that fail, counted from 0
        bool firstHangs;
        const char* notice;
    };
    const Case cases[] = {
        {"half the threads", 4, 2, 1000, false, "only 2 of 4 workers could be started"},
        // The one worker is abandoned and its place cannot be taken at once.
        {"the replacement", 1, 1, 2, true, "only 0 of 1 workers could be started"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<int> calls{0};
        std::atomic<int> running{0};
        std::atomic<int> most{0};
        std::vector<std::string> notices;
        PoolControl control;
        control.notice = [&notices](const std::string& line) { notices.push_back(line); };
        // Takes the place of the pool's way of making threads, so a failure can be placed at a
        // chosen call.
        control.startThread = [&](std::function<void(std::stop_token)> body) {
            const int call = calls++;
            // std::jthread reports a thread it cannot start with this exception type, so the pool
            // sees what the real failure would give.
            if (call >= c.failFrom && call < c.failTo) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            return std::jthread(std::move(body));
        };
        const PoolRun run = RunWith(
            20, {c.jobs, 500ms},
            [&](IWorkerPlatform& platform, std::size_t index, const auto&) {
                // Returns before the counting, so the hung computer is not part of the maximum.
                if (index == 0 && c.firstHangs) return HangUntilStopped(platform);
                const int now = ++running;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                // Keeps each computer busy long enough for workers to overlap, so that too many of
                // them would show in the maximum.
                std::this_thread::sleep_for(2ms);
                --running;
                return Answered();
            },
            nullptr, control);
        ASSERT_EQ(run.ended.size(), 20u);
        // An upper bound for both cases: two workers in the first, one at a time in the second.
        EXPECT_LE(most.load(), 2);
        // Compares the whole list, so a repeated notice fails just as a wrong one does.
        EXPECT_EQ(notices, std::vector<std::string>{c.notice});
        EXPECT_TRUE(run.abandoned->WaitFor(5s));
    }
}

TEST(Pool, NoThreadAtAllIsTheCallersFailure) {
    PoolControl control;
    // The return type is written out because the body only throws, and without it the lambda would
    // be taken to return void.
    control.startThread = [](std::function<void(std::stop_token)>) -> std::jthread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    // With no worker at all nobody could take the computers, so the exception has to reach the
    // caller.
    EXPECT_THROW(RunWith(3, {2, 1s}, [](IWorkerPlatform&, std::size_t, const auto&) { return Answered(); }, nullptr, control),
                 std::system_error);
}

// The computers hang and their deadline is 60 s away, so a quick return can only come from the
// stop.
TEST(Pool, StopAbandonsTheComputersInProgressAndStartsNoOther) {
    std::stop_source source;
    PoolControl control;
    control.stop = source.get_token();
    std::atomic<int> started{0};
    std::thread stopper([&] {
        // Waits until both workers are inside a computer, so the stop falls on work in progress
        // and not on a pool that is still starting.
        WaitUntil([&] { return started.load() == 2; });
        source.request_stop();
    });
    const PoolRun run = RunWith(
        10, {2, 60s},
        [&](IWorkerPlatform& platform, std::size_t, const auto&) {
            ++started;
            return HangUntilStopped(platform);
        },
        nullptr, control);
    // The thread refers to local variables and must be joined before it is destroyed, or the
    // program would be terminated.
    stopper.join();
    EXPECT_TRUE(run.ended.empty());  // neither ended: neither is handed over
    EXPECT_LT(run.took, kSlack);
    // Both places were taken by hanging computers, and the other eight were not begun after the
    // stop.
    EXPECT_EQ(started.load(), 2);
    EXPECT_TRUE(run.abandoned->WaitFor(5s));
}

TEST(Pool, StopWithinOnEndHandsOverNothingMore) {
    std::stop_source source;
    PoolControl control;
    control.stop = source.get_token();
    std::size_t handed = 0;
    (void)RunPool(
        50, {4, 10s}, std::make_shared<TokenFactory>(),
        [](IWorkerPlatform&, std::size_t, const auto&) { return Answered(); },
        [&](Ended&&) {
            ++handed;
            // Called from inside the callback, when other workers may already hold finished
            // results. Those must be dropped too, hence the count of exactly 1.
            source.request_stop();
        },
        control);
    EXPECT_EQ(handed, 1u);
    // A stop request cannot be taken back, so a new source is needed.
    source = std::stop_source();  // stopped before it starts: nothing runs
    // The old token still belongs to the old source, so the control needs the new one as well.
    control.stop = source.get_token();
    source.request_stop();
    const PoolRun none = RunWith(5, {4, 10s}, [](IWorkerPlatform&, std::size_t, const auto&) { return Answered(); },
                                 nullptr, control);
    EXPECT_TRUE(none.ended.empty());
}

// A computer whose every call answers at once, but for the one call that
// waits until its worker is let go.
class HangAt final : public IWorkerPlatform, INetApi, IWmiScripting, IWmiServices {
public:
    // call is compared as a whole with the names passed to Wait, such as "Next Win32_Service".
    HangAt(std::string call, std::stop_token stop) : call_(std::move(call)), stop_(stop) {}
    // The object is its own network and WMI interface. Those bases are private, so outside code
    // reaches them through these two functions.
    INetApi& Net() override { return *this; }
    IWmiScripting& Wmi() override { return *this; }
    void SetDeadline(Clock::time_point) override {}
    void SetAccount(const Account*) override {}

    int GetComputerNameA(char*, std::uint32_t*) override { return 0; }
    std::string AnsiToUtf8(std::string_view ansi) override { return std::string(ansi); }
    std::uint32_t NetWkstaGetInfo(const char16_t*, std::uint32_t, std::uint8_t** bufptr) override {
        // Waits first and answers afterwards, so the step has begun but not returned when the
        // deadline passes.
        Wait("NetWkstaGetInfo");
        *bufptr = nullptr;
        return 53;
    }
    std::uint32_t NetServerEnum(const NetServerEnumArgs&) override { return 53; }
    std::uint32_t NetGetDCName(const char16_t*, const char16_t*, std::uint8_t**) override { return 53; }
    std::uint32_t NetApiBufferFree(void*) override { return 0; }
    int lstrlenW(const char16_t*) override { return 0; }
    // The parentheses keep the name from being expanded where the Windows headers define it as a
    // function-like macro.
    void (RtlMoveMemory)(void*, const void*, std::size_t) override {}

    std::optional<WmiFailure> LastFailure() const override { return std::nullopt; }
    std::unique_ptr<IWmiServices> ConnectByMoniker(std::string_view) override {
        Wait("ConnectByMoniker");
        // The caller owns what it receives, while this object belongs to its worker. So a small
        // forwarding object is handed out instead of this one.
        return std::make_unique<Services>(*this);
    }
    std::unique_ptr<IWmiObjectSet> InstancesOf(std::string_view className, long) override {
        // The class name is part of the call, so one class can hang while the others answer.
        Wait("InstancesOf " + std::string(className));
        return std::make_unique<Objects>(*this, std::string(className));
    }

private:
    struct Services final : IWmiServices {
        explicit Services(HangAt& at) : at_(at) {}
        std::unique_ptr<IWmiObjectSet> InstancesOf(std::string_view c, long f) override { return at_.InstancesOf(c, f); }
        std::optional<WmiFailure> LastFailure() const override { return std::nullopt; }
        // A reference without ownership: the platform must outlive the services and object sets
        // made from it.
        HangAt& at_;
    };
    struct Objects final : IWmiObjectSet {
        Objects(HangAt& at, std::string className) : at_(at), className_(std::move(className)) {}
        std::unique_ptr<IWmiObject> Next() override {
            // Has its own name, apart from InstancesOf, so a case can let the query answer and
            // hang while its instances are read.
            at_.Wait("Next " + className_);
            // No instance, so the loop over the set ends at its first call.
            return nullptr;
        }
        std::optional<WmiFailure> Failure() const override { return std::nullopt; }
        HangAt& at_;
        std::string className_;
    };
    void Wait(const std::string& call) const {
        // Every call but the chosen one passes straight through. The comparison is exact, so a
        // misspelt name would hang nothing and the computer would end normally.
        if (call != call_) return;
        while (!stop_.stop_requested()) std::this_thread::sleep_for(1ms);
    }
    const std::string call_;
    std::stop_token stop_;
};

// Gives every worker a platform that hangs at the same call, each with its own stop token.
class HangAtFactory final : public IPlatformFactory {
public:
    explicit HangAtFactory(std::string call) : call_(std::move(call)) {}
    std::unique_ptr<IWorkerPlatform> ForWorker(std::stop_token stop) override {
        return std::make_unique<HangAt>(call_, stop);
    }

private:
    const std::string call_;
};

TEST(Pool, ATimedOutComputerSaysWhatItWasWaitingFor) {
    const struct {
        // The call that hangs, in the form HangAt uses, next to the name the report should give
        // for that step.
        const char* call;
        const char* waitingFor;
    } cases[] = {
        {"NetWkstaGetInfo", "workstation"},
        {"ConnectByMoniker", "connect"},
        {"InstancesOf Win32_OperatingSystem", "Win32_OperatingSystem"},
        {"InstancesOf Win32_Share", "Win32_Share"},
        // Its query answered; the enumeration of its instances does not.
        {"Next Win32_Service", "Win32_Service"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        std::vector<Ended> ended;
        // One computer and one job, so the single result is the timeout under test. Every run
        // lasts its full 300 ms.
        const auto abandoned = RunPool(
            1, {1, 300ms}, std::make_shared<HangAtFactory>(c.call),
            [](IWorkerPlatform& platform, std::size_t, const auto&) {
                // The collector's order of calls.
                std::uint8_t* buffer = nullptr;
                (void)platform.Net().NetWkstaGetInfo(u"PC1", 102, &buffer);
                // The calls go through the platform the pool hands to the work. The work never
                // says which step it is at, so waitingFor has to come from watching these calls.
                std::unique_ptr<IWmiServices> services = platform.Wmi().ConnectByMoniker("winMgmts:\\\\PC1");
                for (const char* name : {"Win32_OperatingSystem", "Win32_Share", "Win32_Service"}) {
                    const std::unique_ptr<IWmiObjectSet> objects = services->InstancesOf(name, kWbemFlagReturnImmediately);
                    while (objects->Next()) {
                    }
                }
                return Answered();
            },
            [&ended](Ended&& e) { ended.push_back(std::move(e)); });
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0].report.status, ComputerStatus::TimedOut);
        // A class is named the same way whether its query or the reading of its instances hangs.
        EXPECT_EQ(ended[0].report.waitingFor, c.waitingFor);
        EXPECT_TRUE(abandoned->WaitFor(5s));
    }
}

TEST(Pool, NoComputers) {
    // Must return by itself, without waiting for an end that will never come and without calling
    // back.
    const PoolRun run = RunWith(0, {4, 1s}, [](IWorkerPlatform&, std::size_t, const auto&) { return Answered(); });
    EXPECT_TRUE(run.ended.empty());
}

}  // namespace
}  // namespace quorvel::sweep
