// The platform-independent discovery core that a platform module embeds: the
// machine access, settings and logger of the run, the payload under
// construction with its target, the lists of services and processes that the
// application discoverers read, and the count of faults caught by the guards.
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pkg/agent-types/connectors/connector.h"
#include "pkg/agent-types/modules/common/app_process.h"
#include "pkg/agent-types/modules/common/common_payload_interface.h"
#include "pkg/agent-types/types/apps.h"
#include "pkg/agent-types/types/payload.h"
#include "pkg/agent-types/types/process.h"
#include "pkg/nvx-shared/nvxlogger/nvxlogger.h"

namespace quillet::settings {
struct Settings;
struct LevelData;
}  // namespace quillet::settings

namespace quillet::common {

// "address;count", the address "*" written as "::" (ipv6) or "0.0.0.0".
std::string formatRemoteIPCount(const std::string& address, int64_t count, bool ipv6);

class CommonModule {
  public:
    bool newed = false;                       // set by whoever builds the module
    CommonPayloadInterface* _impl = nullptr;  // the platform module (not owned)
    std::shared_ptr<connectors::Connector> Connector;
    settings::Settings* Settings = nullptr;  // owned by the entry point
    nvxlogger::Logger Logger;
    std::vector<types::Process> Processes;
    std::vector<std::string> RawProcesses;
    std::vector<types::ServiceData> Services;
    types::DiscoveryTarget* Scores = nullptr;  // the target of payload
    int64_t panics = 0;
    std::shared_ptr<types::Payload> payload;
    std::any LevelData;  // a settings::LevelData for third-level discovery, or nothing

    // Builds the host's payload: the device, then every collector whose
    // switch is on, in the fixed order. Null when the device has no name, when
    // the module was not set up, or when a fault reached the builder's guard.
    std::shared_ptr<types::Payload> GetPayload();

    // Parse warnings = faults caught; then the connector's command counters.
    void FillErrorCounts(types::DiscoveryTarget& target);
    bool GetNoSudo();
    bool GetSudoerStatus();
    int64_t GetSudoCmdCounter();
    bool GetSudoFailed();
    std::string GetSudoError();
    // The core knows no operating system.
    std::string GetOSString() { return std::string(); }
    void GetRootSSHPermission(types::Payload&) {}

    // The cloud instance identity of the host.
    void GetProviderUniqueIdentifer(types::Device& device);
    bool getAWSUniqueIdentifer(types::Device& device);
    bool getAzureUniqueIdentifer(types::Device& device);
    bool getGCPUniqueIdentifer(types::Device& device);
    bool getOracleUniqueIdentifer(types::Device& device);
    bool getOracleInfo(types::Device& device, const std::string& instanceUrl,
                       const std::string& vnicsUrl, const std::string& volumesUrl,
                       const utils::SimpleHeader* header);

    // Where the instance metadata services answer: one address that Amazon
    // Web Services, Microsoft Azure and Oracle Cloud share, and the Google
    // Cloud metadata host; each request's overall limit, connect included.
    struct CloudMetadataSettings {
        std::string Endpoint = "http://169.254.169.254";
        std::string GCPEndpoint = "http://metadata.google.internal";
        std::chrono::milliseconds Limit{3000};
    };
    CloudMetadataSettings CloudMetadata;
    // Reads one metadata URL: the body of an answer with HTTP status 200 and
    // "ok", otherwise no text and "failed". Direct (never through a proxy) and
    // bounded by CloudMetadata.Limit unless replaced (tests replace it).
    using MetadataReader = std::function<TextAndStatus(
        const std::string& url, const std::string& method, const utils::SimpleHeader* header)>;
    MetadataReader ReadMetadata;
    TextAndStatus ReadMetadataURL(const std::string& url, const std::string& method,
                                  const utils::SimpleHeader* header);
    // Database and configuration-file discovery of a third-level task.
    void level3Discovery(types::Payload& payload);
    void level3DatabaseDiscovery(types::Payload& payload, const settings::LevelData& data);
    void level3AppCompDiscovery(types::Payload& payload, const settings::LevelData& data);

