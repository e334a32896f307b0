#include "pkg/agent-types/connectors/database/session_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace quillet::database {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A gate that a blocked call waits at. Every wait gives up after 20 s, so a
// fault shows as a failed test rather than a test that never ends.
struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    void Open() {
        std::lock_guard<std::mutex> lock(mu);
        open = true;
        cv.notify_all();
    }
    bool Wait() {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, 20s, [&] { return open; });
    }
};

// What happened, in order, across the threads.
struct Trace {
    std::mutex mu;
    std::vector<std::string> events;
    void Add(const std::string& e) {
        std::lock_guard<std::mutex> lock(mu);
        events.push_back(e);
    }
    std::vector<std::string> Get() {
        std::lock_guard<std::mutex> lock(mu);
        return events;
    }
};

constexpr auto kLimit = 100ms;
constexpr auto kGrace = 300ms;
// The first limit of a job, which also covers the start of the worker's
// thread: generous, because a loaded machine may take long to start one.
constexpr auto kStart = 20s;

TEST(SessionWorkerTest, CallsWithinTheirLimitsAreDone) {
    SessionWorker worker(kGrace);
    std::atomic<int> calls{0};
    // Three calls, each well within its own limit, together longer than one.
    constexpr auto limit = 2s;
    const Clock::time_point start = Clock::now();
    JobEnd end = worker.Run(
        [&](CallWatch& watch) {
            for (int i = 0; i < 3; ++i) {
                if (!watch.Arm(limit, nullptr)) return;
                std::this_thread::sleep_for(limit / 4);
                ++calls;
            }
            EXPECT_TRUE(watch.Disarm());
        },
        kStart);
    EXPECT_EQ(end, JobEnd::Done);
    EXPECT_EQ(calls, 3);
    EXPECT_GE(Clock::now() - start, 3 * (limit / 4));
    // The worker takes the next job.
    EXPECT_EQ(worker.Run([&](CallWatch&) { ++calls; }, kStart), JobEnd::Done);
    EXPECT_EQ(calls, 4);
    EXPECT_FALSE(worker.GivenUp());
}

TEST(SessionWorkerTest, CallPastItsLimitIsCancelledAndTheWorkerGoesOn) {
    // A grace long enough for the cancel's own thread on a busy machine.
    constexpr auto grace = 10s;
    SessionWorker worker(grace);
    auto gate = std::make_shared<Gate>();
    auto trace = std::make_shared<Trace>();
    const Clock::time_point start = Clock::now();
    JobEnd end = worker.Run(
        [gate, trace](CallWatch& watch) {
            ASSERT_TRUE(watch.Arm(kLimit, [gate, trace] {
                trace->Add("cancel");
                gate->Open();
            }));
            // The blocked call comes back when it is cancelled.
            trace->Add(gate->Wait() ? "call returned" : "call never cancelled");
            EXPECT_TRUE(watch.Expired());
            EXPECT_FALSE(watch.Arm(kLimit, nullptr)) << "no further call after the limit";
            EXPECT_FALSE(watch.Disarm());
            trace->Add("freed");
        },
        kStart);
    const auto took = Clock::now() - start;
    EXPECT_EQ(end, JobEnd::TimedOut);
    EXPECT_GE(took, kLimit);
    EXPECT_LT(took, kLimit + grace);
    EXPECT_EQ(trace->Get(), (std::vector<std::string>{"cancel", "call returned", "freed"}));
    // A cancelled call leaves the connection usable.
    EXPECT_FALSE(worker.GivenUp());
    EXPECT_EQ(worker.Run([](CallWatch& w) { EXPECT_FALSE(w.Expired()); }, kStart), JobEnd::Done);
}

TEST(SessionWorkerTest, CallThatIgnoresTheCancelIsGivenUpAfterTheGrace) {
    auto gate = std::make_shared<Gate>();
    auto trace = std::make_shared<Trace>();
    auto cancelled = std::make_shared<std::atomic<int>>(0);
    auto worker = std::make_unique<SessionWorker>(kGrace);
    const Clock::time_point start = Clock::now();
    JobEnd end = worker->Run(
        [gate, trace, cancelled](CallWatch& watch) {
            watch.Arm(kLimit, [cancelled] { ++*cancelled; });
            gate->Wait();  // a driver that never returns, until the test lets it
            watch.Disarm();
            trace->Add("returned late");
        },
        kStart);
    const auto took = Clock::now() - start;
    EXPECT_EQ(end, JobEnd::GivenUp);
    EXPECT_GE(took, kLimit + kGrace);
    EXPECT_LT(took, kLimit + kGrace + 10s);
    for (int i = 0; i < 1000 && *cancelled == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(*cancelled, 1);
    EXPECT_TRUE(worker->GivenUp());
    // Nothing else runs on a given-up worker, and nothing waits for it.
    bool ran = false;
    EXPECT_EQ(worker->Run([&](CallWatch&) { ran = true; }, kLimit), JobEnd::GivenUp);
    EXPECT_FALSE(ran);
    worker->Stop();
    worker.reset();
    EXPECT_TRUE(trace->Get().empty());
    // The call comes back after its owner is gone: the job still owns what
    // it uses and ends cleanly.
    gate->Open();
    for (int i = 0; i < 200 && trace->Get().empty(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(trace->Get(), (std::vector<std::string>{"returned late"}));
}

TEST(SessionWorkerTest, NothingIsFreedWhileACancelIsUnderWay) {
    // The call comes back at its limit on its own, but the cancel started at
    // the same moment is still inside the driver: the job waits for it
    // before freeing, and so is not back within the grace.
    auto cancelGate = std::make_shared<Gate>();
    auto trace = std::make_shared<Trace>();
    auto worker = std::make_unique<SessionWorker>(kGrace);
    JobEnd end = worker->Run(
        [cancelGate, trace](CallWatch& watch) {
            watch.Arm(kLimit, [cancelGate, trace] {
                trace->Add("cancel started");
                cancelGate->Wait();
                trace->Add("cancel returned");
            });
            while (!watch.Expired()) std::this_thread::sleep_for(5ms);
            for (int i = 0; i < 2000 && trace->Get().empty(); ++i) {
                std::this_thread::sleep_for(5ms);
            }
            trace->Add("call returned");
            watch.Disarm();
            trace->Add("freed");
        },
        kStart);
    EXPECT_EQ(end, JobEnd::GivenUp);
    worker.reset();
    cancelGate->Open();
    for (int i = 0; i < 200 && trace->Get().size() < 4; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(trace->Get(), (std::vector<std::string>{"cancel started", "call returned",
                                                      "cancel returned", "freed"}));
}

TEST(SessionWorkerTest, ThreadEndsAtStopAndAnotherStartsForTheNextJob) {
    SessionWorker worker(kGrace);
    std::thread::id first, second;
    ASSERT_EQ(worker.Run([&](CallWatch&) { first = std::this_thread::get_id(); }, kStart),
              JobEnd::Done);
    EXPECT_NE(first, std::this_thread::get_id());
    worker.Stop();
    ASSERT_EQ(worker.Run([&](CallWatch&) { second = std::this_thread::get_id(); }, kStart),
              JobEnd::Done);
    EXPECT_NE(second, std::this_thread::get_id());
    worker.Stop();
    worker.Stop();
}

}  // namespace
}  // namespace quillet::database
