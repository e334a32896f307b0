// The thread that makes the driver calls of one database session while its
// caller watches the clock. A server that stops answering after the login
// holds a driver call for as long as the connection stays open; the caller
// must not wait with it. Each call is made under a limit: when the limit
// passes, the caller cancels the call from a short-lived thread of its own and
// waits a short grace more; a job that is still not back then is given up,
// with its thread and everything the driver holds, and the caller goes on.
//
// The worker thread lives from the session's first call to its close, so no
// thread is kept between sessions. The waiting is done by the caller itself:
// there is no separate watchdog thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace quillet::database {

// How a job run on the worker ended.
enum class JobEnd {
    Done,      // it returned, no limit passed
    TimedOut,  // a limit passed; the job returned within the grace after the cancel
    GivenUp,   // it was not back within the grace: the worker is given up
    NotRun,    // no thread could be started for it
};

namespace sessionworker {
struct State;
}

// The job's side of the watch, used on the worker thread.
class CallWatch {
  public:
    explicit CallWatch(sessionworker::State& state) : state_(state) {}
    // Starts the limit of the next call that may wait on the server; cancel
    // (may be empty) stops that call when run from another thread. False once
    // a limit has passed: the job then makes no further driver call.
    bool Arm(std::chrono::milliseconds limit, std::function<void()> cancel);
    // Withdraws the cancel of the last Arm and waits until a cancel already
    // started has returned, so that the job may then free what it uses.
    // False when a limit has passed.
    bool Disarm();
    // Whether a limit has passed.
    bool Expired();

  private:
    sessionworker::State& state_;
};

class SessionWorker {
  public:
    using Job = std::function<void(CallWatch&)>;

    explicit SessionWorker(std::chrono::milliseconds grace);
    // Ends the thread when it is idle; a given-up thread is left to end by
    // itself when its job returns.
    ~SessionWorker();
    SessionWorker(const SessionWorker&) = delete;
    SessionWorker& operator=(const SessionWorker&) = delete;

    // Runs job on the worker thread under a first limit, with no cancel until
    // the job arms its own, and waits for it, at most until a limit has passed
    // and the grace after it. After GivenUp nothing else runs.
    JobEnd Run(Job job, std::chrono::milliseconds limit);
    // Ends the idle thread; the next Run starts another. Does nothing to a
    // given-up worker.
    void Stop();
    bool GivenUp() const;

  private:
    std::chrono::milliseconds grace_;
    std::shared_ptr<sessionworker::State> state_;
    std::thread thread_;
};

}  // namespace quillet::database
