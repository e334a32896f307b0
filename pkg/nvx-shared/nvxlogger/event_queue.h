// The bounded queue between the callers of the level methods and the one
// consumer thread that writes the lines.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace quillet::nvxlogger {

enum class EventLevel;

// One event: the finished message with the time and position of the call.
struct LogEvent {
    EventLevel level{};
    std::chrono::system_clock::time_point time;
    std::string_view file;  // base name of the caller's source file (static text)
    unsigned line = 0;
    std::string message;
};

class EventQueue {
  public:
    explicit EventQueue(size_t capacity) : capacity_(capacity) {}

    // Adds an event, waiting while the queue is full. False when the queue is
    // (or becomes, while waiting) closed: the event is dropped.
    bool Push(LogEvent event);
    // Takes the oldest event, waiting while the queue is empty and open, at
    // most idle: Timeout then, and Closed once the queue is closed and drained.
    enum class Taken { Event, Timeout, Closed };
    Taken PopWithin(LogEvent& event, std::chrono::milliseconds idle);
    // No more events are accepted; PopWithin still drains what is queued.
    void Close();
    // Waits up to timeout for the queue to hold no event; true when empty.
    bool WaitEmpty(std::chrono::milliseconds timeout);
    size_t Size();

  private:
    const size_t capacity_;
    std::mutex mu_;
    std::condition_variable notFull_;
    std::condition_variable notEmpty_;
    std::condition_variable empty_;
    std::deque<LogEvent> events_;
    bool closed_ = false;
};

}  // namespace quillet::nvxlogger
