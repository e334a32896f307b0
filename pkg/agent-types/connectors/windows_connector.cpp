/*
 * Keeps the per-batch results of WMI queries, command runs and registry reads in three caches
 * keyed by request key, and turns stored failures into discovery statuses. A batch is first
 * checked by initCacheForCommands; startBatch then empties the caches, which are filled and later
 * read by key. Every lookup that meets a stored error, or a registry entry without a tree, goes
 * through unsupportErrorMessage, which also moves the not-found or error counter. A key missing
 * from its cache is only logged and never counted.
 */
#include "pkg/agent-types/connectors/windows_connector.h"

#include <set>
#include <string_view>

#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"

namespace quillet::connectors {

namespace {

// Texts that mean the data source does not exist on this machine.
constexpr std::string_view kNotFoundPrefixes[] = {
    "[the system cannot find the file specified",
    "[invalid namespace",
    "[not supported",
    "[error_file_not_found",
};

}  // namespace

// Does nothing when no Logger is set, so lookups can log without checking for one.
void windowsConnector::logError(const std::string& message) const {
    if (Logger) Logger->Error(message);
}

DiscoveryScoreStatus windowsConnector::unsupportErrorMessage(const result::Error& err) {
    // An absent error is neither counted nor failed, so callers can pass any result's error
    // through here.
    if (!err) return types::DiscoveryScoreNop;
    const std::string text = err.Text();
    for (std::string_view prefix : kNotFoundPrefixes) {
        // Matching is ASCII case-insensitive and only at the start: "[INVALID NAMESPACE ] x"
        // matches "[invalid namespace", while an unbracketed "Invalid namespace" falls through to
        // failed.
        if (unicode::AsciiHasPrefixFold(text, prefix)) {
            totalCmdNotFound++;
            return types::DiscoveryScoreNop;
        }
    }
    totalCmdErrors++;
    return types::DiscoveryScoreFailed;
}

result::Error windowsConnector::initCacheForCommands(
    const std::vector<windata::Request>& requests) const {
    // One key set serves all three request kinds, so a WMI query and a command both keyed "bios"
    // count as a duplicate.
    std::set<std::string> seen;
    for (const auto& item : requests) {
        std::string key = windata::KeyOf(item);
        windata::RequestText text{item};
        // The first bad item ends the check; later items are not looked at.
        if (key.empty()) return result::Error(gofmt::Sprintf("No Key on %+v", text));
        if (!seen.insert(key).second) {
            return result::Error(gofmt::Sprintf("Duplicate Key %s on %+v", key, text));
        }
    }
    return {};
}

bool windowsConnector::startBatch(const std::vector<windata::Request>& requests) {
    if (result::Error refused = initCacheForCommands(requests)) {
        logError(refused.Text());
        return false;
    }
    // Emptied only after the check passes; doing it earlier would lose the previous batch's
    // results on a refusal.
    ReleaseBatch();
    return true;
}

void windowsConnector::ReleaseBatch() {
    CachedWMI = windata::WMIQueryCache();
    CachedExec = windata::WinExecCache();
    CachedRegistry = windata::RegistryRequestCache();
}

// Erasing from every cache lets the caller release a key without knowing its kind; a key held by
// none is ignored.
void windowsConnector::ReleaseCached(const std::string& key) {
    CachedWMI.Erase(key);
    CachedExec.Erase(key);
    CachedRegistry.Erase(key);
}

DiscoveryScoreStatus windowsConnector::CachedWMIData(const std::string& key, bool flag,
                                                     const WMICallback& callback) {
    if (!CachedWMI.Has(key)) {
        logError(gofmt::Sprintf("Cannot find cached wmi %s", key));
        return types::DiscoveryScoreFailed;
    }
    auto entry = CachedWMI.Get(key);
    if (entry.err) return unsupportErrorMessage(entry.err);
    return callback(*entry.value);
}

// Gives the stored error as it stands: not classified and not counted.
result::Error windowsConnector::CachedWMIError(const std::string& key) const {
    return CachedWMI.Get(key).err;
}

DiscoveryScoreStatus windowsConnector::CachedRegistryData(const std::string& key, bool flag,
                                                          const RegistryCallback& callback) {
    if (!CachedRegistry.Has(key)) {
        logError(gofmt::Sprintf("Cannot find cached registry %s", key));
        return types::DiscoveryScoreFailed;
    }
    auto entry = CachedRegistry.Get(key);
    if (entry.err) return unsupportErrorMessage(entry.err);
    // A read that stored no tree has nothing to hand over: it counts as failed.
    if (!*entry.value) {
        return unsupportErrorMessage(
            result::Error(gofmt::Sprintf("no registry tree stored under %s", key)));
    }
    return callback(**entry.value);
}

DiscoveryScoreStatus windowsConnector::TakeCachedRegistryData(
    const std::string& key, bool flag, const RegistryTakeCallback& callback) {
    if (!CachedRegistry.Has(key)) {
        logError(gofmt::Sprintf("Cannot find cached registry %s", key));
        return types::DiscoveryScoreFailed;
    }
    // Take removes the entry whether it held a tree or an error, so a second take of the same key
    // misses and fails.
    auto [tree, err] = CachedRegistry.Take(key);
    if (err) return unsupportErrorMessage(err);
    if (!tree) {
        return unsupportErrorMessage(
            result::Error(gofmt::Sprintf("no registry tree stored under %s", key)));
    }
    return callback(*tree);
}

DiscoveryScoreStatus windowsConnector::CachedExecData(const std::string& key, bool flag,
                                                      const TextCallback& callback) {
    if (!CachedExec.Has(key)) {
        logError(gofmt::Sprintf("Cannot find cached exec item %s", key));
        return types::DiscoveryScoreFailed;
    }
    auto entry = CachedExec.Get(key);
    if (entry.err) return unsupportErrorMessage(entry.err);
    return callback(*entry.value);
}

}  // namespace quillet::connectors
