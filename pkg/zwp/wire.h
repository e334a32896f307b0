// The records exchanged with the local discovery service: the requests of a
// run, its answers in the current and the legacy form, and the body of a
// refusal.
#pragma once

#include <string>
#include <vector>

#include "pkg/agent-types/types/windata/wmi_query.h"
#include "pkg/nvx-shared/json/value.h"
#include "pkg/nvx-shared/result/result.h"

namespace quillet::json {
class Writer;
}

namespace quillet::zwp {

// One request: "wmi", "registry", "exec" or "mssql_query_exec".
struct NetCommand {
    std::string Type;
    std::string Key;
    std::string Command;
    std::string LinkedKey;
    std::string LinkedIgnore;
    std::string ShareSpec;
    std::vector<std::string> Columns;
    bool SystemCommand = false;
    int Depth = 0;
    std::vector<std::string> IgnoreSubtrees;
    std::vector<std::string> Properties;
    std::string Namespace;
    std::string AdditionalSpec;
    std::string AuthenticationLevel;
    std::string ConnectionString;
    bool UseFQDN = false;
    std::vector<windata::MethodInvocation> Methods;
    int Port = 0;
    std::string Scheme;
    bool PowerShell = false;

    void WriteJson(json::Writer& w) const;
};

// One answer. Data is the raw JSON of the answer's data, empty when absent.
struct NetRunResult {
    std::string Type;
    std::string Key;
    std::string Command;
    std::string Error;
    std::string Data;

    void WriteJson(json::Writer& w) const;
};

struct NetRunResults {
    std::vector<NetRunResult> Results;

    void WriteJson(json::Writer& w) const;
};

// One answer of a service in legacy mode.
struct NetCommandLegacy {
    std::string Type;
    std::string Key;
    std::string Command;
    std::string Error;
    std::string Status;
    std::string Data;
    std::string Address;
    int64_t UserID = 0;
    std::string Username;
    std::string Password;
    bool UseServiceAccount = false;
    bool UseLAPS = false;
    std::string LDAPServer;

    void WriteJson(json::Writer& w) const;
};

// The body of a refusal.
struct NetServiceError {
    bool IsFatalError = false;
    std::string ErrorMessage;
};

// Credential check records; the agent sends none of them.
struct NetCredential {
    int64_t UserID = 0;
    std::string Username;
    std::string Password;
    bool UseServiceAccount = false;
    bool UseLAPS = false;
    std::string LAPSUsername;
    std::string LDAPServer;

    void WriteJson(json::Writer& w) const;
};

struct NetCredentialResult : NetCredential {
    std::string Address;
    std::string Status;
    std::string Error;

    void WriteJson(json::Writer& w) const;
};

struct NetCredentialResults {
    std::vector<NetCredentialResult> Results;

    void WriteJson(json::Writer& w) const;
};

// JSON list of the commands.
std::string EncodeCommands(const std::vector<NetCommand>& commands);

// Readers of the answers. A member of the wrong kind or a text that is not
// JSON is an error; unknown members are ignored.
// listed, when given, tells whether the answer had a "Results" member.
result::Result<NetRunResults> DecodeRunResults(const std::string& text, bool* listed = nullptr);
result::Result<NetRunResult> DecodeRunResult(const std::string& text);
result::Result<std::vector<NetCommandLegacy>> DecodeLegacyList(const std::string& text);
result::Result<NetServiceError> DecodeServiceError(const std::string& text);

}  // namespace quillet::zwp
