// The WMI query engine: runs one WQL query against the WMI service and gives
// every requested property of every returned object as text.
//
// All queries of the process are serialised by one lock, held from before COM
// initialisation to after the last release, and each runs on an operating-
// system thread of its own. With a positive time-out the caller waits at most
// that long and is answered "timeout"; the query itself runs on to its end and
// keeps the lock until then, so the next query waits for it.
#pragma once

#include <chrono>
#include <functional>
#include <map>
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
                      std::chrono::nanoseconds timeout, const ConnectArgs& connect) const;
};

// The process's default client (all flags false until a caller sets them).
Client& DefaultClient();

// Test seam: called with the WQL text inside each query's COM work, under the
// process-wide lock, just before the query is executed. An empty function
// removes it.
void SetQueryHookForTesting(std::function<void(const std::string& wql)> hook);

namespace wmidetail {

struct QueryInput {
    std::string wql;
    std::vector<std::string> columns;
    std::map<std::string, std::vector<std::string>> subColumns;
    ConnectArgs connect;
    bool allowMissingFields = false;
};

// The COM work of one query on the calling thread (the lock is already held).
queryResult queryBase(const QueryInput& in);
// Runs the test hook, if any.
void RunQueryHook(const std::string& wql);

}  // namespace wmidetail

}  // namespace quillet::connectors