    // Aggregates raw port entries into one entry per service and role with
    // its listeners and clients and a count per remote address; the
    // entries are first tied to services, then (when processes is not null)
    // to processes. The IP list is not read.
    std::vector<types::ServicePortsData> ProcessServicePorts(
        const std::vector<types::ServiceData>& services, const std::vector<types::IP>& ips,
        const std::vector<types::Process>* processes, std::vector<types::ServicePortsData>& raw);

    // Reads a URL through the connector; the body of any answer and the status.
    TextAndStatus WebRequest(const std::string& url, const std::string& method,
                             const utils::SimpleHeader* header);

    // The fault guard of a collector: runs body and returns its result; a
    // fault is counted, logged at PANIC with its stack, and fallback returned.
    template <class T, class F>
    T Guarded(T fallback, F&& body) noexcept {
        try {
            return body();
        } catch (...) {
            Recover(std::current_exception(), Logger);
        }
        return fallback;
    }
    template <class F>
    bool GuardedStep(F&& body) noexcept {
        try {
            body();
            return true;
        } catch (...) {
            Recover(std::current_exception(), Logger);
        }
        return false;
    }

    // Application matching. The services and processes that belong to an
    // application: those whose path (service Path, process ExecutablePath or
    // Cmd, raw line) begins with path, ignoring case, and those with a word of
    // their name beginning with one of names. Every entry is a new record.
    std::vector<std::shared_ptr<types::ServiceData>> FindAndMarkServices(
        const std::string& path, const std::vector<std::string>& names) const;
    // Without byWords: the text begins with the pattern (ignoring case). With
    // it: a word of the text (cut at blanks, apostrophes, slashes, commas)
    // does. An empty pattern or text never matches.
    static bool checkServiceMatch(const std::string& pattern, const std::string& text,
                                  bool byWords);
    // Merges the record into the first compatible entry (names, user and
    // process id equal or unknown on one side), or appends it.
    static std::vector<std::shared_ptr<types::ServiceData>> combineAddService(
        std::vector<std::shared_ptr<types::ServiceData>> list,
        const std::shared_ptr<types::ServiceData>& record);
    // A service record from a "user name pid command..." process line; none
    // for a line of fewer than three fields.
    static std::shared_ptr<types::ServiceData> GetServiceFromProcess(const std::string& line);

    // The services whose ServiceName or DisplayName contains text
    // (case-sensitive), in list order.
    static std::vector<AppProcess> GetServiceFromSpecs(
        const std::vector<std::shared_ptr<types::ServiceData>>& services, const std::string& text);
    // The last of those; fullCommand and specIndex are written only when one
    // was found.
    static std::shared_ptr<types::ServiceData> GetServiceFromSpec(
        const std::vector<std::shared_ptr<types::ServiceData>>& services, const std::string& text,
        std::string& fullCommand, int64_t& specIndex);
    // The name holding text and its position: the ServiceName first, then the
    // DisplayName; an empty text and -1 when neither holds it.
    static std::pair<std::string, int64_t> GetServiceFromSpecServiceProc(
        const std::shared_ptr<types::ServiceData>& service, const std::string& text);

    // Oracle texts. The listener status: endpoints and services into the
    // record; true when a line was read. The tnsnames file: instances and
    // protocols; true when a non-empty entry was found.
    bool OracleParseStatus(const std::vector<std::string>& lines, types::DataBaseData& record,
                           const std::shared_ptr<types::ServiceData>& serviceRecord,
                           const std::string& sid, const std::string& dataPath,
                           const std::string& userName, const std::string& version) const;
    bool OracleParseTnsNames(const std::string& text, types::DataBaseData& record) const;

    // Merges status into the scores of keys on the payload's target.
    void AddScore(bool keep, const types::DiscoveryScoreStatus& status,
                  const std::vector<types::DiscoveryQualityField>& keys);

  protected:
    // Counts the fault and hands it to the logger.
    void Recover(std::exception_ptr fault, const nvxlogger::Logger& logger) noexcept;

  private:
    std::shared_ptr<types::Payload> buildPayload();
    void applyPartTotals(const std::vector<types::Part>& parts);
};

}  // namespace quillet::common
