// The client of the local discovery service: form requests over its stream
// socket, the mode probe, result files, and the two forms of its answers.
#pragma once

#include <chrono>
#include <map>
#include <string>

#include "pkg/nvx-shared/nvxlogger/nvxlogger.h"
#include "pkg/nvx-shared/result/result.h"
#include "pkg/zwp/wire.h"

namespace quillet::zwp {

// Where the service is reached and where it leaves its result files.
struct ClientConfig {
    std::string socketPath;
    std::string resultsDir;
};

// The process's configuration: the "kq" socket "dot-net-discovery-api.sock"
// and the results directory beside the sockets, unless replaced.
ClientConfig CurrentConfig();
void SetConfig(const ClientConfig& config);

struct ApiAnswer {
    std::string body;
    int status = 0;
    bool fatal = false;
    result::Error err;
};

// One POST of the form fields to "/api/discovery/<name>"; the time-out covers
// the whole exchange. A status outside 200-299 is an error (with the fatal
// flag of the service's refusal) and gives no body or status.
ApiAnswer commanZwpAPICall(const std::string& name,
                           const std::map<std::string, std::string>& fields,
                           std::chrono::milliseconds timeout, const nvxlogger::Logger& logger);

// True when the service answers the mode probe with exactly "legacy".
bool isLegacyMode(const std::string& zwpId, const nvxlogger::Logger& logger);

// Reads and removes the result file the service named, under its lock,
// waiting for the lock until the deadline. Only a regular file inside the
// results directory is accepted.
result::Result<std::string> waitForResults(const std::string& path, const nvxlogger::Logger& logger,
                                           std::chrono::steady_clock::time_point deadline);

// The current form of an answer: the results record, or a single result.
result::Result<NetRunResults> processResults(const std::string& bytes);
// The legacy form: a list of legacy records.
result::Result<NetRunResults> ConvertLegacyRun(const std::string& bytes,
                                               const nvxlogger::Logger& logger);

}  // namespace quillet::zwp
