#include "pkg/agent-types/connectors/wmi_client.h"

#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "pkg/nvx-shared/gofmt/gofmt.h"

namespace quillet::connectors {

namespace {

// Never destroyed: a query thread that outlived its caller may still hold it
// while the process exits.
std::mutex& ProcessLock() {
    static auto* m = new std::mutex;
    return *m;
}

std::mutex& HookLock() {
    static auto* m = new std::mutex;
    return *m;
}

std::function<void(const std::string&)>& Hook() {
    static auto* h = new std::function<void(const std::string&)>;
    return *h;
}

queryResult RunLocked(const wmidetail::QueryInput& in) {
    try {
        std::lock_guard<std::mutex> lock(ProcessLock());
        return wmidetail::queryBase(in);
    } catch (const std::exception& e) {
        return {result::Error(std::string("wmi: unexpected fault: ") + e.what()), {}, {}};
    } catch (...) {
        return {result::Error("wmi: unexpected fault"), {}, {}};
    }
}

}  // namespace

std::string ErrFieldMismatch::Error() const {
    return gofmt::Sprintf("wmi: cannot load field %q into a %q: %s", FieldName, StructType, Reason);
}

Client& DefaultClient() {
    static auto* c = new Client;
    return *c;
}

void SetQueryHookForTesting(std::function<void(const std::string& wql)> hook) {
    std::lock_guard<std::mutex> lock(HookLock());
    Hook() = std::move(hook);
}

void wmidetail::RunQueryHook(const std::string& wql) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(HookLock());
        hook = Hook();
    }
    if (hook) hook(wql);
}

queryResult Client::Query(const std::string& wql, const std::vector<std::string>& columns,
                          const std::map<std::string, std::vector<std::string>>& subColumns,
                          std::chrono::nanoseconds timeout, const ConnectArgs& connect) const {
    auto in = std::make_shared<wmidetail::QueryInput>(
        wmidetail::QueryInput{wql, columns, subColumns, connect, AllowMissingFields});
    // Room for the one result; the query thread never waits on it.
    auto slot = std::make_shared<std::promise<queryResult>>();
    std::future<queryResult> answer = slot->get_future();
    try {
        // Each query has a thread of its own, so its COM initialisation and
        // objects never meet the caller's.
        std::thread worker([in, slot] { slot->set_value(RunLocked(*in)); });
        if (timeout <= std::chrono::nanoseconds::zero()) {
            worker.join();
            return answer.get();
        }
        worker.detach();
    } catch (const std::exception& e) {
        return {
            result::Error(std::string("wmi: cannot start the query thread: ") + e.what()), {}, {}};
    }
    // Bound the wait so that the deadline arithmetic cannot overflow.
    constexpr auto kLongest = std::chrono::hours(24 * 365 * 50);
    auto wait = timeout > kLongest ? std::chrono::nanoseconds(kLongest) : timeout;
    if (answer.wait_for(wait) == std::future_status::ready) return answer.get();
    return {result::Error("timeout"), {}, {}};
}

}  // namespace quillet::connectors
