/*
 * Holds connector operations with no work behind them, plus the builder of the PowerShell line
 * that reads a URL. Execute only calls back with empty texts, SQL answers "not implemented", and
 * getWebPsCommand quotes each text through PowerShellArgText, which can refuse it.
 */
#include "pkg/agent-types/connectors/nonix_connector.h"

#include "pkg/agent-types/utils/ostypes.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/platform/cmd_line.h"

namespace quillet::connectors {

DiscoveryScoreStatus nonixConnector::Execute(AppType kind, const std::any& command, bool flag,
                                             const ExecuteCallback& callback) {
    // The callback is called at once with two empty texts; kind, command and flag are ignored.
    return callback("", "");
}

result::Result<SQLRows> nonixConnector::RunMSSQLQuery(const std::string& connectionString,
                                                      const std::string& query) {
    return result::Error("not implemented");
}

result::Result<std::string> nonixConnector::getWebPsCommand(const std::string& url,
                                                            const std::string& method,
                                                            const utils::SimpleHeader* header,
                                                            bool quote) {
    auto quoted = [](const std::string& text) {
        return platform::PowerShellArgText(platform::CmdArg::Value(text));
    };
    auto u = quoted(url);
    // If the quoter refuses the URL, its error is returned and no line is built.
    if (!u.ok()) return u.error();
    // An empty method or any case of "GET", with no header, takes the short WebClient form. That
    // form is returned before the quote flag is read, so it is never wrapped.
    if ((method.empty() || utils::EqualFold(method, "GET")) && !header) {
        return gofmt::Sprintf("(new-object Net.WebClient).DownloadString(%s)", u.value());
    }
    std::string headerPart;
    if (header) {
        auto k = quoted(header->Key);
        if (!k.ok()) return k.error();
        auto v = quoted(header->Value);
        if (!v.ok()) return v.error();
        // The header becomes a one-entry hashtable of the quoted key and value, with a trailing
        // space.
        headerPart = gofmt::Sprintf("-Headers @{%s = %s} ", k.value(), v.value());
    }
    std::string methodPart;
    if (!method.empty()) {
        auto m = quoted(method);
        if (!m.ok()) return m.error();
        methodPart = gofmt::Sprintf(" -Method %s ", m.value());
    }
    // The method part comes before the header part. Empty parts leave only extra spaces, and the
    // server gets 5 seconds to answer.
    std::string line = gofmt::Sprintf(
        "$response = Invoke-WebRequest -Uri %s %s %s -TimeoutSec 5 -UseBasicParsing; "
        "$response.Content",
        u.value(), methodPart, headerPart);
    // The whole Invoke-WebRequest line is wrapped in double quotes, for callers that pass it as
    // one argument.
    if (quote) line = "\"" + line + "\"";
    return line;
}

}  // namespace quillet::connectors
