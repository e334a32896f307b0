// The interface through which discovery reads the machine: WMI queries,
// registry trees, commands, PowerShell scripts and URLs, either one at a time
// or as a declared batch whose results are then read back by key.
//
// Every operation that takes a callback calls it at most once, with the data
// read, and returns the callback's status unchanged; when the read fails the
// callback is not called and the status of the connector's failure rule is
// returned ("nop" for an absent data source, "failed" otherwise).
//
// longRun, which most operations take, marks a read that may take long. Only
// the batch of the discovery-service connector uses it: a batch so marked
// gets the service's long wait for its results. Every other operation, and
// the local connector, ignores it.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pkg/agent-types/types/score.h"
#include "pkg/agent-types/types/windata/net_registry_data.h"
#include "pkg/agent-types/types/windata/request.h"
#include "pkg/agent-types/types/windata/wmi_query.h"
#include "pkg/nvx-shared/result/result.h"

namespace quillet::types {
struct DiscoveryTarget;
}
namespace quillet::utils {
struct SimpleHeader;
}

namespace quillet::connectors {

using types::DiscoveryScoreStatus;

using WMICallback = std::function<DiscoveryScoreStatus(const windata::WMIRows& rows)>;
using RegistryCallback = std::function<DiscoveryScoreStatus(const windata::NetRegistryData& tree)>;
// A callback that owns the tree for the call and may take its parts.
using RegistryTakeCallback = std::function<DiscoveryScoreStatus(windata::NetRegistryData& tree)>;
using TextCallback = std::function<DiscoveryScoreStatus(const std::string& text)>;
using ExecuteCallback = std::function<DiscoveryScoreStatus(const std::string& stdoutText,
                                                           const std::string& stderrText)>;

// The kind of application a command of Execute belongs to.
using AppType = int;

// Capability bits of DoesSupport.
inline constexpr uint32_t SupportDiscoveryService = 1;  // the discovery-service connector
inline constexpr uint32_t SupportSidLookup = 2;         // no connector of this agent
inline constexpr uint32_t SupportLocal = 4;             // the local connector

// Rows of a SQL query: column name to the column's value.
using SQLRows = std::vector<std::map<std::string, std::any>>;

class Connector {
  public:
    virtual ~Connector() = default;

    // Hands the output the current batch stored under key to the callback.
    virtual DiscoveryScoreStatus CachedExecData(const std::string& key, bool longRun,
                                                const TextCallback& callback) = 0;
    // Hands the registry tree the current batch stored under key to the callback.
    virtual DiscoveryScoreStatus CachedRegistryData(const std::string& key, bool longRun,
                                                    const RegistryCallback& callback) = 0;
    // As CachedRegistryData for the last reader of key: the tree is taken
    // out of the batch, the callback may move its parts away, and the rest
    // is freed on return; a later read of key finds none.
    virtual DiscoveryScoreStatus TakeCachedRegistryData(const std::string& key, bool flag,
                                                        const RegistryTakeCallback& callback) = 0;
    // Hands the WMI rows the current batch stored under key to the callback.
    virtual DiscoveryScoreStatus CachedWMIData(const std::string& key, bool longRun,
                                               const WMICallback& callback) = 0;
    // The error the current batch stored under key (none when the read
    // succeeded; the cache's not-found error when the key was not stored),
    // for a log line that says why a value is missing. Counts nothing.
    virtual result::Error CachedWMIError(const std::string& key) const = 0;
    // True when the connector's capability mask shares a bit with capability.
    virtual bool DoesSupport(uint32_t capability) const = 0;
    // Runs an application command (an application record with Application,
    // Parameters, Parameters2 and Sudo); the local connector runs nothing and
    // answers the callback with two empty texts.
    virtual DiscoveryScoreStatus Execute(AppType kind, const std::any& command, bool longRun,
                                         const ExecuteCallback& callback) = 0;
    // Runs a declared batch and stores every result under its key, replacing
    // the previous batch. False: the batch ran and may be read; true: it was
    // refused or failed as a whole.
    virtual bool FillCacheForCommands(const std::vector<windata::Request>& requests,
                                      bool longRun) = 0;
    // Frees every result of the current batch once nothing reads them any
    // more; a later read by key finds none.
    virtual void ReleaseBatch() = 0;
    // Frees the result the current batch stored under key once its last
    // reader has read it; a later read of key finds none.
    virtual void ReleaseCached(const std::string& key) = 0;
    // Overwrites the target's TotalCmds, TotalCmdNotFound and TotalCmdErrors
    // with the connector's counters.
    virtual void FillCommandCounts(types::DiscoveryTarget& target) = 0;
    // Runs one command; the callback gets its output without surrounding white space.
    virtual DiscoveryScoreStatus GetExecData(const windata::WinExec& exec, bool longRun,
                                             const TextCallback& callback) = 0;
    // The remote host address; empty for the local connector.
    virtual std::string GetHost() const = 0;
    virtual bool GetNoSudo() const = 0;
    // Runs one PowerShell script; the callback gets its output.
    virtual DiscoveryScoreStatus GetPowerShellData(const std::string& script, bool longRun,
                                                   const TextCallback& callback) = 0;
    // Reads one registry tree (view marker honoured, no wildcard expansion).
    virtual DiscoveryScoreStatus GetRegistryData(const windata::RegistryRequest& request,
                                                 bool longRun,
                                                 const RegistryCallback& callback) = 0;
    virtual int GetSudoCmdCounter() const = 0;
    virtual std::string GetSudoError() const = 0;
    virtual bool GetSudoFailed() const = 0;
    virtual bool GetSudoerStatus() const = 0;
    // Reads a URL (an empty method is GET; header may be null); the callback
    // gets the body of any answer.
    virtual DiscoveryScoreStatus GetUrlData(const std::string& url, const std::string& method,
                                            const utils::SimpleHeader* header, bool longRun,
                                            const TextCallback& callback) = 0;
    // The remote user name; empty for the local connector.
    virtual std::string GetUsername() const = 0;
    // Runs one WMI query; the callback gets the rows.
    virtual DiscoveryScoreStatus GetWMIData(const windata::WMIQuery& query, bool longRun,
                                            const WMICallback& callback) = 0;
    // Runs a SQL Server query through the connector; the local connector
    // answers no rows and "not implemented".
    virtual result::Result<SQLRows> RunMSSQLQuery(const std::string& connectionString,
                                                  const std::string& query) = 0;
};

}  // namespace quillet::connectors
