// The connector of the discovery-service link: every WMI query, registry
// read, command, PowerShell script, URL read and SQL Server query becomes a
// request that the local discovery service runs against a remote host.
#pragma once

#include <any>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pkg/agent-types/connectors/nonix_connector.h"
#include "pkg/agent-types/types/command_command.h"
#include "pkg/zwp/wire.h"

namespace quillet::connectors {

class ZWPConnector : public nonixConnector {
  public:
    // Kept for the builder; nothing here reads them.
    std::vector<std::map<std::string, std::any>> FailedCredentials;
    std::vector<std::string> Offline;
    // The runner of the service calls; set by the builder.
    std::shared_ptr<types::ProcessCommands> cmdRunner;

    ZWPConnector() { supported = SupportDiscoveryService; }

    // Checks and replaces the caches as the local connector does, sends the
    // whole batch in one call (flag: long run) and stores every result under
    // its key. Gives the call's fatal flag (true also for a refused batch).
    bool FillCacheForCommands(const std::vector<windata::Request>& requests, bool flag) override;

    DiscoveryScoreStatus GetWMIData(const windata::WMIQuery& query, bool flag,
                                    const WMICallback& callback) override;
    DiscoveryScoreStatus GetRegistryData(const windata::RegistryRequest& request, bool flag,
                                         const RegistryCallback& callback) override;
    DiscoveryScoreStatus GetExecData(const windata::WinExec& exec, bool flag,
                                     const TextCallback& callback) override;
    DiscoveryScoreStatus GetPowerShellData(const std::string& script, bool flag,
                                           const TextCallback& callback) override;
    DiscoveryScoreStatus GetUrlData(const std::string& url, const std::string& method,
                                    const utils::SimpleHeader* header, bool flag,
                                    const TextCallback& callback) override;
    // One "mssql_query_exec" request through RunZWPCommand.
    result::Result<SQLRows> RunMSSQLQuery(const std::string& connectionString,
                                          const std::string& query) override;

    // One long-run call; the first result's data is a JSON list of texts each
    // holding a JSON list of row objects, or a JSON list of row objects.
    // Values keep their JSON kinds: std::string, double, bool, nullptr, and
    // json::Value for lists and objects.
    result::Result<SQLRows> RunZWPCommand(const std::vector<zwp::NetCommand>& commands);

    // The runner's call with the connector's target and settings; a failure
    // is kept in LastError.
    types::ZWPRun requestNetService(bool longRun, const std::vector<zwp::NetCommand>& commands);

    // The tree's path becomes path, and every child's the parent's path, "\"
    // and the child's name, down the whole tree.
    static void prepareRegistryPath(const std::string& path, windata::NetRegistryData& tree);

  private:
    // The steps of FillCacheForCommands. The request records of the batch,
    // each request counted; a command refused is cached with its refusal.
    std::vector<zwp::NetCommand> batchRecords(const std::vector<windata::Request>& requests);
    // Every result of the answer decoded, logged and cached under its key:
    // how many were read.
    int64_t storeBatchResults(const std::vector<zwp::NetRunResult>& results);
    // One result of its kind: true when it was read. lastParse is the
    // decoding error of the latest exec or registry result (none when it was
    // read); the line of a failed WMI result shows it.
    bool storeExecResult(const zwp::NetRunResult& r, result::Error& lastParse);
    bool storeRegistryResult(const zwp::NetRunResult& r, result::Error& lastParse);
    bool storeWMIResult(const zwp::NetRunResult& r, const result::Error& lastParse);

    // One request with the long-run flag off: its first result; the call's
    // error, "Invalid results structure" for an empty answer, or the first
    // result's error. With a label the failure is logged at DEBUG level.
    result::Result<zwp::NetRunResult> directCall(const zwp::NetCommand& command, const char* label);
};

// The request records of the descriptors; inBatch adds the batch-only fields.
zwp::NetCommand WMIRecord(const windata::WMIQuery& query, bool inBatch);
zwp::NetCommand RegistryRecord(const windata::RegistryRequest& request, bool inBatch);
// A command whose machine values cannot be written safely for cmd is refused.
result::Result<zwp::NetCommand> ExecRecord(const windata::WinExec& exec,
                                           const std::string& shareSpec, bool inBatch);

// A registry tree as the service sends it (Name, Path, Properties, Children).
result::Result<windata::NetRegistryData> DecodeRegistryTree(const std::string& text);

}  // namespace quillet::connectors
