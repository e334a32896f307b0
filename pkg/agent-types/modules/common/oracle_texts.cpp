// Texts of Oracle Database: the listener status and the tnsnames file.
#include "pkg/agent-types/modules/common/common_module.h"
#include "pkg/agent-types/utils/regex.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"

namespace quillet::common {

namespace {

std::string TrimChars(std::string text, std::string_view chars) {
    size_t b = text.find_first_not_of(chars);
    if (b == std::string::npos) return std::string();
    size_t e = text.find_last_not_of(chars);
    return text.substr(b, e - b + 1);
}

// Group 1 of the first match, or empty when the pattern does not match.
std::string First(const utils::Regex& re, std::string_view text) {
    auto m = re.Find(text);
    return m && m->Has(1) ? m->Str(1) : std::string();
}

}  // namespace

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
            if (seen) record.Protocols.push_back(protocol);
        }
        if (services) {
            std::string name =
                utils::QuickMatch(R"(Service\s+(?P<service>.*) has)", line, "service");
            if (!name.empty()) {
                if (serviceRecord) {
                    pending = std::make_shared<types::DbServiceData>();
                    pending->Name = TrimChars(name, "\"\\");
                    pending->DisplayName = serviceRecord->DisplayName;
                    pending->UserName = serviceRecord->User;
                }
            } else if (pending && !pending->Name.empty()) {
                std::string instance = TrimChars(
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

bool CommonModule::OracleParseTnsNames(const std::string& input,
                                       types::DataBaseData& record) const {
    static const utils::Regex comments = utils::Regex::MustCompile(R"((?m)^[#].*)");
    static const utils::Regex entryEnd = utils::Regex::MustCompile(R"((?m)\){1,}\n\n)");
    static const utils::Regex alias =
        utils::Regex::MustCompile(R"((?m)^(.+?)\s?=\s+\(DESCRIPTION.*)");
    static const utils::Regex instanceName =
        utils::Regex::MustCompile(R"((?m).*?INSTANCE_NAME\s?=\s?(.+?)\))");
    static const utils::Regex serviceName =
        utils::Regex::MustCompile(R"((?m).*?SERVICE_NAME\s?=\s?(.+?)\))");
    static const utils::Regex host = utils::Regex::MustCompile(R"((?m).*?HOST\s?=\s?(.+?)\))");
    static const utils::Regex port = utils::Regex::MustCompile(R"((?m).*?PORT\s?=\s?(\d+?)\))");
    static const utils::Regex sidName = utils::Regex::MustCompile(R"((?m).*?SID\s?=\s?(.+?)\))");

    std::string text = comments.ReplaceAllLiteral(input, "");
    if (!text.empty() && text.front() == '\n') text.erase(text.begin());
    text = utils::ReplaceAll(text, "\r\n", "\n");
    auto entries = entryEnd.Split(text);
    if (Logger && Logger->IsDebugLogging())
        Logger->Debugf("Found %d TNS Names entries.", static_cast<int64_t>(entries.size()));
    if (entries.empty()) return false;
    bool any = false;
    for (const auto& entry : entries) {
        if (entry.empty()) continue;
        any = true;
        // The entry is configuration text: only its size is logged.
        if (Logger)
            Logger->Debugf("Parsing TNS Names entry of %d bytes",
                           static_cast<int64_t>(entry.size()));
        std::string name = First(alias, entry);
        if (name.empty()) continue;
        std::string instance = First(instanceName, entry);
        std::string inst = instance.empty() ? First(serviceName, entry) : instance;
        if (inst.empty()) continue;
        auto db = std::make_shared<types::DbInstanceData>();
        db->Name = inst;
        db->Type = 2;
        record.Instances.push_back(db);
        auto protocol = std::make_shared<types::DbProtocolData>();
        protocol->DisplayName = name;
        protocol->Address = First(host, entry);
        protocol->Default = First(port, entry);
        protocol->Instance = instance;
        record.Protocols.push_back(protocol);
        if (Logger)
            Logger->Debugf(
                "TNS Names instance found: &{DisplayName:%s Address:%s Default:%s "
                "Instance:%s}, sid(%s)\n",
                protocol->DisplayName, protocol->Address, protocol->Default, protocol->Instance,
                First(sidName, entry));
    }
    return any;
}

}  // namespace quillet::common
