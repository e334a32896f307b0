// Oracle Database: the ORACLE registry tree, init.ora, tnsnames.ora, the
// listener status, the product table (oracle_products.cpp) and the RAC
// cluster (oracle_rac.cpp).
#include "pkg/agent-types/modules/windows/oracle.h"

#include <algorithm>

#include "pkg/agent-types/utils/convert.h"
#include "pkg/agent-types/utils/regex.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::windows {

using platform::CmdArg;
using types::DiscoveryScoreStatus;

// The last line containing "compatible" with an '=' wins, and its value is trimmed of quotes and
// backslashes. For example, compatible = "11.2.0" gives 11.2.0.
std::string OracleInitVersion(const std::string& text, bool& found) {
    std::string version;
    found = false;
    for (const auto& line : utils::SplitLines(text)) {
        if (line.find("compatible") == std::string::npos) continue;
        auto parts = utils::SplitAndTrim(line, "=");
        if (parts.size() < 2) continue;
        version = utils::TrimChars(parts[1], "\"\\");
        found = true;
    }
    return version;
}

// Reads the product table line by line, with tags expected at line starts. The first <td> of a row
// starts a fresh product carrying installPath. Each </td> advances the column, and text lines in
// columns 0, 1 and 2 set name, version and status. A row is kept at </tr> when it has a name.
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
    // True for any non-empty text, whether or not a product row was found.
    return !lines.empty() && !(lines.size() == 1 && lines[0].empty());
}

