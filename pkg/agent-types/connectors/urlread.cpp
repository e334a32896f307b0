// URL reads of the local connector through the platform's HTTP client: the
// system's proxy and trust store, certificates verified, a connection of its
// own for every read.
#include <chrono>

#include "pkg/agent-types/connectors/local_machine.h"
#include "pkg/agent-types/connectors/wmi_connector.h"
#include "pkg/agent-types/utils/ostypes.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/platform/http.h"

namespace quillet::connectors {

namespace {

constexpr std::chrono::seconds kConnectTimeout{30};

// "content-TYPE" -> "Content-Type": the first letter and each letter after a
// hyphen upper case, the other letters lower case.
std::string CanonicalHeaderKey(const std::string& key) {
    std::string out = key;
    bool upper = true;
    for (char& ch : out) {
        ch = upper ? unicode::AsciiUpper(ch) : unicode::AsciiLower(ch);
        upper = ch == '-';
    }
    return out;
}

}  // namespace

result::Result<std::string> LocalMachineOperations::getUrlData(WMIConnector& c,
                                                               const std::string& url,
                                                               const std::string& method,
                                                               const utils::SimpleHeader* header) {
    c.totalCmds++;
    platform::HttpRequest req;
    req.method = method.empty() ? "GET" : method;
    req.url = url;
    if (header) {
        if (header->Key.find_first_of("\r\n") != std::string::npos ||
            header->Value.find_first_of("\r\n") != std::string::npos)
            return result::Error("refused request header: it holds a line break");
        req.headers.emplace_back(CanonicalHeaderKey(header->Key), header->Value);
    }
    req.connectTimeout = kConnectTimeout;
    req.totalTimeout = kUrlReadTimeLimit;
    auto resp = platform::HttpDo(req);
    if (!resp.ok()) return resp.error();
    return std::move(resp).value().body;
}

}  // namespace quillet::connectors
