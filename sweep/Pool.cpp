/*
 * Runs one piece of work per computer on a limited number of threads and gives the results to the
 * caller as they end. Workers take the next index, note it in inFlight_, do the work without the
 * lock and queue the result in ended_. The calling thread empties that queue through onEnd and
 * watches the deadlines; a worker that overruns is detached and replaced while computers remain.
 * Whoever removes the entry from inFlight_ reports the computer, so each gets one result.
 * Abandoned counts the detached threads that are still running.
 */
#include "sweep/Pool.h"

#include <deque>
#include <map>
#include <set>
#include <thread>
#include <utility>

namespace quorvel::sweep {

std::size_t Abandoned::Running() const {
    const std::lock_guard lock(mutex_);
    return running_;
}

// True as soon as no abandoned thread is running, false if some still are when the limit has
// passed.
bool Abandoned::WaitFor(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, limit, [this] { return running_ == 0; });
}

// Shared by the pool's caller and its threads; an abandoned thread keeps it
// alive for as long as it runs.
class PoolState {
public:
    PoolState(std::size_t count, const PoolOptions& options, std::shared_ptr<IPlatformFactory> factory, Work work)
        : count_(count), options_(options), factory_(std::move(factory)), work_(std::move(work)) {}

    void Run(const std::function<void(Ended&&)>& onEnd, const std::shared_ptr<PoolState>& self);
    std::shared_ptr<Abandoned> abandoned() const { return abandoned_; }

private:
    // What a worker is busy with. start serves the deadline and the duration, started is the
    // moment shown to people.
    struct InFlight {
        std::size_t index;
        Clock::time_point start;
        std::chrono::system_clock::time_point started;
        std::optional<WorkstationTexts> workstation;
    };

    void Worker(std::uint64_t id, std::stop_token stop);
    void Start(const std::shared_ptr<PoolState>& self);
    double Seconds(Clock::time_point start, Clock::time_point end) const {
        return std::chrono::duration<double>(end - start).count();
    }

    const std::size_t count_;
    const PoolOptions options_;
    const std::shared_ptr<IPlatformFactory> factory_;
    const Work work_;
    const std::shared_ptr<Abandoned> abandoned_ = std::make_shared<Abandoned>();

    // Guards the members below it. changed_ serves both sides: the caller waits on it for results
    // and deadlines, the workers for room in the queue.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;                       // the next computer to hand out
    std::uint64_t nextWorker_ = 0;
    std::map<std::uint64_t, InFlight> inFlight_;  // by worker
    std::set<std::uint64_t> letGo_;               // abandoned workers
    std::deque<Ended> ended_;                     // not yet handed to onEnd
    // Destroying a std::jthread requests its stop and joins it, so a thread that is not to be
    // waited for must be detached before it leaves this map.
    std::map<std::uint64_t, std::jthread> threads_;
};

void PoolState::Worker(std::uint64_t id, std::stop_token stop) {
    {
        // The inner block ends the platform's life before the count of abandoned threads goes
        // down, and with mutex_ released.
        std::unique_ptr<IWorkerPlatform> platform = factory_->ForWorker(stop);
        for (;;) {
            std::size_t index = 0;
            Clock::time_point start;
            std::chrono::system_clock::time_point started;
            {
                std::unique_lock lock(mutex_);
                // Keep the inventories waiting for the caller to a few: when
                // the caller is slower than the network, workers wait here.
                changed_.wait(lock, [&] { return ended_.size() < options_.jobs || next_ >= count_; });
                if (stop.stop_requested() || next_ >= count_) break;
                index = next_++;
                start = Clock::now();
                started = std::chrono::system_clock::now();
                inFlight_[id] = InFlight{index, start, started, std::nullopt};
                // A new deadline for the caller to watch.
                changed_.notify_all();
            }
            platform->SetDeadline(start + options_.timeout);
            const auto early = [this, id](const WorkstationTexts& texts) {
                const std::lock_guard lock(mutex_);
                // Kept here so that a report that times out can still show the workstation texts.
                // An abandoned worker finds no entry, and its texts are ignored.
                if (const auto it = inFlight_.find(id); it != inFlight_.end()) it->second.workstation = texts;
            };
            ComputerReport report;
            // An exception that left the thread would end the process. The default report put in
            // its place has the status Unreachable.
            try {
                report = work_(*platform, index, early);
            } catch (...) {
                // Out of memory or the like: that computer gets nothing.
                report = ComputerReport{};
            }
            // Taken before the lock, so that waiting for mutex_ does not count as the computer's
            // time.
            const Clock::time_point end = Clock::now();
            const std::lock_guard lock(mutex_);
            const auto it = inFlight_.find(id);
            if (it == inFlight_.end()) break;  // abandoned meanwhile: dropped
            std::optional<WorkstationTexts> workstation = std::move(it->second.workstation);
            inFlight_.erase(it);
            Ended done{index, Seconds(start, end), started, std::move(report)};
            // The caller may have been busy in onEnd when the deadline passed. With a timeout of
            // 30 seconds, work that took 31 is reported as timed out here, so the outcome does not
            // depend on how quick the caller is.
            if (end - start > options_.timeout) {
                // Over its time before anyone noticed: timed out all the same.
                done.report = report::TimedOutReport({}, std::move(workstation), {});
            }
            ended_.push_back(std::move(done));
            changed_.notify_all();
        }
    }
    const std::lock_guard lock(mutex_);
    // Holds for abandoned workers alone; the others were never counted. mutex_ is taken before the
    // mutex of Abandoned, the same order as in Run.
    if (letGo_.erase(id) != 0) {
        const std::lock_guard count(abandoned_->mutex_);
        --abandoned_->running_;
        abandoned_->ended_.notify_all();
    }
}

