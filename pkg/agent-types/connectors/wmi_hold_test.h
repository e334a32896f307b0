// A gate for the WMI engine's test hook: it holds every WMI work item inside
// its COM work until opened and records the texts that reached it, so a test
// can keep the worker busy past a time-out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace quillet::connectors {

struct WmiHold {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::vector<std::string> entered;

    void Enter(const std::string& wql) {
        std::unique_lock<std::mutex> lock(m);
        entered.push_back(wql);
        cv.notify_all();
        cv.wait(lock, [this] { return open; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m);
        open = true;
        cv.notify_all();
    }
    // Whether n items reached the gate within a minute.
    bool WaitEntered(size_t n = 1) {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::seconds(60), [&] { return entered.size() >= n; });
    }
    std::vector<std::string> Entered() {
        std::lock_guard<std::mutex> lock(m);
        return entered;
    }
};

}  // namespace quillet::connectors
