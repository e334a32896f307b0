// The agent's own steps of a run: the real logger, environment, files,
// identity and user name, and the server, discovery and delivery steps as far
// as they are built.
#pragma once

#include <memory>

#include "cmd/quillet/run.h"

namespace quillet::types {
class Module;
}

namespace quillet::cmd {

class AgentSteps : public RunSteps {
  public:
    nvxlogger::Logger NewLogger(const nvxlogger::Options& options) override;
    nvxlogger::Logger NewNoLogger() override;

    bool ParseURLKey(RunContext& ctx) override;
    std::optional<std::string> Getenv(const std::string& name) override;
    result::Result<std::string> ReadKeyFile(const std::string& path) override;
    result::Result<std::string> ReadBoundedFile(const std::string& path, size_t limit) override;

    bool FetchServerLists(RunContext& ctx) override;
    void ParsePublicKey(RunContext& ctx) override;
    remote_tools::UpdateResult CheckForUpdate(RunContext& ctx) override;

    result::Result<std::string> AgentIdentity(RunContext& ctx) override;
    result::Result<std::string> NewJobId() override;

    void BuildDiscovery(RunContext& ctx) override;
    std::string CurrentUserName() override;
    std::chrono::system_clock::time_point Now() override;

    std::shared_ptr<types::Payload> GetPayload(RunContext& ctx) override;
    void PreparePayload(RunContext& ctx, types::Payload& payload,
                        const TargetFields& fields) override;
    std::shared_ptr<types::Payload> ClusterPayload(types::Payload& host) override;
    void PropagateTargetData(types::Payload& host, types::Payload& cluster) override;
    bool PostPayload(RunContext& ctx, types::Payload& payload) override;

  private:
    // The discovery module of the run; null until the Windows module is built.
    std::shared_ptr<types::Module> module_;
};

// The operating-system parts of the agent's steps.
std::string CurrentAccountName();
// The machine's host name; empty when it cannot be determined.
std::string HostName();
// The local connector and the discovery module around the run's settings;
// null where this build has no discovery module.
// levelData, when set, is the module's third-level work.
std::shared_ptr<types::Module> NewDiscoveryModule(
    settings::Settings& settings, const std::optional<settings::LevelData>& levelData);

}  // namespace quillet::cmd
