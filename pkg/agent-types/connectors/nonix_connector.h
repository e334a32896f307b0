// The connector layer of the operations that have no work on Windows hosts:
// application commands and SQL queries through the connector.
#pragma once

#include <string>

#include "pkg/agent-types/connectors/windows_connector.h"

namespace quillet::connectors {

class nonixConnector : public windowsConnector {
  public:
    // Runs nothing: the callback gets two empty texts at once.
    DiscoveryScoreStatus Execute(AppType kind, const std::any& command, bool flag,
                                 const ExecuteCallback& callback) override;
    // No rows and "not implemented".
    result::Result<SQLRows> RunMSSQLQuery(const std::string& connectionString,
                                          const std::string& query) override;

    // The PowerShell line that reads a URL. A GET without a header is
    // "(new-object Net.WebClient).DownloadString('<url>')", never quoted;
    // otherwise an Invoke-WebRequest line with the method part before the
    // header part, between double quotes when quote is set. The URL, method
    // and header texts stand in single quotes with every ' doubled; a text
    // holding a double quote or a line break is refused.
    static result::Result<std::string> getWebPsCommand(const std::string& url,
                                                       const std::string& method,
                                                       const utils::SimpleHeader* header,
                                                       bool quote);
};

}  // namespace quillet::connectors
