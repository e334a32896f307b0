/*
 * Sends WMI, registry, exec and SQL requests to a remote host through a discovery-service runner,
 * and turns the answers into rows, registry trees or text. Requests become NetCommand records, and
 * a record carries its Key only when it is part of a batch. FillCacheForCommands sends a whole
 * batch in one run and files each answer by key in CachedWMI, CachedRegistry or CachedExec. The
 * Get*Data methods instead make one direct call each and hand the decoded answer to a callback.
 * Every run goes through requestNetService, which records failures in LastError. totalCmds and
 * totalCmdErrors count commands and failures across both paths.
 */
#include "pkg/agent-types/connectors/zwp_connector.h"

#include <string_view>

#include "pkg/agent-types/settings/dump.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/utils/generic_json.h"
#include "pkg/agent-types/utils/password_mask.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/json/reader.h"

namespace quillet::connectors {

namespace {

// This is a relative path. GetPowerShellData and GetUrlData run it with -Command and the script as
// one literal argument.
constexpr char kPowerShell[] = "WindowsPowerShell\\v1.0\\powershell.exe";
constexpr char kInvalidResults[] = "Invalid results structure";

// The answer must be a JSON string or null. "\"abc\"" gives abc, "null" gives an empty text, and a
// number or list is an error.
result::Result<std::string> DecodeText(const std::string& data) {
    auto v = json::Parse(data);
    if (!v.ok()) return v.error();
    if (v.value().IsNull()) return std::string();
    const std::string* s = v.value().AsString();
    if (!s) return result::Error("json: the command output is not a string");
    return *s;
}

// Builds the tree recursively. Absent or null members leave their fields at defaults, and a null
// property value becomes "".
result::Result<windata::NetRegistryData> TreeFrom(const json::Value& v) {
    windata::NetRegistryData out;
    if (v.IsNull()) return out;
    const json::Value::Map* m = v.AsMap();
    if (!m) return result::Error("json: a registry tree is not an object");
    // An absent or null key yields an empty error and leaves the field untouched. Only a value of
    // the wrong kind fails.
    auto text = [&](const char* key, std::string& field) -> result::Error {
        auto it = m->find(key);
        if (it == m->end() || it->second.IsNull()) return {};
        const std::string* s = it->second.AsString();
        if (!s)
            return result::Error(std::string("json: the registry member ") + key +
                                 " is not a string");
        field = *s;
        return {};
    };
    if (auto e = text("Name", out.Name)) return e;
    if (auto e = text("Path", out.Path)) return e;
    // Properties are collected as pairs in the map's key order before FromPairs builds the value
    // set.
    if (auto it = m->find("Properties"); it != m->end() && !it->second.IsNull()) {
        const json::Value::Map* props = it->second.AsMap();
        if (!props) return result::Error("json: the registry properties are not an object");
        windata::RegistryValues::Pairs values;
        values.reserve(props->size());
        for (const auto& [name, value] : *props) {
            if (value.IsNull()) {
                values.emplace_back(name, "");
                continue;
            }
            const std::string* s = value.AsString();
            if (!s)
                return result::Error("json: the registry property " + name + " is not a string");
            values.emplace_back(name, *s);
        }
        out.Properties = windata::RegistryValues::FromPairs(std::move(values));
    }
    // A single malformed child fails the whole tree, not just that branch.
    if (auto it = m->find("Children"); it != m->end() && !it->second.IsNull()) {
        const json::Value::List* children = it->second.AsList();
        if (!children) return result::Error("json: the registry children are not a list");
        for (const json::Value& c : *children) {
            auto child = TreeFrom(c);
            if (!child.ok()) return child.error();
            out.Children.push_back(std::move(child).value());
        }
    }
    return out;
}

// A JSON list of row objects appended to rows; values keep their JSON kinds.
result::Error AppendRows(const std::string& text, SQLRows& rows) {
    // A JSON null is an empty answer: no rows and no error.
    auto v = json::Parse(text);
    if (!v.ok()) return v.error();
    if (v.value().IsNull()) return {};
    const json::Value::List* list = v.value().AsList();
    if (!list) return result::Error("json: the query rows are not a list");
    // Rows go into a local list first and are appended only once every item has read. A failing
    // text therefore leaves the caller's rows unchanged.
    SQLRows read;
    for (const json::Value& item : *list) {
        std::map<std::string, std::any> row;
        if (!item.IsNull()) {
            const json::Value::Map* m = item.AsMap();
            if (!m) return result::Error("json: a query row is not an object");
            for (const auto& [k, value] : *m) {
                // Nulls, then numbers, then strings, then booleans are tried in turn, and any
                // other value is stored as its json::Value. {"n":3,"b":true,"o":{}} gives n as the
                // double 3.0, b as true and o as the value itself. A null item becomes an empty
                // row.
                double d = 0;
                if (value.IsNull()) {
                    row[k] = nullptr;
                } else if (json::NumberAsDouble(value, d)) {
                    row[k] = d;
                } else if (const std::string* s = value.AsString()) {
                    row[k] = *s;
                } else if (const bool* b = value.AsBool()) {
                    row[k] = *b;
                } else {
                    row[k] = value;
                }
            }
        }
        read.push_back(std::move(row));
    }
    for (auto& r : read) rows.push_back(std::move(r));
    return {};
}

}  // namespace

// Key is set only in a batch, because batch answers are matched back to their cache entries by
// key.
zwp::NetCommand WMIRecord(const windata::WMIQuery& query, bool inBatch) {
    zwp::NetCommand c;
    c.Type = "wmi";
    c.Command = query.GenerateQuery();
    c.LinkedKey = query.LinkedKey;
    c.LinkedIgnore = query.LinkedIgnore;
    c.Columns = query.Columns;
    c.Namespace = query.Namespace;
    c.AuthenticationLevel = query.AuthenticationLevel;
    c.Methods = query.Methods;
    if (inBatch) c.Key = query.Key;
    return c;
}

// Unlike a WMI record, a registry or exec record carries LinkedIgnore only inside a batch.
zwp::NetCommand RegistryRecord(const windata::RegistryRequest& request, bool inBatch) {
    zwp::NetCommand c;
    c.Type = "registry";
    c.Command = request.Command;
    c.LinkedKey = request.LinkedKey;
    c.Depth = request.Depth;
    c.Properties = request.Properties;
    c.IgnoreSubtrees = request.IgnoreSubtrees;
    if (inBatch) {
        c.Key = request.Key;
        c.LinkedIgnore = request.LinkedIgnore;
    }
    return c;
}

// Building the command line can fail, and the error is returned with no record made. SystemCommand
// is the inverse of NonSystem.
result::Result<zwp::NetCommand> ExecRecord(const windata::WinExec& exec,
                                           const std::string& shareSpec, bool inBatch) {
    auto line = exec.GenerateCommand();
    if (!line.ok()) return line.error();
    zwp::NetCommand c;
    c.Type = "exec";
    c.Command = std::move(line).value();
    c.LinkedKey = exec.LinkedKey;
    c.ShareSpec = shareSpec;
    c.SystemCommand = !exec.NonSystem;
    if (inBatch) {
        c.Key = exec.Key;
        c.LinkedIgnore = exec.LinkedIgnore;
    }
    return c;
}

result::Result<windata::NetRegistryData> DecodeRegistryTree(const std::string& text) {
    auto v = json::Parse(text);
    if (!v.ok()) return v.error();
    return TreeFrom(v.value());
}

// Overwrites every node's Path with its parent's path, a backslash and its name. A root
// "HKLM\Soft" with child A and grandchild B gives A the path "HKLM\Soft\A" and B the path
// "HKLM\Soft\A\B".
void ZWPConnector::prepareRegistryPath(const std::string& path, windata::NetRegistryData& tree) {
    tree.Path = path;
    for (auto& child : tree.Children) prepareRegistryPath(path + "\\" + child.Name, child);
}

// Without a runner the call fails at once and the error is kept in LastError. The target's address
// and credentials come from the remote-host fields, while zwpId and the service-account choice
// come from Settings when it is set.
types::ZWPRun ZWPConnector::requestNetService(bool longRun,
                                              const std::vector<zwp::NetCommand>& commands) {
    types::ZWPRun run;
    if (!cmdRunner) {
        run.err = result::Error("no discovery-service runner");
        LastError = run.err;
        return run;
    }
    types::ZWPTarget target;
    target.first = false;
    target.address = RemoteHostAddress;
    target.username = RemoteHostUsername;
    target.password = RemoteHostPassword;
    target.longRun = longRun;
    target.useLAPS = false;
    if (Settings) {
        target.zwpId = Settings->VServerTask.RemoteCollectorZWP;
        target.useServiceAccount = Settings->AccessSettings.UseServiceAccount;
    }
    run = cmdRunner->RunZWP(target, commands, Logger, Settings);
    // On a run error the results are cleared, so no caller reads a partial answer.
    if (run.err) {
        LastError = run.err;
        run.results.Results.clear();
    }
    return run;
}

// Every request counts toward totalCmds, including an exec that is refused before sending. A
// request of any other kind is counted but adds no record.
std::vector<zwp::NetCommand> ZWPConnector::batchRecords(
    const std::vector<windata::Request>& requests) {
    const std::string shareSpec = Settings ? Settings->VServerTask.ShareSpec : "";
    std::vector<zwp::NetCommand> records;
    for (const auto& item : requests) {
        totalCmds++;
        if (auto* q = std::get_if<std::shared_ptr<windata::WMIQuery>>(&item)) {
            records.push_back(WMIRecord(**q, true));
        } else if (auto* r = std::get_if<std::shared_ptr<windata::RegistryRequest>>(&item)) {
            records.push_back(RegistryRecord(**r, true));
        } else if (auto* e = std::get_if<std::shared_ptr<windata::WinExec>>(&item)) {
            auto record = ExecRecord(**e, shareSpec, true);
            if (record.ok()) {
                records.push_back(std::move(record).value());
            } else {
                // Never sent; its lookup meets the refusal (and counts it).
                if (Logger)
                    Logger->Errorf("Exec refused, key %s, error: %+v", (*e)->Key, record.error());
                // Caching the refusal under the exec's key means a later lookup finds this error
                // instead of a missing entry.
                CachedExec.Set((*e)->Key, "", record.error());
            }
        }
    }
    return records;
}

// A service error is cached as the failure and leaves lastParse unchanged. Otherwise the decoded
// text and its parse error, if any, are cached together. Returns true only when the answer read
// cleanly.
bool ZWPConnector::storeExecResult(const zwp::NetRunResult& r, result::Error& lastParse) {
    if (!r.Error.empty()) {
        result::Error err(r.Error);
        if (Logger) Logger->Errorf("Exec Error command %s, error: %+v", r.Command, err);
        CachedExec.Set(r.Key, "", err);
        return false;
    }
    auto text = DecodeText(r.Data);
    lastParse = text.error();
    if (lastParse && Logger)
        Logger->Errorf("Exec Parsing Error command %s, error: %+v", r.Command, lastParse);
    CachedExec.Set(r.Key, std::move(text).value(), lastParse);
    return !lastParse;
}

// A tree that fails to decode is cached as nullptr with its parse error.
bool ZWPConnector::storeRegistryResult(const zwp::NetRunResult& r, result::Error& lastParse) {
    if (!r.Error.empty()) {
        result::Error err(r.Error);
        if (Logger) Logger->Errorf("Registry Error command: %s, error: %+v", r.Command, err);
        CachedRegistry.Set(r.Key, nullptr, err);
        return false;
    }
    auto tree = DecodeRegistryTree(r.Data);
    lastParse = tree.error();
    if (lastParse && Logger)
        Logger->Errorf("Registry Parsing Error command: %s, error %+v", r.Command, lastParse);
    CachedRegistry.Set(
        r.Key,
        lastParse ? nullptr : std::make_shared<windata::NetRegistryData>(std::move(tree).value()),
        lastParse);
    return !lastParse;
}

// Rows are parsed as generic JSON and cached together with any parse error. Returns false on a
// service error or a parse error.
bool ZWPConnector::storeWMIResult(const zwp::NetRunResult& r, const result::Error& lastParse) {
    if (!r.Error.empty()) {
        result::Error err(r.Error);
        if (Logger)
            Logger->Errorf("WMI Error net command error: %s error: %+v", r.Error, lastParse);
        CachedWMI.Set(r.Key, {}, err);
        return false;
    }
    auto rows = utils::GenericJson(r.Data);
    if (rows.error() && Logger)
        Logger->Errorf("WMI Parsing Error command: %s error: %+v", r.Command, rows.error());
    result::Error err = rows.error();
    CachedWMI.Set(r.Key, std::move(rows).value(), err);
    return !err;
}

// Answers whose Type matches none of the three kinds are skipped and not counted as good.
// lastParse carries over from one answer to the next.
int64_t ZWPConnector::storeBatchResults(const std::vector<zwp::NetRunResult>& results) {
    int64_t good = 0;
    result::Error lastParse;  // of the latest exec or registry result read
    for (const zwp::NetRunResult& r : results) {
        bool read = false;
        if (r.Type == "exec") {
            read = storeExecResult(r, lastParse);
        } else if (r.Type == "registry") {
            read = storeRegistryResult(r, lastParse);
        } else if (r.Type == "wmi") {
            read = storeWMIResult(r, lastParse);
        }
        if (read) good++;
    }
    return good;
}

// When startBatch declines, nothing is sent and true is returned.
bool ZWPConnector::FillCacheForCommands(const std::vector<windata::Request>& requests,
                                        bool longRun) {
    if (!startBatch(requests)) return true;
    const std::vector<zwp::NetCommand> records = batchRecords(requests);
    const int64_t items = static_cast<int64_t>(requests.size());
    types::ZWPRun run = requestNetService(longRun, records);
    if (run.err) {
        if (Logger) Logger->Errorf("Cache filling request error: %+v", run.err);
        // A failed run counts every request as an error.
        totalCmdErrors += items;
        return run.fatal;
    }
    const int64_t good = storeBatchResults(run.results.Results);
    // Errors are counted against requests, not answers, so refused execs and missing answers count
    // too. Five requests with one refused exec and three answers read cleanly add 2.
    if (items - good > 0) totalCmdErrors += items - good;
    return run.fatal;
}

// Sends a single command and returns its first answer. A run error, an empty result list or an
// error in the first answer becomes the returned error. Logging happens only when a label is
// given; GetExecData passes nullptr and logs its own masked text.
result::Result<zwp::NetRunResult> ZWPConnector::directCall(const zwp::NetCommand& command,
                                                           const char* label) {
    totalCmds++;
    types::ZWPRun run = requestNetService(false, {command});
    result::Error err = run.err;
    // A run that succeeds with no answers still counts as a failure.
    if (!err && run.results.Results.empty()) err = result::Error(kInvalidResults);
    if (err) {
        if (label && Logger)
            Logger->Debugf("%s cmd: %s, recursive: %t, error: %+v", label, command.Command, true,
                           err);
        return err;
    }
    const zwp::NetRunResult& first = run.results.Results.front();
    if (!first.Error.empty()) {
        err = result::Error(first.Error);
        if (label && Logger)
            Logger->Debugf("%s cmd: %s, recursive: %t, error %+v", label, command.Command, true,
                           err);
        return err;
    }
    return first;
}

// A failed call or an answer that is not JSON rows becomes unsupportErrorMessage's status.
// Otherwise the callback's status is returned.
DiscoveryScoreStatus ZWPConnector::GetWMIData(const windata::WMIQuery& query, bool flag,
                                              const WMICallback& callback) {
    auto answer = directCall(WMIRecord(query, false), "WMI");
    if (!answer.ok()) return unsupportErrorMessage(answer.error());
    const zwp::NetRunResult& r = answer.value();
    auto rows = utils::GenericJson(r.Data);
    if (!rows.ok()) {
        if (Logger) Logger->Errorf("WMI Parsing Error raw: %s, error: %+v", r.Data, rows.error());
        return unsupportErrorMessage(rows.error());
    }
    return callback(rows.value());
}

DiscoveryScoreStatus ZWPConnector::GetRegistryData(const windata::RegistryRequest& request,
                                                   bool flag, const RegistryCallback& callback) {
    zwp::NetCommand record = RegistryRecord(request, false);
    auto answer = directCall(record, "Registry");
    if (!answer.ok()) return unsupportErrorMessage(answer.error());
    const zwp::NetRunResult& r = answer.value();
    auto tree = DecodeRegistryTree(r.Data);
    if (!tree.ok()) {
        if (Logger)
            Logger->Debugf("Registry cmd: %s, recursive: %t, error: %+v", record.Command, true,
                           tree.error());
        return unsupportErrorMessage(tree.error());
    }
    windata::NetRegistryData data = std::move(tree).value();
    // Paths are rebuilt from the requested key, overwriting whatever Path values the answer held.
    prepareRegistryPath(request.Command, data);
    if (Logger) Logger->Debugf("Registry cmd: %s, recursive: %t", record.Command, true);
    return callback(data);
}

DiscoveryScoreStatus ZWPConnector::GetExecData(const windata::WinExec& exec, bool flag,
                                               const TextCallback& callback) {
    // The configured secrets are masked out of every text this method logs.
    auto built = ExecRecord(exec, Settings ? Settings->VServerTask.ShareSpec : "", false);
    const std::vector<std::string> secrets =
        Settings ? settings::ConfiguredSecrets(*Settings) : std::vector<std::string>{};
    if (!built.ok()) {
        // A refused command never reaches directCall, so it is counted here.
        totalCmds++;
        if (Logger)
            Logger->Debugf(
                "Exec refused: %+v",
                utils::MaskConfidential(built.error().Text(), secrets, utils::TextForm::Plain));
        return unsupportErrorMessage(built.error());
    }
    const zwp::NetCommand record = std::move(built).value();
    // Only the logs use the masked form; the record is sent with its command unchanged.
    const std::string shown =
        utils::MaskConfidential(record.Command, secrets, utils::TextForm::Plain);
    auto answer = directCall(record, nullptr);
    result::Error err = answer.error();
    std::string text;
    if (!err) {
        auto decoded = DecodeText(answer.value().Data);
        err = decoded.error();
        text = std::move(decoded).value();
    }
    if (err) {
        if (Logger)
            Logger->Debugf("Exec cmd: %s, error: %+v", shown,
                           utils::MaskConfidential(err.Text(), secrets, utils::TextForm::Plain));
        return unsupportErrorMessage(err);
    }
    // With OutputSizeOnly only the byte count is logged, never the text.
    if (Logger && Logger->IsDebugLogging()) {
        Logger->Debugf("exec cmd: %s, results: %s", shown,
                       exec.OutputSizeOnly
                           ? gofmt::Sprintf("<%d bytes of configuration text>", text.size())
                           : utils::MaskConfidential(text, secrets, utils::TextForm::Plain));
    }
    // The callback receives the text with surrounding whitespace trimmed.
    return callback(utils::TrimSpace(text));
}

DiscoveryScoreStatus ZWPConnector::GetPowerShellData(const std::string& script, bool flag,
                                                     const TextCallback& callback) {
    windata::WinExec exec;
    exec.Command = kPowerShell;
    exec.Args = {platform::CmdArg::Literal("-Command"), platform::CmdArg::Literal(script)};
    return GetExecData(exec, flag, callback);
}

DiscoveryScoreStatus ZWPConnector::GetUrlData(const std::string& url, const std::string& method,
                                              const utils::SimpleHeader* header, bool flag,
                                              const TextCallback& callback) {
    // getWebPsCommand builds the PowerShell line, and a failure there stops the call before
    // anything runs.
    auto line = getWebPsCommand(url, method, header, true);
    if (!line.ok()) return unsupportErrorMessage(line.error());
    windata::WinExec exec;
    exec.Command = kPowerShell;
    exec.Args = {platform::CmdArg::Literal("-Command"), platform::CmdArg::Literal(line.value())};
    return GetExecData(exec, flag, callback);
}

// Sent as a long run through RunZWPCommand, whose row decoding applies.
result::Result<SQLRows> ZWPConnector::RunMSSQLQuery(const std::string& connectionString,
                                                    const std::string& query) {
    zwp::NetCommand c;
    c.Type = "mssql_query_exec";
    c.ConnectionString = connectionString;
    c.Command = query;
    return RunZWPCommand({c});
}

// Reads only the first answer. Its Data is either a JSON list of texts, each holding JSON rows, or
// the rows themselves. ["[{\"a\":1}]", null] gives one row, a=1.0, and skips the null.
result::Result<SQLRows> ZWPConnector::RunZWPCommand(const std::vector<zwp::NetCommand>& commands) {
    types::ZWPRun run = requestNetService(true, commands);
    if (run.err) return run.err;
    if (run.results.Results.empty()) return result::Error(kInvalidResults);
    const zwp::NetRunResult& first = run.results.Results.front();
    if (!first.Error.empty()) return result::Error(first.Error);
    SQLRows rows;
    auto v = json::Parse(first.Data);
    result::Error firstErr = v.error();
    const json::Value::List* texts = v.ok() ? v.value().AsList() : nullptr;
    bool allTexts = texts != nullptr;
    if (texts) {
        // Every element must be a string or null. An empty list qualifies and gives no rows.
        for (const json::Value& t : *texts) allTexts = allTexts && (t.AsString() || t.IsNull());
    }
    if (v.ok() && v.value().IsNull()) return rows;
    if (allTexts) {
        for (const json::Value& t : *texts) {
            // A text that does not read as rows adds nothing.
            if (const std::string* s = t.AsString()) (void)AppendRows(*s, rows);
        }
        return rows;
    }
    if (!firstErr) firstErr = result::Error("json: the query answer is not a list of texts");
    // Falls back to reading Data as rows directly. [{"a":1}] is not a list of texts but reads as
    // one row here. If this read also fails, the error returned is the earlier parse error, or the
    // "not a list of texts" error when the parse succeeded.
    if (AppendRows(first.Data, rows)) return firstErr;
    return rows;
}

}  // namespace quillet::connectors
