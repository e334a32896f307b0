// MySQL and MongoDB: the vendor key, the services and the configuration file
// named on each service's command line.
#include "pkg/agent-types/modules/windows/app_discovery.h"
#include "pkg/agent-types/modules/windows/db_discovery.h"
#include "pkg/agent-types/modules/windows/row_text.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"

namespace quillet::windows {

using types::DiscoveryScoreStatus;

namespace {

// Returns the parse status unchanged unless configuration files are being stored; when storing, a
// partial result from StoreConfig overrides even an OK from parsing, and any other result leaves
// the parse status standing.
DiscoveryScoreStatus Store(AppDiscovery& d, types::BaseData& record, const std::string& name,
                           const std::string& text, DiscoveryScoreStatus status) {
    if (!d.StoringConfigs()) return status;
    if (d.StoreConfig(record, name, text) == types::DiscoveryScorePartial)
        return types::DiscoveryScorePartial;
    return status;
}

}  // namespace

// Takes the value after the first "--defaults-file=", or returns an empty string when the flag is
// absent. A quoted value runs to its closing quote and an unquoted one to the next space. For
// example, `--defaults-file="C:\ProgramData\My SQL\my.ini" MySQL80` gives `C:\ProgramData\My
// SQL\my.ini`.
std::string MySQLDefaultsFile(const std::string& path) {
    constexpr std::string_view flag = "--defaults-file=";
    size_t at = path.find(flag);
    if (at == std::string::npos) return std::string();
    std::string rest = path.substr(at + flag.size());
    size_t end;
    if (!rest.empty() && rest.front() == '"') {
        end = rest.find('"', 1);
        // Keeping the closing quote in the substring lets TrimChars strip both quotes together.
        // With no closing quote, end stays npos, the whole rest is taken, and only the leading
        // quote is trimmed.
        if (end != std::string::npos) ++end;
    } else {
        // With no space after the value, end is npos and the value runs to the end of the line.
        end = rest.find(' ');
    }
    return utils::TrimChars(end == std::string::npos ? rest : rest.substr(0, end), "\"");
}

// Splits on blanks, commas and semicolons and looks for a token that is exactly "--config". The
// "--config=path" form therefore yields an empty string, as does a "--config" with nothing after
// it.
std::string MongoConfigFile(const std::string& path) {
    auto tokens = utils::SplitAndTrim(path, " \t\r\n,;");
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] != "--config") continue;
        if (i + 1 >= tokens.size()) return std::string();
        std::string file = tokens[i + 1];
        if (file.front() != '"') return file;
        // A token quoted at both ends is a path without spaces and only loses its quotes.
        if (file.size() > 1 && file.back() == '"') return utils::TrimChars(file, "\"");
        std::string joined = file;
        // A quoted path containing spaces was split into several tokens. They are rejoined with
        // single spaces until one ends in a quote. For example, `"C:\Program` and
        // `Files\mongod.cfg"` give `C:\Program Files\mongod.cfg`.
        for (size_t j = i + 2; j < tokens.size(); ++j) {
            joined += " " + tokens[j];
            if (tokens[j].back() == '"') return utils::TrimChars(joined, "\"");
        }
        // An unclosed quote returns only the first token with its quote kept, e.g.
        // `"C:\mongod.cfg`.
        return file;  // no closing quote: the token as it stands
    }
    return std::string();
}