// Each upper-cased instance, with its domain, gets one group of connections, one per distinct tcp
// port. Each SID without a domain then gets a group too. For example, service "OracleServiceorcl"
// and tcp port 1000 add {host, ORCL, "", 1000}. With no tcp ports, no group is added.
void processConnectionDataOracle(types::DataBaseData& record, const std::string& host) {
    std::vector<std::string> sids;
    for (const auto& service : record.AllServices) {
        if (!service || service->ServiceName.find("OracleService") == std::string::npos) continue;
        // A name holding the marker twice splits into three parts and is skipped.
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

namespace {

// One Oracle home as its registry tree, files and programs tell it. The steps
// run in this order; each merges its own status into the discoverer's score.
class OracleReader {
  public:
    // Every step scores through d_ under the database score key.
    explicit OracleReader(windowsModule& m) : m_(m), d_(m, types::ScoreKeyAppDbOracle) {}

    // Null when the software list lacks the entry; connection data is added only when the tree
    // produced a record.
    std::shared_ptr<types::DataBaseData> Read() {
        if (!m_.FindSoftwareInReg("ORACLE")) return nullptr;
        windata::RegistryRequest req;
        req.Command = R"(HKLM\SOFTWARE\%sORACLE)";
        d_.Score(m_.Connector->GetRegistryData(
            req, false, [this](const windata::NetRegistryData& tree) { return ReadTree(tree); }));
        if (record_) processConnectionDataOracle(*record_, m_.Connector->GetHost());
        return record_;
    }

  private:
    // The home's record, kept only when the tree names a database home.
    DiscoveryScoreStatus ReadTree(const windata::NetRegistryData& tree) {
        // tree_ points at the callback's argument, so Value and every step that uses it must run
        // inside this call.
        tree_ = &tree;
        auto services = m_.FindAndMarkServices(Value("ORACLE_BASE"), {"oracle", "orcl"});
        // Services are looked up before this check, so the lookup happens even when the tree names
        // no database home.
        if (Value("ORACLE_SID").empty() && Value("RDBMS_CONTROL").empty() &&
            Value("ORACLE_HOME_TYPE") != "1")
            return types::DiscoveryScorePartial;
        r_ = std::make_shared<types::DataBaseData>();
        r_->Type = 2;
        r_->Name = "Oracle Database Server";
        r_->AllServices = services;
        StoreRegistry();
        std::string instLoc = Value("inst_loc");
        std::string sqlPath = Value("SQLPATH");
        std::string version = ReadInitOra(sqlPath);
        ReadTnsNames(Value("ORACLE_HOME"));
        ReadListener(sqlPath, version);
        std::string products;
        // Products text, when read, is parsed after the other steps; none at all still scores OK.
        OracleProducts(d_, products);
        if (ReadClusterware()) discoverRACCluster(d_, *r_);
        // record_ is set only here, after all steps, so Read returns null when the check above
        // fails.
        record_ = r_;
        if (products.empty()) return types::DiscoveryScoreOK;
        return OracleParseProducts(products, *r_, instLoc) ? types::DiscoveryScoreOK
                                                           : types::DiscoveryScorePartial;
    }

    std::string Value(const char* name) const {
        return windowsModule::FindInRegistry(*tree_, name);
    }

    // Only when configs are stored: each top-level child subtree is dumped, one per line.
    void StoreRegistry() {
        if (!d_.StoringConfigs()) return;
        std::string dump;
        for (const auto& child : tree_->Children)
            dump += windowsModule::buildArrayTree(child, 0) + "\n";
        d_.StoreConfig(*r_, "Registry", dump);
    }

    // The compatible version of the init.ora in sqlPath, captured under
    // sqlPath.
    std::string ReadInitOra(const std::string& sqlPath) {
        // The version stays empty when the file cannot be typed or has no compatible line. A
        // failed config store also makes the step partial.
        std::string version;
        d_.TypeFile(sqlPath + "\\init.ora", [&](const std::string& out) {
            bool found = false;
            std::string v = OracleInitVersion(out, found);
            if (found) version = v;
            DiscoveryScoreStatus st =
                found ? types::DiscoveryScoreOK : types::DiscoveryScorePartial;
            if (d_.StoringConfigs() &&
                d_.StoreConfig(*r_, sqlPath, out) == types::DiscoveryScorePartial)
                st = types::DiscoveryScorePartial;
            return st;
        });
        return version;
    }

    void ReadTnsNames(const std::string& home) {
        std::string tnsPath = home + "\\network\\admin\\tnsnames.ora";
        d_.TypeFile(tnsPath, [&](const std::string& out) {
            // Parsing runs before storing; a failed store makes the step partial whatever the
            // parse gave.
            bool parsed = m_.OracleParseTnsNames(out, *r_);
            if (d_.StoringConfigs() &&
                d_.StoreConfig(*r_, tnsPath, out) == types::DiscoveryScorePartial)
                return DiscoveryScoreStatus(types::DiscoveryScorePartial);
            return DiscoveryScoreStatus(parsed ? types::DiscoveryScoreOK
                                               : types::DiscoveryScorePartial);
        });
    }

    // Endpoints and services of `lsnrctl status`; each service is shown as
    // the instance service.
    void ReadListener(const std::string& sqlPath, const std::string& version) {
        // An empty spec list is passed; when no service comes back, a placeholder named
        // OracleService stands in.
        std::string fullCommand;
        int64_t specIndex = -1;
        auto service =
            windowsModule::GetServiceFromSpec({}, "OracleService", fullCommand, specIndex);
        if (!service) {
            service = std::make_shared<types::ServiceData>();
            service->ServiceName = "OracleService";
            service->DisplayName = "OracleService";
        }
        d_.RunProgram("lsnrctl", {CmdArg::Literal("status")}, [&](const std::string& out) {
            if (out.empty()) return DiscoveryScoreStatus(types::DiscoveryScorePartial);
            bool read =
                m_.OracleParseStatus(utils::SplitLines(out), *r_, service, Value("ORACLE_SID"),
                                     sqlPath, Value("ORACLE_SVCUSER"), version);
            return DiscoveryScoreStatus(read ? types::DiscoveryScoreOK
                                             : types::DiscoveryScorePartial);
        });
    }

    // The clusterware's database resources as instances; true when there is
    // one, which makes the record a RAC.
    bool ReadClusterware() {
        bool rac = false;
        d_.RunProgram("crsctl",
                      {CmdArg::Literal("stat"), CmdArg::Literal("res"), CmdArg::Literal("-t")},
                      [&](const std::string& out) { return ReadResources(out, rac); });
        return rac;
    }

    DiscoveryScoreStatus ReadResources(const std::string& out, bool& rac) {
        // Each "ora.<name>.db" resource on a line gives a database; "ora.orcl.db" captures "orcl".
        static const utils::Regex dbResource = utils::Regex::MustCompile(R"((?m)ora\.(.*)\.db)");
        if (out.empty()) return types::DiscoveryScorePartial;
        auto matches = dbResource.FindAll(out);
        if (!matches.empty()) {
            r_->Name = "Oracle RAC";
            rac = true;
        }
        for (const auto& match : matches) {
            std::string name = match.Str(1);
            if (!name.empty()) r_->Instances.push_back(ReadDatabase(name));
        }
        // The step is scored partial whatever it found.
        return types::DiscoveryScorePartial;
    }

    // One database of the cluster, its domain from `srvctl config database`.
    std::shared_ptr<types::DbInstanceData> ReadDatabase(const std::string& name) {
        // CR LF is turned into LF first, so captured domains carry no carriage return. The last
        // non-empty Domain line wins.
        static const utils::Regex domain = utils::Regex::MustCompile(R"((?m).*?Domain:\s(.*))");
        auto instance = std::make_shared<types::DbInstanceData>();
        instance->Name = name;
        instance->Type = 2;
        d_.RunProgram("srvctl",
                      {CmdArg::Literal("config"), CmdArg::Literal("database"),
                       CmdArg::Literal("-d"), CmdArg::Value(name)},
                      [&](const std::string& cfg) {
                          std::string text = utils::ReplaceAll(cfg, "\r\n", "\n");
                          for (const auto& dm : domain.FindAll(text)) {
                              std::string v = utils::TrimChars(dm.Str(1), "\n");
                              if (!v.empty()) instance->Domain = v;
                          }
                          return DiscoveryScoreStatus(types::DiscoveryScorePartial);
                      });
        return instance;
    }

    windowsModule& m_;
    AppDiscovery d_;
    const windata::NetRegistryData* tree_ = nullptr;
    // r_ is the record being built; record_ is published only once ReadTree finishes its steps.
    std::shared_ptr<types::DataBaseData> r_;
    std::shared_ptr<types::DataBaseData> record_;
};

}  // namespace

// Builds a fresh reader for each call.
std::shared_ptr<types::DataBaseData> windowsModule::GetOracle() {
    return Guarded(std::shared_ptr<types::DataBaseData>(),
                   [this] { return OracleReader(*this).Read(); });
}

}  // namespace quillet::windows
