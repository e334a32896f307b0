#include "cmd/quillet/server_link.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "cmd/quillet/envelope.h"
#include "pkg/agent-types/connectors/exec_log.h"
#include "pkg/agent-types/utils/password_mask.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/helpers/build_secrets.h"
#include "pkg/nvx-shared/json/reader.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::cmd {

namespace {

using Map = json::Value::Map;

// The object a text from the server holds, with what decoded of it: a number
// out of range, a member nested too deep and whatever follows the document
// stand as missing, and are logged at debug level by where they stand (never
// what they hold). An empty object when the text is not JSON or holds
// something else.
Map ObjectOf(std::string_view text, const char* where, const nvxlogger::Logger& logger) {
    json::Refusals refused;
    json::ParseFault fault;
    auto parsed = json::Parse(text, {.keepWhatDecoded = &refused}, fault);
    if (logger) {
        if (!parsed.ok()) {
            logger->Debugf("Check-in %s: not JSON: %s", where, json::FaultText(fault, where));
        }
        for (const json::ParseFault& f : refused.told) {
            logger->Debugf("Check-in %s: left out: %s", where, json::FaultText(f, where));
        }
        if (refused.count > refused.told.size()) {
            logger->Debugf("Check-in %s: left out %d more parts", where,
                           refused.count - refused.told.size());
        }
    }
    if (!parsed.ok()) return {};
    Map* m = parsed->AsMap();
    return m ? std::move(*m) : Map();
}

const json::Value* Find(const Map& doc, const char* key) {
    auto it = doc.find(key);
    return it == doc.end() ? nullptr : &it->second;
}

// Elements that are not texts stand as empty texts.
std::vector<std::string> StringList(const Map& doc, const char* key) {
    std::vector<std::string> out;
    const json::Value* v = Find(doc, key);
    const json::Value::List* list = v ? v->AsList() : nullptr;
    if (!list) return out;
    for (const auto& e : *list) {
        const std::string* s = e.AsString();
        out.push_back(s ? *s : std::string());
    }
    return out;
}

// Elements that are not integers of 32 bits stand as 0.
std::vector<int> IntList(const Map& doc, const char* key) {
    std::vector<int> out;
    const json::Value* v = Find(doc, key);
    const json::Value::List* list = v ? v->AsList() : nullptr;
    if (!list) return out;
    for (const auto& e : *list) {
        const int64_t* n = e.AsInt();
        out.push_back(n && *n >= INT32_MIN && *n <= INT32_MAX ? int(*n) : 0);
    }
    return out;
}

bool Flag(const Map& doc, const char* key) {
    const json::Value* v = Find(doc, key);
    const bool* b = v ? v->AsBool() : nullptr;
    return b && *b;
}

// Keys present in the lists text replace the values in place; absent keys
// leave them as they are, and so does a text that holds no object.
void DecodeLists(const std::string& text, settings::Lists& lists, const nvxlogger::Logger& logger) {
    const Map doc = ObjectOf(text, "lists", logger);
    auto str = [&](const char* key, std::vector<std::string>& field) {
        if (doc.count(key)) field = StringList(doc, key);
    };
    auto num = [&](const char* key, std::vector<int>& field) {
        if (doc.count(key)) field = IntList(doc, key);
    };
    str("win_software_pattern", lists.WinSoftwarePattern);
    str("linux_software_exact", lists.LinuxSoftwareExact);
    str("win_service_exact", lists.WinServiceExact);
    str("win_software_exact", lists.WinSoftwareExact);
    str("linux_software_pattern", lists.LinuxSoftwarePattern);
    str("linux_service_exact", lists.LinuxServiceExact);
    num("nix_listening_ports", lists.NixListeningPorts);
    num("nix_remote_ports", lists.NixRemotePorts);
    num("win_listening_ports", lists.WinListeningPorts);
    num("win_remote_ports", lists.WinRemotePorts);
    str("ignored_remote_ips", lists.IgnoredRemoteIps);
}

std::vector<std::pair<std::string, std::string>> ServerHeaders(RunContext& ctx) {
    std::string token =
        Encrypt(helpers::AgentToken(), ctx.settings.Norvane.PublicKey, ctx.logger(), ctx.console);
    return {{"X-NVX-Source", SourceHeader(ctx.version)}, {"X-NVX-TOKEN", token}};
}

}  // namespace

std::string SourceHeader(const std::string& version) {
    return gofmt::Sprintf("%s_%s_%s_v%s", "nvxagent", "windows", "amd64", version);
}

std::string WSDataJson(const settings::VServerDiscoveryOptions& options, const std::string& jobId,
                       int level, const PayloadWriter& writePayload) {
    json::Writer w;
    w.BeginObject();
    json::Field(w, "discoveryOptions", options);
    json::Field(w, "job_id", jobId);
    json::Field(w, "level", level);
    w.Key("devices");
    w.BeginArray();
    writePayload(w);
    w.EndArray();
    w.EndObject();
    return w.Take();
}

