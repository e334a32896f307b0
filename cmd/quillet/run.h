// The run sequence of one discovery pass: options, settings, logger, server
// address and key, check-in, update, identity, discovery, preparation,
// delivery and the result line. Every step that reaches the machine, the
// network or the file system goes through RunSteps, so the sequence and each
// of its endings can be driven by a fake.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cmd/quillet/console.h"
#include "cmd/quillet/options.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/nvx-shared/nvxlogger/nvxlogger.h"
#include "pkg/nvx-shared/result/result.h"
#include "pkg/remote_tools/update_outcome.h"

namespace quillet::types {
struct Payload;
}

namespace quillet::cmd {

// What a run shares with its steps.
struct RunContext {
    settings::Settings& settings;
    const CommandLine& commandLine;
    Console& console;
    std::string version;      // the build version text
    std::string platformTag;  // third record of the appended configuration
    // Third-level work handed over by a task supplier (kLevelDataVariable).
    std::optional<settings::LevelData> levelData;
    const Options& options() const { return commandLine.Get(); }
    const nvxlogger::Logger& logger() const { return settings.Logger; }
};

// The run's values that preparation writes into the payload's target.
struct TargetFields {
    std::string jobId;     // the agent identity
    std::string userName;  // account running the agent, "Unknown" when not known
    bool filterServices = false;
    bool filterSoftware = false;
    std::chrono::system_clock::time_point startTime;
};

// The environment variable that names the level-data file of a task supplier.
inline constexpr char kLevelDataVariable[] = "QUILLET_LEVEL_DATA";

class RunSteps {
  public:
    virtual ~RunSteps() = default;

    // The file logger in the working directory, or the silent logger.
    virtual nvxlogger::Logger NewLogger(const nvxlogger::Options& options) = 0;
    virtual nvxlogger::Logger NewNoLogger() = 0;

    // Server address, public key and platform tag from the appended block or
    // the encrypted configuration file; false when neither could be read.
    virtual bool ParseURLKey(RunContext& ctx) = 0;
    virtual std::optional<std::string> Getenv(const std::string& name) = 0;
    // The public key file: an error with an empty text when it is missing or
    // not a regular file, with a text that says why when it cannot be used.
    virtual result::Result<std::string> ReadKeyFile(const std::string& path) = 0;
    // The whole file; an error when it cannot be read or holds more than limit bytes.
    virtual result::Result<std::string> ReadBoundedFile(const std::string& path, size_t limit) = 0;

    // The check-in that fetches the server's filter lists.
    virtual bool FetchServerLists(RunContext& ctx) = 0;
    // Parses Norvane.PublicKey for the update check.
    virtual void ParsePublicKey(RunContext& ctx) = 0;
    virtual remote_tools::UpdateResult CheckForUpdate(RunContext& ctx) = 0;

    // The agent identity (identity file) and a fresh job identifier; errors
    // only when the secure random source fails.
    virtual result::Result<std::string> AgentIdentity(RunContext& ctx) = 0;
    virtual result::Result<std::string> NewJobId() = 0;

    // Builds the local connector and the Windows module around the settings.
    virtual void BuildDiscovery(RunContext& ctx) = 0;
    // The current user's account name; empty when it cannot be determined.
    virtual std::string CurrentUserName() = 0;
    virtual std::chrono::system_clock::time_point Now() = 0;

    // The module's payload; null when there is none (no device name).
    virtual std::shared_ptr<types::Payload> GetPayload(RunContext& ctx) = 0;
    // Prepares the payload and writes the run's values into it and its target.
    virtual void PreparePayload(RunContext& ctx, types::Payload& payload,
                                const TargetFields& fields) = 0;
    // The cluster-node payload of the host payload, or null.
    virtual std::shared_ptr<types::Payload> ClusterPayload(types::Payload& host) = 0;
    // Copies the host's target metadata into the cluster node's target.
    virtual void PropagateTargetData(types::Payload& host, types::Payload& cluster) = 0;
    // Delivers one payload (or prints it in the dry-run and offline modes);
    // afterwards the payload keeps only its target and its cluster node.
    virtual bool PostPayload(RunContext& ctx, types::Payload& payload) = 0;
};

// Writes the result line unless the quiet option is set.
void PrintResult(RunContext& ctx, bool connection, bool collected, bool queued,
                 const std::vector<std::string>& extra = {});

// One pass of the agent. args are the program path and its arguments (UTF-8).
// Returns the process exit code: 2 for an option that does not parse, else 0.
int Run(const std::vector<std::string>& args, RunSteps& steps, Console& console,
        const std::string& version);

}  // namespace quillet::cmd
