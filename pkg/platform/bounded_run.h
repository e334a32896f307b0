// Running a blocking piece of work with a limit on the wait for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace quillet::platform {

// Runs work() on a thread of its own and waits for its outcome until
// deadline; nothing when the deadline came first. Calls that bound only their
// own pieces (each receive, but not a whole answer; a name lookup) then
// cannot hold the caller longer. A thread left behind owns what its work
// uses and ends with it or with the process. When no thread can be started,
// the work runs on the caller's thread.
template <typename T, typename Work>
std::optional<T> RunUntil(Work work, std::chrono::steady_clock::time_point deadline) {
    struct Pending {
        std::mutex mu;
        std::condition_variable done;
        std::optional<T> outcome;
    };
    auto pending = std::make_shared<Pending>();
    try {
        std::thread([pending, work]() mutable {
            T outcome = work();
            std::lock_guard<std::mutex> lock(pending->mu);
            pending->outcome.emplace(std::move(outcome));
            pending->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::optional<T>(work());
    }
    std::unique_lock<std::mutex> lock(pending->mu);
    if (!pending->done.wait_until(lock, deadline, [&] { return pending->outcome.has_value(); })) {
        return std::nullopt;
    }
    return std::move(pending->outcome);
}

}  // namespace quillet::platform