std::string RequestDocument(RunContext& ctx, const PayloadWriter& writePayload) {
    settings::VServerDiscoveryOptions vsdo;
    ctx.settings.VServerTask.GetVSDO(vsdo);
    return WSDataJson(vsdo, ctx.settings.VServerTask.JobID, ctx.settings.VServerTask.Level,
                      writePayload);
}

void AppendMaskedDocument(std::string& out, const std::string& text, const settings::Settings& s) {
    std::vector<std::string> configured{s.AccessSettings.AlternativeSudoPassword};
    for (const auto& c : s.AccessSettings.Credentials) {
        configured.push_back(c.Password);
        configured.push_back(c.LDAPPassword);
    }
    // The database logins of the level data may stand in captured files.
    for (const auto& c : s.VServerTask.DBCredentials) configured.push_back(c.Password);
    // Captured command output shows them as the console's code page does,
    // and a captured file as the console's and the ANSI code page read each
    // other's bytes.
    // However the document or a captured file escapes them, the mask reads
    // the escapes.
    const std::vector<std::string> secrets =
        connectors::WithOutputForms(configured, connectors::ConsoleOutputForms);
    utils::AppendMaskedConfidential(out, text, secrets, utils::TextForm::Json);
}

bool FetchServerLists(RunContext& ctx, const HttpFunc& http) {
    settings::Settings& s = ctx.settings;
    const auto& logger = ctx.logger();
    platform::HttpRequest req;
    req.method = "GET";
    req.url = s.Norvane.BaseURL + kBulkEndpoint;
    if (!platform::HttpCheckUrl(req.url).IsNil()) return false;
    req.headers = ServerHeaders(ctx);
    req.connectTimeout = kServerConnectTimeout;
    req.totalTimeout = kCheckInTimeLimit;
    auto resp = http(req);
    if (!resp.ok()) return false;
    if (resp->status < 200 || resp->status > 299) {
        if (logger) logger->Infof("Server check-in answered with status code %d", resp->status);
        return false;
    }
    const std::string& body = resp->body;
    if (ctx.options().extendedLogs && logger) logger->Infof("lists: %s", body);

    // An answer that holds no object reads as an empty one.
    const Map doc = ObjectOf(body, "answer", logger);
    const json::Value* lists = Find(doc, "lists");
    if (const std::string* text = lists ? lists->AsString() : nullptr)
        DecodeLists(*text, s.Lists, logger);
    s.Ignore.IgnoredSoftware = StringList(doc, "ignored_software");
    s.Ignore.IgnoredServiceNames = StringList(doc, "ignored_service_names");
    s.Ignore.IgnoredServiceCmdArgs = StringList(doc, "ignored_service_cmd_args");
    s.Ignore.UseSoftwareFile = Flag(doc, "useSoftwareFile");
    s.Ignore.UseSoftwarePatternFile = Flag(doc, "useSoftwarePatterns");
    return true;
}

// The report exists in as few forms at once as its steps need: the masked
// copy only inside the log line, until that is queued and printed; the
// document until its envelope is made.
bool PostRequestDocument(RunContext& ctx, std::string data, const HttpFunc& http) {
    settings::Settings& s = ctx.settings;
    const Options& o = ctx.options();
    const auto& logger = ctx.logger();

    {
        std::string line = "API Request url: " + s.Norvane.BaseURL + ", data: ";
        const size_t masked = line.size();
        AppendMaskedDocument(line, data, s);
        if (o.debug || o.dryRun || s.DeveloperMode) {
            ctx.console.Out("Data:\n");
            ctx.console.Out(std::string_view(line).substr(masked));
            ctx.console.Out("\n");
        }
        if (logger) logger->Info(std::move(line));
    }
    if (o.dryRun) return true;

    std::string envelope = Encrypt(std::move(data), s.Norvane.PublicKey, logger, ctx.console);
    if (envelope.empty()) return false;
    if (o.offline) {
        ctx.console.Out(envelope);
        ctx.console.Out("\n");
        return true;
    }

    platform::HttpRequest req;
    req.method = "POST";
    req.url = s.Norvane.BaseURL + kBulkEndpoint;
    auto bad = platform::HttpCheckUrl(req.url);
    if (!bad.IsNil()) {
        if (logger) logger->Errorf("PostPayload_2 error: %+v", bad);
        return false;
    }
    req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    for (auto& h : ServerHeaders(ctx)) req.headers.push_back(std::move(h));
    req.body = platform::FormEncode("payload", envelope);
    std::string().swap(envelope);
    req.connectTimeout = kServerConnectTimeout;
    req.totalTimeout = kDeliveryTimeLimit;
    auto resp = http(req);
    if (!resp.ok()) {
        if (logger) logger->Errorf("PostPayload_3 error: %+v", resp.error());
        return false;
    }
    const std::string& body = resp->body;
    if (logger) logger->Infof("API Response url: %s, data: %s", s.Norvane.BaseURL, body);
    if (o.debug) ctx.console.Out("Response:\n" + body + "\n");
    if (resp->status < 200 || resp->status > 299) {
        if (logger)
            logger->Errorf("PostPayload_5 error: server answered with status %d", resp->status);
        return false;
    }
    return body.find("error") == std::string::npos;
}

}  // namespace quillet::cmd