// Called with mutex_ held.
void PoolState::Start(const std::shared_ptr<PoolState>& self) {
    const std::uint64_t id = nextWorker_++;
    // The thread's copy of self keeps the state alive even after RunPool has returned.
    threads_.emplace(id, std::jthread([self, id](std::stop_token stop) { self->Worker(id, stop); }));
}

void PoolState::Run(const std::function<void(Ended&&)>& onEnd, const std::shared_ptr<PoolState>& self) {
    std::unique_lock lock(mutex_);
    // No more threads than computers: 8 jobs for 3 computers start 3.
    for (std::size_t i = 0; i < options_.jobs && i < count_; ++i) Start(self);
    std::size_t delivered = 0;
    while (delivered < count_) {
        if (!ended_.empty()) {
            Ended done = std::move(ended_.front());
            ended_.pop_front();
            changed_.notify_all();
            // onEnd runs without the lock, so workers go on while it writes. It is called on the
            // caller's thread, one result at a time, in the order of ending and not of the
            // indexes.
            lock.unlock();
            onEnd(std::move(done));
            ++delivered;
            lock.lock();
            continue;
        }
        const Clock::time_point now = Clock::now();
        std::optional<Clock::time_point> earliest;
        for (auto it = inFlight_.begin(); it != inFlight_.end();) {
            const Clock::time_point deadline = it->second.start + options_.timeout;
            if (deadline > now) {
                if (!earliest || deadline < *earliest) earliest = deadline;
                ++it;
                continue;
            }
            const std::uint64_t id = it->first;
            Ended late{it->second.index, Seconds(it->second.start, now), it->second.started,
                       report::TimedOutReport({}, std::move(it->second.workstation), {})};
            ended_.push_back(std::move(late));
            // From here on the late worker finds no entry and drops whatever it still brings back.
            it = inFlight_.erase(it);
            // Let the thread go: it stops waiting when it can, and nothing
            // waits for it.
            auto thread = threads_.find(id);
            thread->second.request_stop();
            thread->second.detach();
            threads_.erase(thread);
            letGo_.insert(id);
            {
                // Raised while mutex_ is held, so the worker cannot reach its own decrement first.
                const std::lock_guard count(abandoned_->mutex_);
                ++abandoned_->running_;
            }
            if (next_ < count_) Start(self);
        }
        // Results queued by the loop above are delivered before any wait; nothing else might wake
        // the caller for them.
        if (!ended_.empty()) continue;
        if (earliest) {
            changed_.wait_until(lock, *earliest);
        } else {
            // Nothing is in flight, so there is no deadline to wait for; a worker that takes a
            // computer wakes the caller.
            changed_.wait(lock);
        }
    }
    // Every computer has ended: the remaining workers find nothing more to do.
    std::map<std::uint64_t, std::jthread> threads = std::move(threads_);
    // The workers need mutex_ to see that they are done, so joining them in clear() with the lock
    // held would never end.
    lock.unlock();
    threads.clear();
}

// Returns after onEnd has run for each computer; abandoned threads may still be running then, and
// the result lets the caller wait for them. With a count of 0 no thread is started.
std::shared_ptr<const Abandoned> RunPool(std::size_t count, const PoolOptions& options,
                                         std::shared_ptr<IPlatformFactory> factory, Work work,
                                         const std::function<void(Ended&&)>& onEnd) {
    auto state = std::make_shared<PoolState>(count, options, std::move(factory), std::move(work));
    state->Run(onEnd, state);
    return state->abandoned();
}

}  // namespace quorvel::sweep
