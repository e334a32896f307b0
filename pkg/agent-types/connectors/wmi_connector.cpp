/*
 * Implements the local connector. Plain WMI queries go to the shared engine from DefaultClient.
 * Method queries, commands, PowerShell, URLs and registry reads go to the LocalOperations given at
 * construction. getWMIData is the single WMI path: GetWMIData and FillCacheForCommands both call
 * it, so each batched WMI item counts twice in totalCmds. Errors are shaped by bracket, which uses
 * the operations' formatter when one is bound and otherwise wraps the trimmed text in square
 * brackets. Without operations, every non-WMI read and every method query answers an error with
 * the fixed "not available" text.
 */
#include "pkg/agent-types/connectors/wmi_connector.h"

#include <chrono>
#include <exception>
#include <memory>
#include <variant>

#include "pkg/agent-types/connectors/wmi_client.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"

namespace quillet::connectors {

namespace {

// A function-local static: one shared error, built on first use.
const result::Error& NoOperations() {
    static const result::Error err("local machine operations are not available");
    return err;
}

// Rethrows to recover the type: a std::exception adds its what() text, and anything else gives
// only the generic text.
std::string FaultText(std::exception_ptr fault) {
    try {
        std::rethrow_exception(fault);
    } catch (const std::exception& e) {
        return std::string("unexpected fault: ") + e.what();
    } catch (...) {
    }
    return "unexpected fault";
}

}  // namespace

WMIConnector::WMIConnector(settings::Settings* settings, std::shared_ptr<LocalOperations> local)
    : local_(std::move(local)) {
    Settings = settings;
    if (settings) Logger = settings->Logger;
    supported = SupportLocal;
    if (local_) {
        // The lambdas keep a raw pointer, which stays valid because local_ owns the object for
        // this connector's life. They also capture this, so the connector must not be copied.
        LocalOperations* ops = local_.get();
        getRegistryDataImpl = [this, ops](const std::string& path,
                                          const std::vector<std::string>& ignore, int depth) {
            return ops->readRegistryKeyTree(*this, path, ignore, depth);
        };
        formatError = [ops](const result::Error& err) { return ops->formatError(err); };
    }
}

// Empty in gives empty out. When a formatter was bound at construction, that formatter decides the
// text.
result::Error WMIConnector::bracket(const result::Error& err) const {
    if (!err) return {};
    if (formatError) return formatError(err);
    // The fallback: for example, "timeout\n" becomes "[timeout]".
    return result::Error("[" + utils::TrimAsciiSpace(err.Text()) + "]");
}

std::chrono::nanoseconds WMIConnector::wmiTimeout() const {
    // Without settings the value is zero, which the client treats as no limit.
    return Settings ? Settings->DiscoveryOptions.WMITimeout : std::chrono::nanoseconds::zero();
}

result::Result<windata::WMIRows> WMIConnector::getWMIData(const windata::WMIQuery& query) {
    // Counted here and again by FillCacheForCommands, so a batched WMI item adds two.
    totalCmds++;
    DefaultClient().AllowMissingFields = true;
    // A namespace that is set is rooted under root, for example cimv2 becomes root\cimv2. An empty
    // one passes an empty namespace to ConnectArgs.
    std::string nameSpace = query.Namespace.empty() ? "" : "root\\" + query.Namespace;
    std::string text = query.GenerateQuery();
    // Method queries never reach the engine: they need LocalOperations.
    if (!query.Methods.empty()) {
        if (!local_) return bracket(NoOperations());
        auto rows = local_->getWmiObjectDispatchList(*this, query);
        if (!rows.ok()) {
            if (Logger)
                Logger->Errorf("WMI Error (method calls): %s, error: %+v", text, rows.error());
            // Keeps whatever rows the method path gave, alongside the bracketed error.
            return {std::move(rows).value(), bracket(rows.error())};
        }
        return rows;
    }
    QueryTrace trace;
    // The trace is built only when debug logging is on; otherwise an empty trace is passed. The
    // lambda owns copies of the logger pointer and the text it prints.
    if (Logger && Logger->IsDebugLogging()) {
        trace = [log = Logger, text](const QueryTimes& t) {
            using std::chrono::duration_cast;
            using std::chrono::milliseconds;
            // Durations are cut to whole milliseconds and cast to long long to match the format's
            // integer fields.
            log->Debugf("WMI query: %s, waited for the lock: %d ms, ran: %d ms", text,
                        static_cast<long long>(duration_cast<milliseconds>(t.waited).count()),
                        static_cast<long long>(duration_cast<milliseconds>(t.ran).count()));
        };
    }
    // wmiTimeout is read at each query, so a change to the setting applies to the next read.
    queryResult answer = DefaultClient().Query(text, query.Columns, query.Maps, wmiTimeout(),
                                               ConnectArgs{"", nameSpace}, trace);
    if (!answer.err) return std::move(answer.res);
    if (Logger) Logger->Errorf("WMI Error: %s, error: %+v", text, answer.err);
    // With a COM description, that description leads in brackets, for example "[Invalid namespace]
    // " followed by the error text. Otherwise the whole error is bracketed, for example
    // "[timeout]".
    result::Error formatted =
        answer.comDescription ? result::Error("[" + utils::TrimAsciiSpace(*answer.comDescription) +
                                              "] " + answer.err.Text())
                              : bracket(answer.err);
    return {std::move(answer.res), formatted};
}

bool WMIConnector::FillCacheForCommands(const std::vector<windata::Request>& requests, bool flag) {
    // A refused batch returns true before any item runs or is counted.
    if (!startBatch(requests)) return true;
    for (const auto& item : requests) {
        totalCmds++;
        // The key that the item's value is stored under and later looked up by.
        std::string key = windata::KeyOf(item);
        result::Error err;
        try {
            if (auto* q = std::get_if<std::shared_ptr<windata::WMIQuery>>(&item)) {
                auto rows = getWMIData(**q);
                err = rows.error();
                // The value and the error are stored together, so a failed item is cached with
                // whatever rows it gave.
                CachedWMI.Set(key, std::move(rows).value(), err);
            } else if (auto* r = std::get_if<std::shared_ptr<windata::RegistryRequest>>(&item)) {
                // Without operations, the registry or exec item still gets a cached entry, holding
                // the bracketed not-available error.
                result::Result<windata::NetRegistryData> tree =
                    local_ ? local_->getRegistryTree(*this, **r)
                           : result::Result<windata::NetRegistryData>(bracket(NoOperations()));
                err = tree.error();
                CachedRegistry.Set(
                    key, std::make_shared<windata::NetRegistryData>(std::move(tree).value()), err);
            } else if (auto* e = std::get_if<std::shared_ptr<windata::WinExec>>(&item)) {
                result::Result<std::string> out =
                    local_ ? local_->getExecData(*this, **e)
                           : result::Result<std::string>(bracket(NoOperations()));
                err = out.error();
                CachedExec.Set(key, std::move(out).value(), err);
            }
        } catch (...) {
            // A fault of one item is that item's error; the batch goes on.
            err = bracket(result::Error(FaultText(std::current_exception())));
            // After a fault, the entry keeps its item's kind: empty rows, a null tree or empty
            // text, each with the fault's error.
            if (std::holds_alternative<std::shared_ptr<windata::WMIQuery>>(item)) {
                CachedWMI.Set(key, {}, err);
            } else if (std::holds_alternative<std::shared_ptr<windata::RegistryRequest>>(item)) {
                CachedRegistry.Set(key, nullptr, err);
            } else {
                CachedExec.Set(key, "", err);
            }
        }
        // Each failed item adds one to totalCmdErrors per fill.
        if (err) totalCmdErrors++;
    }
    // false means the batch ran, whatever errors its items had.
    return false;
}

DiscoveryScoreStatus WMIConnector::GetWMIData(const windata::WMIQuery& query, bool flag,
                                              const WMICallback& callback) {
    auto rows = getWMIData(query);
    // Any error stops here: the callback only ever sees the rows of a read without error.
    if (!rows.ok()) return unsupportErrorMessage(rows.error());
    return callback(rows.value());
}

DiscoveryScoreStatus WMIConnector::GetExecData(const windata::WinExec& exec, bool flag,
                                               const TextCallback& callback) {
    if (!local_) return unsupportErrorMessage(bracket(NoOperations()));
    auto out = local_->getExecData(*this, exec);
    if (!out.ok()) return unsupportErrorMessage(out.error());
    // Command output is trimmed of ASCII space before the callback; URL bodies and registry trees
    // are passed as they are.
    return callback(utils::TrimAsciiSpace(out.value()));
}

DiscoveryScoreStatus WMIConnector::GetPowerShellData(const std::string& script, bool flag,
                                                     const TextCallback& callback) {
    windata::WinExec exec;
    exec.Command = "powershell.exe";
    // The whole script is one literal argument after -Command, run through the exec path.
    exec.Args = {platform::CmdArg::Literal("-Command"), platform::CmdArg::Literal(script)};
    exec.NonSystem = false;
    return GetExecData(exec, flag, callback);
}

DiscoveryScoreStatus WMIConnector::GetUrlData(const std::string& url, const std::string& method,
                                              const utils::SimpleHeader* header, bool flag,
                                              const TextCallback& callback) {
    if (!local_) return unsupportErrorMessage(NoOperations());
    auto body = local_->getUrlData(*this, url, method, header);
    if (!body.ok()) return unsupportErrorMessage(body.error());
    return callback(body.value());
}

DiscoveryScoreStatus WMIConnector::GetRegistryData(const windata::RegistryRequest& request,
                                                   bool flag, const RegistryCallback& callback) {
    if (!local_) return unsupportErrorMessage(bracket(NoOperations()));
    auto tree = local_->getRegistryData(*this, request);
    if (!tree.ok()) return unsupportErrorMessage(tree.error());
    return callback(tree.value());
}

}  // namespace quillet::connectors
