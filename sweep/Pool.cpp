#include "sweep/Pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <system_error>
#include <utility>

#include "sweep/Steps.h"

namespace quorvel::sweep {

std::size_t Abandoned::Running() const {
    const std::lock_guard lock(mutex_);
    return running_;
}

bool Abandoned::WaitFor(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, limit, [this] { return running_ == 0; });
}

void Abandoned::Add() {
    const std::lock_guard lock(mutex_);
    ++running_;
}

void Abandoned::Remove() {
    {
        const std::lock_guard lock(mutex_);
        --running_;
    }
    ended_.notify_all();
}

namespace {

// After a thread could not be made, the next try comes no sooner than this.
constexpr auto kRetryThread = std::chrono::milliseconds(100);

double Seconds(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
}

// A computer that took too long: only what it read in time, and what it was
// waiting on.
struct Job {
    std::size_t index = 0;
    Clock::time_point start;
    std::chrono::system_clock::time_point started = std::chrono::system_clock::now();
};

Ended TimedOut(const Job& job, double seconds, std::optional<WorkstationTexts> workstation, std::string waitingFor) {
    return Ended{job.index, seconds, job.started,
                 report::TimedOutReport({}, std::move(workstation), std::move(waitingFor))};
}

// What one worker and the caller share; the worker alone waits on `wake`.
struct Seat {
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<Job> job;  // handed over, not yet taken up
    bool closed = false;     // nothing more to do: end
    bool abandoned = false;  // let go: end, and what comes back is dropped
    std::optional<WorkstationTexts> workstation;  // of the current computer, once read
    StepSlot step;
};

// Where the workers leave what they bring back; the caller alone waits on it.
struct Inbox {
    std::mutex mutex;
    std::condition_variable_any arrived;
    std::deque<std::pair<std::uint64_t, Ended>> ended;  // by worker
};

// What a worker's thread holds: what it uses, and nothing of the pool.
struct Hold {
    std::uint64_t id = 0;
    std::shared_ptr<Seat> seat;
    std::shared_ptr<Inbox> inbox;
    std::shared_ptr<IPlatformFactory> factory;
    std::shared_ptr<const Work> work;
    std::shared_ptr<Abandoned> abandoned;
    std::chrono::milliseconds timeout{};
};

void Serve(const Hold& hold, const std::stop_token& stop) {
    Seat& seat = *hold.seat;
    std::unique_ptr<IWorkerPlatform> platform;
    try {
        platform = hold.factory->ForWorker(stop);
    } catch (...) {
        // No platform: each of its computers gets nothing, as when the work fails.
    }
    const std::unique_ptr<IWorkerPlatform> watched = platform ? WatchSteps(*platform, seat.step) : nullptr;
    const auto early = [&seat](const WorkstationTexts& texts) {
        const std::lock_guard lock(seat.mutex);
        seat.workstation = texts;
    };
    for (;;) {
        Job job;
        {
            std::unique_lock lock(seat.mutex);
            seat.wake.wait(lock, [&] { return seat.job || seat.closed || seat.abandoned; });
            if (seat.abandoned || !seat.job) return;
            job = *seat.job;
            seat.job.reset();
        }
        ComputerReport report;
        if (watched) {
            watched->SetDeadline(job.start + hold.timeout);
            try {
                report = (*hold.work)(*watched, job.index, early);
            } catch (...) {
                // Out of memory or the like: that computer gets nothing.
                report = ComputerReport{};
            }
        }
        const Clock::time_point end = Clock::now();
        Ended done{job.index, Seconds(job.start, end), job.started, std::move(report)};
        if (end - job.start > hold.timeout) {
            // Over its time before anyone noticed: timed out all the same.
            const std::lock_guard lock(seat.mutex);
            done = TimedOut(job, done.seconds, std::move(seat.workstation), seat.step.Get());
        }
        {
            const std::lock_guard lock(hold.inbox->mutex);
            hold.inbox->ended.emplace_back(hold.id, std::move(done));
        }
        hold.inbox->arrived.notify_one();
    }
}

// The caller's side. Its workers' joinable threads are its own: every way
// out of Run lets the busy ones go and joins the rest (the destructor).
class Pool {
public:
    Pool(std::size_t count, const PoolOptions& options, const PoolControl& control,
         std::shared_ptr<IPlatformFactory> factory, Work work)
        : count_(count),
          options_(options),
          control_(control),
          target_(std::min(std::max<std::size_t>(options.jobs, 1), count)),
          factory_(std::move(factory)),
          work_(std::make_shared<const Work>(std::move(work))) {}
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool();

