// The innermost layer of a connector: the run's logger and settings, the
// remote-access fields (empty for the local connector), the sudo outcome, the
// command counters and the capability mask, with their plain readers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pkg/agent-types/connectors/connector.h"
#include "pkg/nvx-shared/nvxlogger/nvxlogger.h"
#include "pkg/nvx-shared/result/result.h"

namespace quillet::settings {
struct Settings;
}

namespace quillet::connectors {

// Binary paths by name, and by tag and name.
struct CommandMaker {
    std::map<std::string, std::vector<std::string>> Binaries;
    std::map<std::string, std::map<std::string, std::vector<std::string>>> TaggedBinaries;
};

class basicConnector : public Connector {
  public:
    nvxlogger::Logger Logger;
    settings::Settings* Settings = nullptr;  // owned by the entry point
    int OS = 0;
    std::string RemoteHostAddress;
    std::string RemoteHostUsername;
    std::string RemoteHostPassword;
    int RemoteHostPort = 0;
    std::string RemoteHostPrivateKey;  // bytes
    std::string SudoPath;
    std::shared_ptr<connectors::CommandMaker> CommandMaker;
    std::string Context;
    result::Error LastError;
    bool NoSudo = false;
    bool Sudoer = false;
    bool SudoFailed = false;
    std::string SudoError;
    int SudoCmdCounter = 0;

    // Commands run, commands whose source was absent, commands that failed.
    int64_t totalCmds = 0;
    int64_t totalCmdNotFound = 0;
    int64_t totalCmdErrors = 0;

    uint32_t supported = 0;
    std::map<std::string, std::vector<std::string>> banner;

    bool DoesSupport(uint32_t capability) const override { return (supported & capability) != 0; }
    std::string GetHost() const override { return RemoteHostAddress; }
    std::string GetUsername() const override { return RemoteHostUsername; }
    void FillCommandCounts(types::DiscoveryTarget& target) override;
    bool GetSudoFailed() const override { return SudoFailed; }
    std::string GetSudoError() const override { return SudoError; }
    bool GetSudoerStatus() const override { return Sudoer; }
    bool GetNoSudo() const override { return NoSudo; }
    int GetSudoCmdCounter() const override { return SudoCmdCounter; }
};

}  // namespace quillet::connectors
