// The connector layer of the keyed result caches: a declared batch fills the
// three caches, collectors read them back by key, and one rule turns a
// failure into a discovery status and a counter.
#pragma once

#include <string>
#include <vector>

#include "pkg/agent-types/connectors/basic_connector.h"
#include "pkg/agent-types/types/windata/caches.h"
#include "pkg/agent-types/types/windata/request.h"

namespace quillet::connectors {

class windowsConnector : public basicConnector {
  public:
    windata::WMIQueryCache CachedWMI;
    windata::WinExecCache CachedExec;
    windata::RegistryRequestCache CachedRegistry;

    // A key the current batch did not store logs "Cannot find cached ... <key>"
    // and answers "failed" without counting; a stored error answers the
    // failure rule; otherwise the callback gets the stored value.
    DiscoveryScoreStatus CachedWMIData(const std::string& key, bool flag,
                                       const WMICallback& callback) override;
    result::Error CachedWMIError(const std::string& key) const override;
    DiscoveryScoreStatus CachedRegistryData(const std::string& key, bool flag,
                                            const RegistryCallback& callback) override;
    DiscoveryScoreStatus CachedExecData(const std::string& key, bool flag,
                                        const TextCallback& callback) override;
    DiscoveryScoreStatus TakeCachedRegistryData(const std::string& key, bool flag,
                                                const RegistryTakeCallback& callback) override;

    void ReleaseBatch() override;
    void ReleaseCached(const std::string& key) override;

    // Checks a batch before anything runs: every item needs a key ("No Key on
    // %+v") and no key may stand twice ("Duplicate Key %s on %+v").
    result::Error initCacheForCommands(const std::vector<windata::Request>& requests) const;
    // The start of a batch: a refused batch is logged and leaves the caches
    // as they were (false); otherwise the caches are emptied (true).
    bool startBatch(const std::vector<windata::Request>& requests);

    // The failure rule. No error: "nop". A bracketed not-found text ("[the
    // system cannot find the file specified", "[invalid namespace", "[not
    // supported", "[ERROR_FILE_NOT_FOUND" in any case): one more not-found
    // count and "nop". Anything else: one more error count and "failed".
    DiscoveryScoreStatus unsupportErrorMessage(const result::Error& err);

  protected:
    void logError(const std::string& message) const;
};

}  // namespace quillet::connectors
