// The platform-independent discovery core that a platform module embeds: the
// machine access, settings and logger of the run, the payload under
// construction with its target, the lists of services and processes that the
// application discoverers read, and the count of faults caught by the guards.
#pragma once

#include <any>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "pkg/agent-types/connectors/connector.h"
#include "pkg/agent-types/modules/common/common_payload_interface.h"
#include "pkg/agent-types/types/payload.h"
#include "pkg/agent-types/types/process.h"
#include "pkg/nvx-shared/nvxlogger/nvxlogger.h"

namespace quillet::settings {
struct Settings;
struct LevelData;
}  // namespace quillet::settings

namespace quillet::common {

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
    // Database and configuration-file discovery of a third-level task.
    void level3Discovery(types::Payload& payload);
    void level3DatabaseDiscovery(types::Payload& payload, const settings::LevelData& data);
    void level3AppCompDiscovery(types::Payload& payload, const settings::LevelData& data);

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