    void Run(const std::function<void(Ended&&)>& onEnd);
    std::shared_ptr<const Abandoned> abandoned() const { return abandoned_; }

private:
    struct Worker {
        std::shared_ptr<Seat> seat;
        std::jthread thread;
        std::optional<Job> busy;
    };
    using Workers = std::map<std::uint64_t, Worker>;

    bool Start(Clock::time_point now);
    void HandOver(Worker& worker, Clock::time_point now);
    void Collect();
    void Expire(Clock::time_point now);
    std::optional<Clock::time_point> WakeAt() const;
    void Feed(Clock::time_point now);
    void LetGo(Workers::iterator it);

    const std::size_t count_;
    const PoolOptions options_;
    const PoolControl control_;
    const std::size_t target_;  // workers wanted
    const std::shared_ptr<IPlatformFactory> factory_;
    const std::shared_ptr<const Work> work_;
    const std::shared_ptr<Abandoned> abandoned_ = std::make_shared<Abandoned>();
    const std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();

    Workers workers_;
    std::uint64_t nextWorker_ = 0;
    std::size_t next_ = 0;     // the next computer to hand out
    std::deque<Ended> ready_;  // ended, not yet handed to onEnd
    std::optional<Clock::time_point> retryAt_;  // a thread could not be made
    bool told_ = false;
};

Pool::~Pool() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->second.busy) {
            LetGo(it++);
            continue;
        }
        {
            const std::lock_guard lock(it->second.seat->mutex);
            it->second.seat->closed = true;
        }
        it->second.seat->wake.notify_one();
        ++it;
    }
    workers_.clear();  // joins the idle ones, which end at once
}

// The abandoned worker's thread runs on by itself; stop is requested so that
// its waits end as soon as they can.
void Pool::LetGo(Workers::iterator it) {
    Worker& worker = it->second;
    abandoned_->Add();  // before the thread can see it and count itself out
    {
        const std::lock_guard lock(worker.seat->mutex);
        worker.seat->abandoned = true;
    }
    worker.seat->wake.notify_one();
    worker.thread.request_stop();
    worker.thread.detach();
    workers_.erase(it);
}

void Pool::HandOver(Worker& worker, Clock::time_point now) {
    const Job job{.index = next_++, .start = now};
    {
        const std::lock_guard lock(worker.seat->mutex);
        worker.seat->job = job;
        worker.seat->workstation.reset();
        worker.seat->step.Set({});
    }
    worker.seat->wake.notify_one();
    worker.busy = job;
}

// A new worker with the next computer; false when its thread cannot be made.
bool Pool::Start(Clock::time_point now) {
    const std::uint64_t id = nextWorker_++;
    Worker worker{std::make_shared<Seat>(), {}, std::nullopt};
    const Job job{.index = next_, .start = now};
    worker.seat->job = job;
    Hold hold{id, worker.seat, inbox_, factory_, work_, abandoned_, options_.timeout};
    std::function<void(std::stop_token)> body = [hold = std::move(hold)](std::stop_token stop) mutable {
        const std::shared_ptr<Seat> seat = hold.seat;
        const std::shared_ptr<Abandoned> abandoned = hold.abandoned;
        Serve(hold, stop);
        // Let go of the factory and the work before this thread counts as
        // ended: the caller may then destroy what they refer to.
        hold = Hold{};
        const std::lock_guard lock(seat->mutex);
        if (seat->abandoned) abandoned->Remove();
    };
    try {
        worker.thread = control_.startThread ? control_.startThread(std::move(body)) : std::jthread(std::move(body));
    } catch (const std::system_error&) {
        retryAt_ = now + kRetryThread;
        if (!told_ && control_.notice) {
            control_.notice("only " + std::to_string(workers_.size()) + " of " + std::to_string(target_) +
                            " workers could be started");
        }
        told_ = true;
        // With no worker left, and no abandoned thread whose end could free
        // one, the computers left could never be taken up.
        if (workers_.empty() && abandoned_->Running() == 0) throw;
        return false;
    }
    retryAt_.reset();
    worker.busy = job;  // not the seat's: the thread may have taken it already
    ++next_;
    workers_.emplace(id, std::move(worker));
    return true;
}

