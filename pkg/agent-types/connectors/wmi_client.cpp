#include "pkg/agent-types/connectors/wmi_client.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "pkg/nvx-shared/gofmt/gofmt.h"

namespace quillet::connectors {

namespace {

using Clock = std::chrono::steady_clock;

// The COM work of one item, run with the worker's session. It owns all it
// reads: its caller may have been answered and gone.
using Work = std::function<queryResult(wmidetail::Session&)>;

// What the worker hands back: the result and how long the item waited and ran.
struct Answer {
    queryResult result;
    QueryTimes times;
};

// What the worker holds of an item: nothing that writes anywhere, so that an
// item that outlives its caller (and the pass) stays silent.
struct Job {
    Work work;
    Clock::time_point queued;
    // Room for the one answer; the worker never waits on it.
    std::promise<Answer> answer;
};

queryResult Guarded(wmidetail::Session& session, const Work& work) {
    try {
        return work(session);
    } catch (const std::exception& e) {
        return {result::Error(std::string("wmi: unexpected fault: ") + e.what()), {}, {}};
    } catch (...) {
        return {result::Error("wmi: unexpected fault"), {}, {}};
    }
}

// The one thread that runs every query and method call, in the order handed
// over. Never destroyed: the thread may still be inside WMI while the process
// exits.
class Worker {
  public:
    static Worker& Get() {
        static auto* w = new Worker;
        return *w;
    }

    result::Error Submit(std::shared_ptr<Job> job) {
        std::lock_guard<std::mutex> lock(m_);
        if (!started_) {
            try {
                std::thread([this] { Loop(); }).detach();
            } catch (const std::exception& e) {
                return result::Error(std::string("wmi: cannot start the query thread: ") +
                                     e.what());
            }
            started_ = true;
        }
        jobs_.push_back(std::move(job));
        cv_.notify_one();
        return {};
    }

  private:
    void Loop() {
        std::unique_ptr<wmidetail::Session> session;
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock<std::mutex> lock(m_);
                cv_.wait(lock, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            const Clock::time_point start = Clock::now();
            queryResult r;
            try {
                if (!session) session = wmidetail::NewSession();
                r = Guarded(*session, job->work);
            } catch (...) {
                r = {result::Error("wmi: unexpected fault"), {}, {}};
            }
            const Clock::time_point end = Clock::now();
            job->answer.set_value(
                Answer{std::move(r), QueryTimes{start - job->queued, end - start}});
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<Job>> jobs_;
    bool started_ = false;
};

std::mutex& HookLock() {
    static auto* m = new std::mutex;
    return *m;
}

std::function<void(const std::string&)>& Hook() {
    static auto* h = new std::function<void(const std::string&)>;
    return *h;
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

namespace {

// The result of an answer that came in time, after its trace, on the
// caller's thread.
queryResult Traced(Answer answer, const QueryTrace& trace) {
    if (trace) {
        try {
            trace(answer.times);
        } catch (...) {
        }
    }
    return std::move(answer.result);
}

// Hands the work to the worker and waits for its answer, at most timeout
// when that is positive.
queryResult Submit(Work work, std::chrono::nanoseconds timeout, const QueryTrace& trace) {
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    job->queued = Clock::now();
    std::future<Answer> answer = job->answer.get_future();
    if (result::Error refused = Worker::Get().Submit(std::move(job))) return {refused, {}, {}};
    if (timeout <= std::chrono::nanoseconds::zero()) return Traced(answer.get(), trace);
    // Bound the wait so that the deadline arithmetic cannot overflow.
    constexpr auto kLongest = std::chrono::hours(24 * 365 * 50);
    auto wait = timeout > kLongest ? std::chrono::nanoseconds(kLongest) : timeout;
    if (answer.wait_for(wait) == std::future_status::ready) return Traced(answer.get(), trace);
    return {result::Error("timeout"), {}, {}};
}

}  // namespace

queryResult Client::Query(const std::string& wql, const std::vector<std::string>& columns,
                          const std::map<std::string, std::vector<std::string>>& subColumns,
                          std::chrono::nanoseconds timeout, const ConnectArgs& connect,
                          QueryTrace trace) const {
    Work work = [in = wmidetail::QueryInput{wql, columns, subColumns, connect, AllowMissingFields}](
                    wmidetail::Session& session) { return session.Query(in); };
    return Submit(std::move(work), timeout, trace);
}

queryResult QueryMethods(const windata::WMIQuery& query, std::chrono::nanoseconds timeout,
                         QueryTrace trace) {
    Work work = [query](wmidetail::Session& session) { return session.Methods(query); };
    return Submit(std::move(work), timeout, trace);
}

std::string wmidetail::MethodQueryText(const windata::WMIQuery& query) {
    std::string wql = "SELECT * FROM " + query.Table;
    if (!query.Condition.empty()) wql += " WHERE " + query.Condition;
    return wql;
}

}  // namespace quillet::connectors