// Returns null, through Guarded's default, when the vendor key or any uninstall entry is missing.
// Otherwise it builds one record with a product per entry and a service per "MySQL" service.
std::shared_ptr<types::DataBaseData> windowsModule::GetMySQL() {
    return Guarded(
        std::shared_ptr<types::DataBaseData>(), [this]() -> std::shared_ptr<types::DataBaseData> {
            AppDiscovery d(*this, types::ScoreKeyAppDbMysql);
            if (!FindSoftwareInReg("MySQL AB")) return nullptr;
            auto [apps, status] =
                getAppListFromUninstall(true, R"(HKLM\SOFTWARE\%sMySQL AB)", nullptr,
                                        {"DataLocation", "Location", "Version"});
            if (apps.empty()) return nullptr;
            d.Score(status);
            auto record = std::make_shared<types::DataBaseData>();
            record->Name = "MySQL";
            std::string dataLocation;
            for (const auto& [name, values] : apps) {
                auto p = std::make_shared<types::DbProductsData>();
                p->Name = name;
                p->InstallPath = Col(values, "Location");
                p->Version = Col(values, "Version");
                // The last entry that has DataLocation wins. That value fills DataPath for
                // services whose my.ini names no datadir.
                if (Has(values, "DataLocation")) dataLocation = Col(values, "DataLocation");
                record->Products.push_back(p);
            }
            auto services = FindAndMarkServices("", {"MySQL"});
            for (const auto& service : services) {
                auto s = std::make_shared<types::DbServiceData>();
                s->Name = service->ServiceName;
                s->DisplayName = service->DisplayName;
                s->Description = service->Description;
                s->UserName = service->User;
                record->Services.push_back(s);
                // A service whose command line has no defaults file is still listed, but it gets
                // no config file or data path.
                if (service->Path.find("--defaults-file=") == std::string::npos) continue;
                std::string file = MySQLDefaultsFile(service->Path);
                s->ConfigFiles.push_back(file);
                // The callback's status starts partial and stays partial for blank output. It
                // becomes OK when the registry data location is used or a port is found.
                d.TypeFile(file, [&](const std::string& out) -> DiscoveryScoreStatus {
                    DiscoveryScoreStatus st = types::DiscoveryScorePartial;
                    if (!utils::IsBlank(out)) {
                        auto facts = ParseMyIni(out);
                        if (!facts.dataPath.empty()) s->DataPath = facts.dataPath;
                        if (s->DataPath.empty()) {
                            s->DataPath = dataLocation;
                            st = types::DiscoveryScoreOK;
                        }
                        if (!facts.port.empty()) {
                            auto p = std::make_shared<types::DbProtocolData>();
                            // The file gives only a port, so the address has no host, e.g.
                            // ":3306".
                            p->Address = gofmt::Sprintf(":%s", facts.port);
                            record->Protocols.push_back(p);
                            st = types::DiscoveryScoreOK;
                        }
                    }
                    // The text is stored under the file's base name, such as "my.ini".
                    return Store(d, *s, utils::GetFileName(file), out, st);
                });
            }
            // This last score depends only on whether any services were found.
            d.Score(services.empty() ? types::DiscoveryScorePartial : types::DiscoveryScoreOK);
            return record;
        });
}

// Requires the vendor key and an Edition value, taken from the first entry that has a non-empty
// one. The edition becomes every service's Version.
std::shared_ptr<types::DataBaseData> windowsModule::GetMongoDB() {
    return Guarded(
        std::shared_ptr<types::DataBaseData>(), [this]() -> std::shared_ptr<types::DataBaseData> {
            AppDiscovery d(*this, types::ScoreKeyAppDbMongodb);
            if (!FindSoftwareInReg("MongoDb")) return nullptr;
            auto [apps, status] = getAppListFromUninstall(true, R"(HKLM\SOFTWARE\%sMongoDb\Server)",
                                                          nullptr, {"Edition"});
            std::string edition;
            for (const auto& [name, values] : apps) {
                edition = Col(values, "Edition");
                if (!edition.empty()) break;
            }
            // Without an edition, the function returns null before any score is recorded.
            if (edition.empty()) return nullptr;
            d.Score(status);
            auto record = std::make_shared<types::DataBaseData>();
            record->Name = "MongoDB";
            auto services = FindAndMarkServices("", {"MongoDB"});
            // Starts from whether services exist. A service with an empty path, or with a config
            // file that tells nothing, lowers this to partial.
            DiscoveryScoreStatus overall =
                services.empty() ? types::DiscoveryScorePartial : types::DiscoveryScoreOK;
            for (const auto& service : services) {
                auto s = std::make_shared<types::DbServiceData>();
                s->Name = service->ServiceName;
                s->DisplayName = service->DisplayName;
                s->UserName = service->User;
                s->Version = edition;
                record->Services.push_back(s);
                if (service->Path.empty()) {
                    overall = types::DiscoveryScorePartial;
                    continue;
                }
                std::string file = MongoConfigFile(service->Path);
                // A service without a "--config" path adds no file and leaves the score as it is.
                if (file.empty()) continue;
                s->ConfigFiles.push_back(file);
                // A configuration file that was not read, or told nothing,
                // leaves the score below "ok".
                bool told = false;
                d.TypeFile(file, [&](const std::string& out) -> DiscoveryScoreStatus {
                    DiscoveryScoreStatus st = types::DiscoveryScorePartial;
                    if (!utils::IsBlank(out)) {
                        auto facts = ParseMongoConfig(out);
                        if (!facts.dataPath.empty()) s->DataPath = facts.dataPath;
                        // Any one of the three keys counts. If the callback never runs, told stays
                        // false and the score becomes partial.
                        told =
                            !facts.dataPath.empty() || !facts.bindIp.empty() || !facts.port.empty();
                        if (!facts.bindIp.empty() || !facts.port.empty()) {
                            auto p = std::make_shared<types::DbProtocolData>();
                            p->Address = gofmt::Sprintf("%s:%s", facts.bindIp, facts.port);
                            record->Protocols.push_back(p);
                            st = types::DiscoveryScoreOK;
                        }
                    }
                    // Names the stored text by the part after the last backslash, e.g.
                    // "mongod.cfg".
                    return Store(d, *s, utils::FilePathBase(file, "\\"), out, st);
                });
                if (!told) overall = types::DiscoveryScorePartial;
            }
            d.Score(overall);
            return record;
        });
}

}  // namespace quillet::windows
