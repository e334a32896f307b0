// Oracle Database: the ORACLE registry tree, init.ora, tnsnames.ora, the
// listener status, the product table through sqlplus and the RAC cluster.
#include "pkg/agent-types/modules/windows/oracle.h"

#include <algorithm>

#include "pkg/agent-types/utils/convert.h"
#include "pkg/agent-types/utils/regex.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/platform/program_trust.h"

namespace quillet::windows {

using platform::CmdArg;
using types::DiscoveryScoreStatus;

namespace {

constexpr char kScript[] =
    "select PRODUCT, VERSION, STATUS from product_component_version;\r\nexit;";

std::string TrimChars(const std::string& text, std::string_view chars) {
    size_t b = text.find_first_not_of(chars);
    if (b == std::string::npos) return std::string();
    size_t e = text.find_last_not_of(chars);
    return text.substr(b, e - b + 1);
}

DiscoveryScoreStatus Keep(std::string& into, const std::string& out) {
    into = out;
    return out.empty() ? types::DiscoveryScorePartial : types::DiscoveryScoreOK;
}

}  // namespace

std::string OracleInitVersion(const std::string& text, bool& found) {
    std::string version;
    found = false;
    for (const auto& line : utils::SplitLines(text)) {
        if (line.find("compatible") == std::string::npos) continue;
        auto parts = utils::SplitAndTrim(line, "=");
        if (parts.size() < 2) continue;
        version = TrimChars(parts[1], "\"\\");
        found = true;
    }
    return version;
}

bool OracleParseProducts(const std::string& html, types::DataBaseData& record,
                         const std::string& installPath) {
    auto lines = utils::SplitLines(html);
    bool inRow = false;
    int column = -1;
    types::DbProductsData current;
    for (const auto& line : lines) {
        if (utils::HasPrefix(line, "<tr>")) {
            inRow = true;
            column = -1;
        } else if (utils::HasPrefix(line, "</tr>")) {
            if (!current.Name.empty())
                record.Products.push_back(std::make_shared<types::DbProductsData>(current));
            inRow = false;
            column = -1;
        } else if (inRow) {
            if (utils::HasPrefix(line, "<td>")) {
                if (column == -1) {
                    current = types::DbProductsData{};
                    current.InstallPath = installPath;
                    column = 0;
                }
            } else if (utils::HasPrefix(line, "</td>")) {
                ++column;
            } else if (column == 0) {
                current.Name = line;
            } else if (column == 1) {
                current.Version = line;
            } else if (column == 2) {
                current.Status = line;
            }
        }
    }
    return !lines.empty() && !(lines.size() == 1 && lines[0].empty());
}

void processConnectionDataOracle(types::DataBaseData& record, const std::string& host) {
    std::vector<std::string> sids;
    for (const auto& service : record.AllServices) {
        if (!service || service->ServiceName.find("OracleService") == std::string::npos) continue;
        auto parts = utils::Split(service->ServiceName, "OracleService");
        if (parts.size() != 2) continue;
        std::string sid = utils::ToUpper(parts[1]);
        if (!sid.empty() && !utils::InSlice(sid, sids)) sids.push_back(sid);
    }
    std::vector<int64_t> ports;
    for (const auto& p : record.Protocols) {
        if (!p || p->Name != "tcp") continue;
        auto port = utils::ParseInt64(p->Default);
        if (port && std::find(ports.begin(), ports.end(), *port) == ports.end())
            ports.push_back(*port);
    }
    auto group = [&](const std::string& instance, const std::string& domain) {
        std::vector<std::shared_ptr<types::DbConnectionData>> out;
        for (int64_t port : ports) {
            bool dup = false;
            for (const auto& c : out) dup = dup || (c->Port == port);
            if (dup) continue;
            auto c = std::make_shared<types::DbConnectionData>();
            c->Address = host;
            c->Instance = instance;
            c->Domain = domain;
            c->Port = port;
            out.push_back(c);
        }
        if (!out.empty()) record.ConnectionData.push_back(std::move(out));
    };
    for (const auto& instance : record.Instances) {
        if (instance) group(utils::ToUpper(instance->Name), instance->Domain);
    }
    for (const auto& sid : sids) group(sid, std::string());
}

DiscoveryScoreStatus OracleProducts(AppDiscovery& d, std::string& output) {
    windowsModule& m = d.m;
    if (!m.Connector || !m.Connector->DoesSupport(connectors::SupportLocal)) {
        // The remote form would write the script where others may change it.
        if (m.Logger) m.Logger->Info("Oracle products not read: no local machine access");
        return types::DiscoveryScoreNop;
    }
    auto program = d.ProgramToRun("sqlplus");
    if (!program.ok()) return types::DiscoveryScoreFailed;
    auto dir = platform::MakePrivateDirectory("quillet-oracle");
    if (!dir.ok()) {
        if (m.Logger) m.Logger->Errorf("%s: no script directory: %s", d.Key(), dir.error().Text());
        d.Score(types::DiscoveryScoreFailed);
        return types::DiscoveryScoreFailed;
    }
    std::string script = dir.value() + "\\nvx_oracle_sql.txt";
    DiscoveryScoreStatus status = types::DiscoveryScoreFailed;
    if (auto err = platform::WriteNewFile(script, kScript)) {
        if (m.Logger) m.Logger->Errorf("%s: script not written: %s", d.Key(), err.Text());
        d.Score(status);
    } else {
        status = d.Exec(
            std::string(),
            {CmdArg::Value(program.value()), CmdArg::Literal("-L"), CmdArg::Literal("-S"),
             CmdArg::Literal("-M"), CmdArg::Literal("\"HTML ON\""), CmdArg::Literal("/"),
             CmdArg::Literal("AS"), CmdArg::Literal("SYSDBA"), CmdArg::Value("@" + script)},
            [&](const std::string& out) { return Keep(output, out); }, false);
    }
    if (auto err = platform::RemovePrivateDirectory(dir.value()); err && m.Logger)
        m.Logger->Errorf("%s: script directory not removed: %s", d.Key(), err.Text());
    return status;
}

std::shared_ptr<types::DataBaseData> windowsModule::GetOracle() {
    return Guarded(
        std::shared_ptr<types::DataBaseData>(), [this]() -> std::shared_ptr<types::DataBaseData> {
            AppDiscovery d(*this, types::ScoreKeyAppDbOracle);
            if (!FindSoftwareInReg("ORACLE")) return nullptr;
            std::shared_ptr<types::DataBaseData> record;
            windata::RegistryRequest req;
            req.Command = R"(HKLM\SOFTWARE\%sORACLE)";
            d.Score(Connector->GetRegistryData(
                req, false, [&](const windata::NetRegistryData& tree) -> DiscoveryScoreStatus {
                    auto value = [&](const char* name) { return FindInRegistry(tree, name); };
                    auto services = FindAndMarkServices(value("ORACLE_BASE"), {"oracle", "orcl"});
                    if (value("ORACLE_SID").empty() && value("RDBMS_CONTROL").empty() &&
                        value("ORACLE_HOME_TYPE") != "1")
                        return types::DiscoveryScorePartial;
                    auto r = std::make_shared<types::DataBaseData>();
                    r->Type = 2;
                    r->Name = "Oracle Database Server";
                    r->AllServices = services;
                    if (d.StoringConfigs()) {
                        std::string dump;
                        for (const auto& child : tree.Children)
                            dump += buildArrayTree(child, 0) + "\n";
                        d.StoreConfig(*r, "Registry", dump);
                    }
                    std::string instLoc = value("inst_loc");
                    std::string sqlPath = value("SQLPATH");
                    std::string home = value("ORACLE_HOME");

                    std::string version;
                    d.TypeFile(sqlPath + "\\init.ora", [&](const std::string& out) {
                        bool found = false;
                        std::string v = OracleInitVersion(out, found);
                        if (found) version = v;
                        DiscoveryScoreStatus st =
                            found ? types::DiscoveryScoreOK : types::DiscoveryScorePartial;
                        if (d.StoringConfigs() &&
                            d.StoreConfig(*r, sqlPath, out) == types::DiscoveryScorePartial)
                            st = types::DiscoveryScorePartial;
                        return st;
                    });
                    std::string tnsPath = home + "\\network\\admin\\tnsnames.ora";
                    d.TypeFile(tnsPath, [&](const std::string& out) {
                        bool parsed = OracleParseTnsNames(out, *r);
                        if (d.StoringConfigs() &&
                            d.StoreConfig(*r, tnsPath, out) == types::DiscoveryScorePartial)
                            return DiscoveryScoreStatus(types::DiscoveryScorePartial);
                        return DiscoveryScoreStatus(parsed ? types::DiscoveryScoreOK
                                                           : types::DiscoveryScorePartial);
                    });

                    std::string fullCommand;
                    int64_t specIndex = -1;
                    auto serviceRecord =
                        GetServiceFromSpec({}, "OracleService", fullCommand, specIndex);
                    if (!serviceRecord) {
                        serviceRecord = std::make_shared<types::ServiceData>();
                        serviceRecord->ServiceName = "OracleService";
                        serviceRecord->DisplayName = "OracleService";
                    }
                    d.RunProgram(
                        "lsnrctl", {CmdArg::Literal("status")}, [&](const std::string& out) {
                            if (out.empty())
                                return DiscoveryScoreStatus(types::DiscoveryScorePartial);
                            bool read = OracleParseStatus(utils::SplitLines(out), *r, serviceRecord,
                                                          value("ORACLE_SID"), sqlPath,
                                                          value("ORACLE_SVCUSER"), version);
                            return DiscoveryScoreStatus(read ? types::DiscoveryScoreOK
                                                             : types::DiscoveryScorePartial);
                        });

                    std::string products;
                    OracleProducts(d, products);

                    bool rac = false;
                    static const utils::Regex dbResource =
                        utils::Regex::MustCompile(R"((?m)ora\.(.*)\.db)");
                    static const utils::Regex domain =
                        utils::Regex::MustCompile(R"((?m).*?Domain:\s(.*))");
                    d.RunProgram(
                        "crsctl",
                        {CmdArg::Literal("stat"), CmdArg::Literal("res"), CmdArg::Literal("-t")},
                        [&](const std::string& out) {
                            if (out.empty())
                                return DiscoveryScoreStatus(types::DiscoveryScorePartial);
                            auto matches = dbResource.FindAll(out);
                            if (!matches.empty()) {
                                r->Name = "Oracle RAC";
                                rac = true;
                            }
                            for (const auto& match : matches) {
                                std::string name = match.Str(1);
                                if (name.empty()) continue;
                                auto instance = std::make_shared<types::DbInstanceData>();
                                instance->Name = name;
                                instance->Type = 2;
                                d.RunProgram(
                                    "srvctl",
                                    {CmdArg::Literal("config"), CmdArg::Literal("database"),
                                     CmdArg::Literal("-d"), CmdArg::Value(name)},
                                    [&](const std::string& cfg) {
                                        std::string text = utils::ReplaceAll(cfg, "\r\n", "\n");
                                        for (const auto& dm : domain.FindAll(text)) {
                                            std::string v = TrimChars(dm.Str(1), "\n");
                                            if (!v.empty()) instance->Domain = v;
                                        }
                                        return DiscoveryScoreStatus(types::DiscoveryScorePartial);
                                    });
                                r->Instances.push_back(instance);
                            }
                            return DiscoveryScoreStatus(types::DiscoveryScorePartial);
                        });
                    if (rac) discoverRACCluster(*this, d, *r);
                    record = r;
                    if (products.empty()) return types::DiscoveryScoreOK;
                    return OracleParseProducts(products, *r, instLoc)
                               ? types::DiscoveryScoreOK
                               : types::DiscoveryScorePartial;
                }));
            if (record) processConnectionDataOracle(*record, Connector->GetHost());
            return record;
        });
}

}  // namespace quillet::windows
