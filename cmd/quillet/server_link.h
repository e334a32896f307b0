// The agent's requests to the server's bulk device endpoint: the check-in
// that fetches the filter lists, and the delivery of one payload inside the
// delivery record.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "cmd/quillet/run.h"
#include "pkg/agent-types/settings/discovery_options.h"
#include "pkg/nvx-shared/json/writer.h"
#include "pkg/platform/http.h"

namespace quillet::cmd {

using HttpFunc =
    std::function<result::Result<platform::HttpResponse>(const platform::HttpRequest&)>;

inline constexpr const char* kBulkEndpoint = "/api/1.0/device/bulk/";

// "nvxagent_windows_amd64_v<version>".
std::string SourceHeader(const std::string& version);

// Writes one payload as a JSON value.
using PayloadWriter = std::function<void(json::Writer&)>;

// The delivery record around one payload, as compact JSON, with the payload
// written straight into it.
std::string WSDataJson(const settings::VServerDiscoveryOptions& options, const std::string& jobId,
                       int level, const PayloadWriter& writePayload);
// The delivery record of the run's task around one payload.
std::string RequestDocument(RunContext& ctx, const PayloadWriter& writePayload);

// Appends to out the masked copy of a document for logs and printing: every
// configured secret and every password inside connection strings or captured
// configuration texts replaced by "<secret>".
void AppendMaskedDocument(std::string& out, const std::string& json,
                          const settings::Settings& settings);

// Every exchange with the server is bounded: a connection that is not made in
// time, or an answer that is not complete in time, is a failed exchange.
inline constexpr std::chrono::milliseconds kServerConnectTimeout = std::chrono::seconds(30);
inline constexpr std::chrono::milliseconds kCheckInTimeLimit = std::chrono::minutes(2);
// Enough for a large payload.
inline constexpr std::chrono::milliseconds kDeliveryTimeLimit = std::chrono::minutes(10);

// The check-in: true when the server answered with a 2xx status; the lists
// and ignore values of the answer are stored in the settings.
bool FetchServerLists(RunContext& ctx, const HttpFunc& http = platform::HttpDo);

// Delivers one delivery record (RequestDocument), or prints it in the dry-run
// and offline modes; true when it counts as delivered or printed. The record
// is given up as soon as its envelope is made.
bool PostRequestDocument(RunContext& ctx, std::string document,
                         const HttpFunc& http = platform::HttpDo);

}  // namespace quillet::cmd
