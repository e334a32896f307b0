// Texts of Oracle Database: the listener status and the tnsnames file.
#include "pkg/agent-types/modules/common/common_module.h"
#include "pkg/agent-types/modules/common/tnsnames.h"
#include "pkg/agent-types/utils/regex.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"

namespace quillet::common {

// Walks listener status text with two section flags switched by the summary headings; the heading
// line itself is then parsed under its new section. Returns true when any line was neither empty
// nor a "command not found" message, even if nothing was recorded.
bool CommonModule::OracleParseStatus(const std::vector<std::string>& lines,
                                     types::DataBaseData& record,
                                     const std::shared_ptr<types::ServiceData>& serviceRecord,
                                     const std::string& sid, const std::string& dataPath,
                                     const std::string& userName,
                                     const std::string& version) const {
    bool endpoints = false;
    bool services = false;
    bool any = false;
    std::shared_ptr<types::DbServiceData> pending;
    for (const auto& line : lines) {
        if (line.empty() || line.find("command not found") != std::string::npos) continue;
        any = true;
        if (line.find("Listening Endpoints Summary") != std::string::npos) {
            endpoints = true;
            services = false;
        } else if (line.find("Services Summary") != std::string::npos) {
            endpoints = false;
            services = true;
        }
        if (endpoints) {
            auto tokens = utils::SplitAndTrim(line, " \t='\"()");
            auto protocol = std::make_shared<types::DbProtocolData>();
            bool seen = false;
            // A PROTOCOL, HOST or PORT token takes the next token as its value; a key as the last
            // token has none and is ignored, and a repeated key on one line keeps the last value.
            for (size_t i = 0; i + 1 < tokens.size(); ++i) {
                if (tokens[i] == "PROTOCOL") {
                    protocol->Name = tokens[i + 1];
                    seen = true;
                } else if (tokens[i] == "HOST") {
                    protocol->Address = tokens[i + 1];
                    seen = true;
                } else if (tokens[i] == "PORT") {
                    protocol->Default = tokens[i + 1];
                    seen = true;
                }
            }
            // A line adds a protocol only when it held at least one of the three keys, so other
            // lines of the endpoints section add nothing.
            if (seen) record.Protocols.push_back(protocol);
        }
        if (services) {
            // The capture is greedy, so it runs to the last " has" of the line; quotes and
            // backslashes are then trimmed, e.g. a line Service "orcl" has 1 instance(s). names
            // orcl.
            std::string name =
                utils::QuickMatch(R"(Service\s+(?P<service>.*) has)", line, "service");
            if (!name.empty()) {
                // Without a service record no pending service is made, and the instance branch
                // below never runs because pending stays empty.
                if (serviceRecord) {
                    pending = std::make_shared<types::DbServiceData>();
                    pending->Name = utils::TrimChars(name, "\"\\");
                    pending->DisplayName = serviceRecord->DisplayName;
                    pending->UserName = serviceRecord->User;
                }
            } else if (pending && !pending->Name.empty()) {
                std::string instance = utils::TrimChars(
                    utils::QuickMatch(R"(Instance\s+(?P<instance>.*?),)", line, "instance"), "\"");
                pending->Instance = instance.empty() ? sid : instance;
                pending->DataPath = dataPath;
                pending->UserName = userName;
                pending->Version = version;
                record.Services.push_back(pending);
                pending.reset();
            }
        }
    }
    return any;
}

// Keeps only entries with an alias, a DESCRIPTION or DESCRIPTION_LIST keyword, closed parentheses
// and a name; the instance name is preferred over the service name. Each kept entry adds one
// instance and one protocol record.
bool CommonModule::OracleParseTnsNames(const std::string& input,
                                       types::DataBaseData& record) const {
    auto entries = ReadTnsNames(input);
    if (Logger && Logger->IsDebugLogging())
        Logger->Debugf("Found %d TNS Names entries.", static_cast<int64_t>(entries.size()));
    for (const auto& entry : entries) {
        // The entry is configuration text: only its alias is logged.
        if (Logger) Logger->Debugf("Parsing TNS Names entry %s", entry.alias);
        if (entry.alias.empty()) continue;
        if (entry.keyword != "DESCRIPTION" && entry.keyword != "DESCRIPTION_LIST") continue;
        if (!entry.complete) {
            if (Logger)
                Logger->Errorf("TNS Names entry %s: its parentheses do not close; not read",
                               entry.alias);
            continue;
        }
        const std::string& name =
            entry.instanceName.empty() ? entry.serviceName : entry.instanceName;
        if (name.empty()) continue;
        auto db = std::make_shared<types::DbInstanceData>();
        db->Name = name;
        db->Type = 2;
        record.Instances.push_back(db);
        auto protocol = std::make_shared<types::DbProtocolData>();
        protocol->DisplayName = entry.alias;
        protocol->Address = entry.host;
        protocol->Default = entry.port;
        // Stays empty when the name came from the service name.
        protocol->Instance = entry.instanceName;
        record.Protocols.push_back(protocol);
        if (Logger)
            Logger->Debugf(
                "TNS Names instance found: &{DisplayName:%s Address:%s Default:%s "
                "Instance:%s}, sid(%s)\n",
                protocol->DisplayName, protocol->Address, protocol->Default, protocol->Instance,
                entry.sid);
    }
    // True whenever entries were read, even if every one was skipped.
    return !entries.empty();
}

}  // namespace quillet::common
