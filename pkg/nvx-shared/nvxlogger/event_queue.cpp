/*
 * A bounded queue of log events under one mutex: producers block in Push while it is full, a
 * consumer waits a bounded idle time for the next event, and Close wakes every waiter on both
 * sides.
 */
#include "pkg/nvx-shared/nvxlogger/event_queue.h"

namespace quillet::nvxlogger {

bool EventQueue::Push(LogEvent event) {
    std::unique_lock<std::mutex> lock(mu_);
    notFull_.wait(lock, [this] { return closed_ || events_.size() < capacity_; });
    // After Close, Push returns false and queues nothing, even for a producer that was waiting.
    if (closed_) return false;
    events_.push_back(std::move(event));
    notEmpty_.notify_one();
    return true;
}

EventQueue::Taken EventQueue::PopWithin(LogEvent& event, std::chrono::milliseconds idle) {
    std::unique_lock<std::mutex> lock(mu_);
    if (!notEmpty_.wait_for(lock, idle, [this] { return closed_ || !events_.empty(); }))
        return Taken::Timeout;
    // After Close, events already queued are still handed out; Closed comes only once the queue is
    // empty.
    if (events_.empty()) return Taken::Closed;
    event = std::move(events_.front());
    events_.pop_front();
    notFull_.notify_one();
    // Wakes WaitEmpty callers when the last event is taken.
    if (events_.empty()) empty_.notify_all();
    return Taken::Event;
}

void EventQueue::Close() {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
    notFull_.notify_all();
    notEmpty_.notify_all();
}

bool EventQueue::WaitEmpty(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mu_);
    return empty_.wait_for(lock, timeout, [this] { return events_.empty(); });
}

size_t EventQueue::Size() {
    std::lock_guard<std::mutex> lock(mu_);
    return events_.size();
}

}  // namespace quillet::nvxlogger
