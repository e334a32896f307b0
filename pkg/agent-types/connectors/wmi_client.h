// The WMI query engine: runs one WQL query against the WMI service and gives
// every requested property of every returned object as text.
//
// All WMI work of the process, the queries and the method calls, runs one
// item after the other on one long-lived worker thread, which initialises COM
// once (multithreaded), keeps one WMI locator and one connection per server
// and namespace (a request's authentication level is not applied locally). With a positive time-out
// the caller waits at most that long and is answered "timeout"; the work itself runs on to its end
// and holds the worker until then, so the next query or method call waits for it. The worker is
// never joined: a process whose worker is still inside WMI ends all the same.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pkg/agent-types/types/windata/wmi_query.h"
#include "pkg/nvx-shared/result/result.h"

namespace quillet::connectors {

// A requested property that an object lacks, when missing fields are not allowed.
struct ErrFieldMismatch {
    std::string StructType;
    std::string FieldName;
    std::string Reason;

    // "wmi: cannot load field %q into a %q: %s"
    std::string Error() const;
};

// Where a query connects: no server name is the local machine; an empty
// namespace is the service's default, ROOT\CIMV2.
struct ConnectArgs {
    std::string Server;
    std::string Namespace;
};

// How long one query waited for the worker and how long it ran there.
struct QueryTimes {
    std::chrono::nanoseconds waited{0};
    std::chrono::nanoseconds ran{0};
};
// Called on the caller's thread, before the answer, when a query ends within
// its time-out. A query answered "timeout" gives none: the worker that goes
// on with it writes nothing, also when it ends after the pass (the next
// query's wait tells how long it held the worker).
using QueryTrace = std::function<void(const QueryTimes&)>;

// What a query hands back: the error (nil on success) and the rows.
struct queryResult {
    result::Error err;
    windata::WMIRows res;
    // Set when err is the failure of a COM call: the call's description,
    // possibly empty. The error's own text is the system's message for the
    // code, with the description in parentheses after it when there is one.
    std::optional<std::string> comDescription;
};

class Client {
  public:
    bool NonePtrZero = false;
    bool PtrNil = false;
    // True: a property an object lacks is absent from its row. False: the row
    // is dropped and the query's error is an ErrFieldMismatch.
    bool AllowMissingFields = false;

    // Runs wql and reads columns from each object; subColumns names, for a
    // column holding an object (or a list of them), the properties read from
    // it. A time-out of zero or less means no limit.
    queryResult Query(const std::string& wql, const std::vector<std::string>& columns,
                      const std::map<std::string, std::vector<std::string>>& subColumns,
                      std::chrono::nanoseconds timeout, const ConnectArgs& connect,
                      QueryTrace trace = nullptr) const;
};

// The process's default client (all flags false until a caller sets them).
Client& DefaultClient();

// The method path of a query with Methods, on the worker and bounded by
// timeout as Client::Query is: every object of query.Table (with
// query.Condition) is selected, its query.Columns read and each of
// query.Methods called without arguments. Gives the rows and an error in the
// method path's own texts ("failed to connect to namespace ...", "timeout").
queryResult QueryMethods(const windata::WMIQuery& query, std::chrono::nanoseconds timeout,
                         QueryTrace trace = nullptr);

// Test seam: called with the WQL text inside the COM work of each query and
// method call, on the worker thread, just before the query is executed. An
// empty function removes it.
void SetQueryHookForTesting(std::function<void(const std::string& wql)> hook);

namespace wmidetail {

struct QueryInput {
    std::string wql;
    std::vector<std::string> columns;
    std::map<std::string, std::vector<std::string>> subColumns;
    ConnectArgs connect;
    bool allowMissingFields = false;
};

// The COM state of the worker thread: created on it before its first query,
// it initialises COM there and keeps the locator and the connections.
class Session {
  public:
    virtual ~Session() = default;
    // The COM work of one query.
    virtual queryResult Query(const QueryInput& in) = 0;
    // The COM work of one query with Methods.
    virtual queryResult Methods(const windata::WMIQuery& query) = 0;
};
std::unique_ptr<Session> NewSession();
// Runs the test hook, if any.
void RunQueryHook(const std::string& wql);
// The text the method path queries: "SELECT * FROM <Table>", with
// " WHERE <Condition>" when there is one; WQLQuery plays no part.
std::string MethodQueryText(const windata::WMIQuery& query);

}  // namespace wmidetail

}  // namespace quillet::connectors
