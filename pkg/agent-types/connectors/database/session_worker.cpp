#include "pkg/agent-types/connectors/database/session_worker.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>

namespace quillet::database {

namespace sessionworker {

using Clock = std::chrono::steady_clock;

// Shared by the session, its worker thread and a cancel under way: the last
// of them to end frees it.
struct State {
    std::mutex mu;
    std::condition_variable cv;
    SessionWorker::Job job;
    bool pending = false;  // job holds a job the worker has not taken yet
    bool stop = false;
    bool givenUp = false;
    uint64_t posted = 0;
    uint64_t finished = 0;
    // The watch of the job under way.
    Clock::time_point deadline;
    std::function<void()> cancel;
    bool expired = false;
    int cancelsRunning = 0;
};

namespace {

// Longer limits are cut to this, so that the deadline cannot overflow.
constexpr std::chrono::milliseconds kLongest = std::chrono::hours(24 * 365);

Clock::time_point Deadline(std::chrono::milliseconds limit) {
    if (limit < std::chrono::milliseconds::zero()) limit = std::chrono::milliseconds::zero();
    if (limit > kLongest) limit = kLongest;
    return Clock::now() + limit;
}

void Loop(std::shared_ptr<State> s) {
    CallWatch watch(*s);
    for (;;) {
        SessionWorker::Job job;
        {
            std::unique_lock<std::mutex> lock(s->mu);
            // Idle between the calls of an open session; the session's close
            // or the end of its owner sets stop.
            s->cv.wait(lock, [&] { return s->pending || s->stop; });
            if (!s->pending) return;
            job = std::move(s->job);
            s->job = nullptr;
            s->pending = false;
        }
        try {
            job(watch);
        } catch (...) {
            // A job reports its failures itself; nothing may escape the thread.
        }
        job = nullptr;
        std::lock_guard<std::mutex> lock(s->mu);
        ++s->finished;
        s->cv.notify_all();
        if (s->givenUp) return;
    }
}

// Runs the armed cancel on a thread of its own: a cancel may itself wait on
// the server, and the caller's wait must stay bounded. Called with the lock.
void StartCancel(const std::shared_ptr<State>& s) {
    if (!s->cancel) return;
    ++s->cancelsRunning;
    try {
        std::function<void()> cancel = s->cancel;
        std::thread([s, cancel] {
            try {
                cancel();
            } catch (...) {
            }
            std::lock_guard<std::mutex> lock(s->mu);
            --s->cancelsRunning;
            s->cv.notify_all();
        }).detach();
    } catch (const std::exception&) {
        // No thread: the call is not cancelled and the grace decides.
        --s->cancelsRunning;
    }
}

}  // namespace
}  // namespace sessionworker

using sessionworker::Clock;

bool CallWatch::Arm(std::chrono::milliseconds limit, std::function<void()> cancel) {
    std::lock_guard<std::mutex> lock(state_.mu);
    if (state_.expired) return false;
    state_.deadline = sessionworker::Deadline(limit);
    state_.cancel = std::move(cancel);
    // The caller may be waiting for a later deadline: it looks again.
    state_.cv.notify_all();
    return true;
}

bool CallWatch::Disarm() {
    std::unique_lock<std::mutex> lock(state_.mu);
    state_.cancel = nullptr;
    // Not bounded here: the caller's wait is, and a cancel that never returns
    // keeps this thread until the caller gives it up with everything it uses.
    state_.cv.wait(lock, [&] { return state_.cancelsRunning == 0; });
    return !state_.expired;
}

bool CallWatch::Expired() {
    std::lock_guard<std::mutex> lock(state_.mu);
    return state_.expired;
}

SessionWorker::SessionWorker(std::chrono::milliseconds grace)
    : grace_(grace), state_(std::make_shared<sessionworker::State>()) {}

SessionWorker::~SessionWorker() {
    Stop();
}

void SessionWorker::Stop() {
    {
        std::lock_guard<std::mutex> lock(state_->mu);
        // A given-up thread was detached and ends when its job returns.
        if (state_->givenUp || !thread_.joinable()) return;
        state_->stop = true;
        state_->cv.notify_all();
    }
    // The worker is idle: Run returns only after its job, or after giving up.
    thread_.join();
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->stop = false;
}

JobEnd SessionWorker::Run(Job job, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(state_->mu);
    if (state_->givenUp) return JobEnd::GivenUp;
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread(sessionworker::Loop, state_);
        } catch (const std::exception&) {
            return JobEnd::NotRun;
        }
    }
    state_->job = std::move(job);
    state_->pending = true;
    state_->expired = false;
    state_->cancel = nullptr;
    state_->deadline = sessionworker::Deadline(limit);
    const uint64_t mine = ++state_->posted;
    state_->cv.notify_all();
    Clock::time_point giveUpAt;
    while (state_->finished < mine) {
        const Clock::time_point now = Clock::now();
        if (!state_->expired) {
            // The job moves the deadline on with each call it arms.
            const Clock::time_point deadline = state_->deadline;
            if (now < deadline) {
                state_->cv.wait_until(lock, deadline);
                continue;
            }
            state_->expired = true;
            giveUpAt = now + grace_;
            sessionworker::StartCancel(state_);
            continue;
        }
        if (now >= giveUpAt) {
            // Whatever the job uses stays with it: the driver may still be
            // inside the call, and may return at any time or never.
            state_->givenUp = true;
            state_->cv.notify_all();
            thread_.detach();
            return JobEnd::GivenUp;
        }
        state_->cv.wait_until(lock, giveUpAt);
    }
    return state_->expired ? JobEnd::TimedOut : JobEnd::Done;
}

bool SessionWorker::GivenUp() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    return state_->givenUp;
}

}  // namespace quillet::database
