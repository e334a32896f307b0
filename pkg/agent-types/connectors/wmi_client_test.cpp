/*
 * Tests the WMI client's query engine (deadlines, the one worker thread, the order of queries) and
 * the text helpers of wmi_value_text.h. A hook installed with SetQueryHookForTesting runs at the
 * start of each query's COM work. The Gate fixture records each query text there and can hold back
 * one named query until it is opened. This lets a test keep the worker busy and watch what a later
 * call does. The hook is set by a free function, not on a Client, so each fixture test installs it
 * in SetUp and clears it in TearDown.
 */
#include "pkg/agent-types/connectors/wmi_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "pkg/agent-types/connectors/wmi_value_text.h"

namespace quillet::connectors {
namespace {

using namespace std::chrono_literals;

// Records the queries that reach their COM work and holds back the ones
// named slow until it is opened.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    // The one query text that Enter blocks on until Open; every other text passes straight
    // through.
    std::string slow;
    // Every text that reached Enter, in arrival order. The held query is included, because it is
    // recorded before the wait.
    std::vector<std::string> entered;

    void Enter(const std::string& wql) {
        std::unique_lock<std::mutex> lock(m);
        entered.push_back(wql);
        // Notifies before possibly blocking, so a WaitEntered caller sees the held query as
        // entered while it is still held.
        cv.notify_all();
        // Waiting on cv releases m, so Open, Entered and WaitEntered can take the lock while this
        // query is held.
        if (wql == slow) cv.wait(lock, [this] { return open; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m);
        // Nothing closes the gate again: once it is open, every later Enter of the slow text
        // passes too.
        open = true;
        cv.notify_all();
    }
    // Returns a copy taken under the lock, so a test can compare it while the worker keeps
    // appending.
    std::vector<std::string> Entered() {
        std::lock_guard<std::mutex> lock(m);
        return entered;
    }
    // True once n queries have reached their COM work, within the limit.
    bool WaitEntered(size_t n, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, limit, [&] { return entered.size() >= n; });
    }
};

class QueryTimeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gate_ = std::make_shared<Gate>();
        // The hook holds its own shared_ptr, so the Gate stays alive for a worker call still
        // running after the fixture's pointer is gone.
        std::shared_ptr<Gate> gate = gate_;
        SetQueryHookForTesting([gate](const std::string& wql) { gate->Enter(wql); });
        client_.AllowMissingFields = true;
    }
    // Clears the hook so that later tests' queries are neither recorded nor held by this fixture's
    // gate.
    void TearDown() override { SetQueryHookForTesting(nullptr); }

    std::shared_ptr<Gate> gate_;
    Client client_;
};

const std::string kSlow = "select * from Win32_BIOS ";
const std::string kFast = "select * from Win32_OperatingSystem ";

TEST_F(QueryTimeTest, TimedOutQueryKeepsTheLockUntilItsWorkEnds) {
    gate_->slow = kSlow;
    auto traced = std::make_shared<std::atomic<int>>(0);
    auto start = std::chrono::steady_clock::now();
    // A 200 ms deadline, with a trace callback that counts its calls. The hook holds this query,
    // so the deadline comes first.
    queryResult first =
        client_.Query(kSlow, {"Name"}, {}, 200ms, {}, [traced](const QueryTimes&) { ++*traced; });
    // Answered at the deadline while the query is still held in its COM work.
    EXPECT_EQ(first.err.Text(), "timeout");
    EXPECT_TRUE(first.res.empty());
    // The answer is not given before the deadline.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    // The query still reaches its work: the worker's first start (COM and the
    // WMI connection) may itself take longer than the deadline.
    ASSERT_TRUE(gate_->WaitEntered(1, 60s));
    EXPECT_EQ(gate_->Entered(), std::vector<std::string>{kSlow});

    queryResult second;
    // A zero time-out waits for the whole query, so this call blocks while the worker is held on
    // kSlow. It runs on its own thread so this thread can open the gate.
    std::thread caller([&] { second = client_.Query(kFast, {"Caption"}, {}, 0s, {}); });
    // For 300 ms with the gate still closed: had the second query started its COM work, it would
    // show in Entered.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(gate_->Entered(), std::vector<std::string>{kSlow}) << "second query did not wait";
    gate_->Open();
    caller.join();
    // The order kSlow then kFast shows that the second query started only after the first one's
    // work ended.
    EXPECT_EQ(gate_->Entered(), (std::vector<std::string>{kSlow, kFast}));
    EXPECT_NE(second.err.Text(), "timeout");
    // The first query has ended (the second ran after it) and gave no trace:
    // its caller had been answered, and the worker writes nothing.
    EXPECT_EQ(*traced, 0);
#ifdef _WIN32
    // Only on Windows does a real query succeed, so the checks above are limited to "not timeout".
    EXPECT_FALSE(second.err) << second.err.Text();
    ASSERT_EQ(second.res.size(), 1u);
    EXPECT_FALSE(second.res[0].at("Caption").empty());
#endif
}

TEST_F(QueryTimeTest, ZeroTimeOutWaitsForTheWholeQuery) {
    gate_->slow = kSlow;
    std::thread opener([gate = gate_] {
        std::this_thread::sleep_for(400ms);
        gate->Open();
    });
    // With no limit, this returns only after the opener frees the hook at about 400 ms, so its
    // answer cannot be "timeout".
    queryResult r = client_.Query(kSlow, {"Name"}, {}, 0s, {});
    opener.join();
    EXPECT_NE(r.err.Text(), "timeout");
    EXPECT_EQ(gate_->Entered(), std::vector<std::string>{kSlow});
    // A negative time-out is no limit either; a query within its time-out
    // gives its own answer.
    gate_->Open();
    EXPECT_NE(client_.Query(kFast, {"Caption"}, {}, -1s, {}).err.Text(), "timeout");
    EXPECT_NE(client_.Query(kFast, {"Caption"}, {}, 60s, {}).err.Text(), "timeout");
#ifdef _WIN32
    EXPECT_FALSE(r.err) << r.err.Text();
    EXPECT_EQ(r.res.size(), 1u);
#endif
}