// Takes what the workers brought back; each that was still theirs is ready,
// and the worker is free again.
void Pool::Collect() {
    std::deque<std::pair<std::uint64_t, Ended>> arrived;
    {
        const std::lock_guard lock(inbox_->mutex);
        arrived.swap(inbox_->ended);
    }
    for (auto& [id, ended] : arrived) {
        const auto it = workers_.find(id);
        // Abandoned meanwhile: timed out already, this is dropped.
        if (it == workers_.end() || !it->second.busy || it->second.busy->index != ended.index) continue;
        it->second.busy.reset();
        ready_.push_back(std::move(ended));
    }
}

// Times out every computer past its deadline.
void Pool::Expire(Clock::time_point now) {
    for (auto it = workers_.begin(); it != workers_.end();) {
        const std::optional<Job>& busy = it->second.busy;
        if (!busy || busy->start + options_.timeout > now) {
            ++it;
            continue;
        }
        Seat& seat = *it->second.seat;
        std::optional<WorkstationTexts> workstation;
        {
            const std::lock_guard lock(seat.mutex);
            workstation = std::move(seat.workstation);
        }
        ready_.push_back(TimedOut(*busy, Seconds(busy->start, now), std::move(workstation), seat.step.Get()));
        LetGo(it++);
    }
}

// When the caller must look again without being woken: the earliest
// deadline, or the next try at making a thread.
std::optional<Clock::time_point> Pool::WakeAt() const {
    std::optional<Clock::time_point> earliest = retryAt_;
    for (const auto& [id, worker] : workers_) {
        if (!worker.busy) continue;
        const Clock::time_point deadline = worker.busy->start + options_.timeout;
        if (!earliest || deadline < *earliest) earliest = deadline;
    }
    return earliest;
}

// Hands out computers to free workers, and starts workers up to the number
// wanted, while the computers not yet handed to onEnd are fewer than that:
// when onEnd is slower than the network, the workers wait.
void Pool::Feed(Clock::time_point now) {
    if (control_.stop.stop_requested()) return;
    for (auto& [id, worker] : workers_) {
        if (next_ >= count_ || ready_.size() >= target_) return;
        if (!worker.busy) HandOver(worker, now);
    }
    while (next_ < count_ && ready_.size() < target_ && workers_.size() < target_) {
        if (retryAt_ && now < *retryAt_) return;
        if (!Start(now)) return;
    }
}

void Pool::Run(const std::function<void(Ended&&)>& onEnd) {
    std::size_t delivered = 0;
    while (delivered < count_ && !control_.stop.stop_requested()) {
        Collect();
        const Clock::time_point now = Clock::now();
        Expire(now);
        Feed(now);
        if (!ready_.empty()) {
            Ended done = std::move(ready_.front());
            ready_.pop_front();
            ++delivered;
            onEnd(std::move(done));
            continue;
        }
        const std::optional<Clock::time_point> wakeAt = WakeAt();
        std::unique_lock lock(inbox_->mutex);
        const auto arrived = [this] { return !inbox_->ended.empty(); };
        if (wakeAt) {
            inbox_->arrived.wait_until(lock, control_.stop, *wakeAt, arrived);
        } else {
            inbox_->arrived.wait(lock, control_.stop, arrived);
        }
    }
}

}  // namespace

std::shared_ptr<const Abandoned> RunPool(std::size_t count, const PoolOptions& options,
                                         std::shared_ptr<IPlatformFactory> factory, Work work,
                                         const std::function<void(Ended&&)>& onEnd,
                                         const PoolControl& control) {
    Pool pool(count, options, control, std::move(factory), std::move(work));
    pool.Run(onEnd);
    return pool.abandoned();
}

}  // namespace quorvel::sweep