TEST(QueryWorkerTest, EveryQueryRunsOnOneThreadThatIsNotTheCaller) {
    std::mutex m;
    std::set<std::thread::id> threads;
    // The hook runs on the thread that does the COM work, so the set of thread ids shows where
    // each query ran.
    SetQueryHookForTesting([&](const std::string&) {
        std::lock_guard<std::mutex> lock(m);
        threads.insert(std::this_thread::get_id());
    });
    Client client;
    std::vector<QueryTimes> times;
    for (int i = 0; i < 3; ++i) {
        // The first query has no limit and the rest have 30 s: queries with and without a limit
        // must land on the same worker.
        client.Query(kFast, {"Caption"}, {}, i == 0 ? 0s : 30s, {}, [&](const QueryTimes& t) {
            std::lock_guard<std::mutex> lock(m);
            times.push_back(t);
        });
    }
    // A query from another caller thread must reach the same worker too.
    std::thread other([&] { client.Query(kFast, {"Caption"}, {}, 30s, {}); });
    other.join();
    SetQueryHookForTesting(nullptr);
    std::lock_guard<std::mutex> lock(m);
    // A single id across all four queries, and it is not this thread's: the work is handed to one
    // worker thread.
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    ASSERT_EQ(times.size(), 3u);  // the trace of each query, before its answer
    // ran is a duration; a count that is not negative is all that can be checked without a real
    // Windows query.
    for (const auto& t : times) EXPECT_GE(t.ran.count(), 0);
}

TEST(WmiTextTest, RealsListsObjectsAndClassNames) {
    // A float is widened to double and printed with 17 significant digits in fixed notation,
    // dropping trailing zeros. So 0.1f shows its stored error, 1e-7f gets no exponent, and
    // 123456792.0f gets no decimal point.
    EXPECT_EQ(wmitext::Real32Text(0.1f), "0.10000000149011612");
    EXPECT_EQ(wmitext::Real32Text(2.5f), "2.5");
    EXPECT_EQ(wmitext::Real32Text(1e-7f), "0.00000010000000116860974");
    EXPECT_EQ(wmitext::Real32Text(123456792.0f), "123456792");

    using E = wmitext::ListElement;
    EXPECT_EQ(wmitext::ListText({}), "[]");
    EXPECT_EQ(wmitext::ListText({E{false, "a"}, E{false, "b"}}), "[\"a\",\"b\"]");
    // Text elements are JSON strings, so every list text is valid JSON.
    EXPECT_EQ(wmitext::ListText({E{false, "say \"hi\"\\"}, E{false, ""}}),
              "[\"say \\\"hi\\\"\\\\\",\"\"]");
    EXPECT_EQ(wmitext::ListText({E{false, "a\tb\x01"}, E{false, "<&> \xc3\xa9"}}),
              "[\"a\\tb\\u0001\",\"<&> \xc3\xa9\"]");
    // Elements flagged true are already JSON and are inserted as they are.
    EXPECT_EQ(wmitext::ListText({E{true, "{\"Host\":\"h\"}"}, E{true, "{}"}}),
              "[{\"Host\":\"h\"},{}]");
    EXPECT_EQ(wmitext::ObjectText({{"Port", "80"}, {"Host", "a<b"}}),
              "{\"Host\":\"a\\u003cb\",\"Port\":\"80\"}");

    // QueriedClass takes the word after FROM, in either case and after a tab. It gives empty for
    // ASSOCIATORS queries, for a missing class name and for a name that starts with a digit.
    EXPECT_EQ(wmitext::QueriedClass("select * from Win32_BIOS "), "Win32_BIOS");
    EXPECT_EQ(wmitext::QueriedClass("SELECT Name FROM\tWin32_Service WHERE State='x'"),
              "Win32_Service");
    EXPECT_EQ(wmitext::QueriedClass("ASSOCIATORS OF {Win32_X.Name='a'}"), "");
    EXPECT_EQ(wmitext::QueriedClass("select * from"), "");
    EXPECT_EQ(wmitext::QueriedClass("select * from 1x"), "");

    // Only known WBEM codes have a description; 0x80070005 gives empty.
    EXPECT_EQ(wmitext::WbemDescription(0x8004100e), "Invalid namespace");
    EXPECT_EQ(wmitext::WbemDescription(0x80070005), "");
    // ComErrorText prefers the system message. Without one, it names the code in hex followed by
    // the WBEM description.
    EXPECT_EQ(wmitext::ComErrorText(0x8004100e, "", "Invalid namespace"),
              "COM error 0x8004100e (Invalid namespace)");
    EXPECT_EQ(wmitext::ComErrorText(0x80070005, "Access is denied.", ""), "Access is denied.");

    // An empty blanket failure leaves the text unchanged; otherwise the failure is appended in
    // parentheses.
    EXPECT_EQ(wmitext::AfterBlanketText("COM error 0x80041010 (Invalid class)", ""),
              "COM error 0x80041010 (Invalid class)");
    EXPECT_EQ(wmitext::AfterBlanketText("failed to ExecQuery \"q\": Access is denied.",
                                        "COM error 0x80070005"),
              "failed to ExecQuery \"q\": Access is denied. (after the proxy blanket failed: COM "
              "error 0x80070005)");
}

}  // namespace
}  // namespace quillet::connectors
