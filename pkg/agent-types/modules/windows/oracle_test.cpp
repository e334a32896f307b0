#include <gtest/gtest.h>

#include <functional>

#include "pkg/agent-types/modules/windows/app_fake_test.h"
#include "pkg/agent-types/modules/windows/oracle.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/json/writer.h"
#include "test/support/testsupport.h"

namespace quillet::windows {
namespace {

using testing::AppRig;
using windata::NetRegistryData;

std::string Data(const std::string& name) {
    return testsupport::ReadFile(
        testsupport::SourcePath("pkg/agent-types/modules/windows/testdata/oracle/" + name));
}

TEST(OracleParseStatus, EndpointsAndServices) {
    common::CommonModule core;
    types::DataBaseData r;
    auto svc = std::make_shared<types::ServiceData>();
    svc->DisplayName = "OracleService";
    EXPECT_TRUE(core.OracleParseStatus(utils::SplitLines(Data("lsnrctl_status.txt")), r, svc,
                                       "ORCLSID", "C:\\sql", "oracle", "19.0.0"));
    ASSERT_EQ(r.Protocols.size(), 3u);
    EXPECT_EQ(r.Protocols[0]->Name, "tcp");
    EXPECT_EQ(r.Protocols[0]->Address, "dbhost.corp.example.com");
    EXPECT_EQ(r.Protocols[0]->Default, "1521");
    EXPECT_EQ(r.Protocols[1]->Name, "ipc");
    EXPECT_EQ(r.Protocols[2]->Default, "5500");
    // "pending" is completed by the closing line: its instance is the SID.
    ASSERT_EQ(r.Services.size(), 4u);
    EXPECT_EQ(r.Services[1]->Name, "orcl");
    EXPECT_EQ(r.Services[1]->Instance, "orcl");
    EXPECT_EQ(r.Services[1]->DisplayName, "OracleService");
    EXPECT_EQ(r.Services[1]->Version, "19.0.0");
    EXPECT_EQ(r.Services[3]->Name, "pending");
    EXPECT_EQ(r.Services[3]->Instance, "ORCLSID");

    // Two listeners' outputs one after the other; a service line with nothing
    // after it leaves no service; without a service record nothing starts.
    types::DataBaseData two;
    std::string text = Data("lsnrctl_status.txt") + Data("lsnrctl_status.txt") +
                       "Services Summary...\nService \"last\" has 1 instance(s).\n";
    core.OracleParseStatus(utils::SplitLines(text), two, svc, "", "", "", "");
    EXPECT_EQ(two.Protocols.size(), 6u);
    EXPECT_EQ(two.Services.size(), 8u);
    types::DataBaseData none;
    core.OracleParseStatus(utils::SplitLines(Data("lsnrctl_status.txt")), none, nullptr, "", "", "",
                           "");
    EXPECT_TRUE(none.Services.empty());
    EXPECT_FALSE(
        core.OracleParseStatus({"", "lsnrctl: command not found"}, none, svc, "", "", "", ""));
}

TEST(OracleParseTnsNames, Entries) {
    common::CommonModule core;
    types::DataBaseData r;
    EXPECT_TRUE(core.OracleParseTnsNames(Data("tnsnames.ora"), r));
    ASSERT_EQ(r.Instances.size(), 2u);
    EXPECT_EQ(r.Instances[0]->Name, "orcl");
    EXPECT_EQ(r.Instances[0]->Type, 2);
    EXPECT_EQ(r.Instances[1]->Name, "sales1");
    ASSERT_EQ(r.Protocols.size(), 2u);
    EXPECT_EQ(r.Protocols[0]->DisplayName, "ORCL");
    EXPECT_EQ(r.Protocols[0]->Address, "dbhost.corp.example.com");
    EXPECT_EQ(r.Protocols[0]->Default, "1521");
    EXPECT_EQ(r.Protocols[0]->Instance, "");  // SERVICE_NAME only
    EXPECT_EQ(r.Protocols[1]->DisplayName, "SALES.CORP, SALES2");
    EXPECT_EQ(r.Protocols[1]->Instance, "sales1");
    EXPECT_EQ(r.Protocols[1]->Default, "1522");
    // CR LF line ends read the same.
    types::DataBaseData crlf;
    EXPECT_TRUE(
        core.OracleParseTnsNames(utils::ReplaceAll(Data("tnsnames.ora"), "\n", "\r\n"), crlf));
    EXPECT_EQ(crlf.Instances.size(), 2u);
    types::DataBaseData empty;
    EXPECT_FALSE(core.OracleParseTnsNames("", empty));
}

// The forms of a hand-kept file: one-line entries with and without a blank
// after "=", one entry right after another, a value that starts on the next
// line, a "blank" line of spaces, lower-case keywords, comments after values,
// a description list, a quoted value holding reserved characters, an entry
// whose parentheses never close, an address entry and an IFILE line.
TEST(OracleParseTnsNames, HandKeptForms) {
    struct Want {
        const char* name;
        const char* alias;
        const char* host;
        const char* port;
        const char* instance;
    };
    const Want want[] = {
        {"N2", "N2, N2.world", "n2-db.example.com", "1521", ""},
        {"N4.world", "N4.world", "10.20.30.44", "1521", ""},
        {"M2", "M2.WORLD", "m2-scan.example.com", "1521", ""},
        {"reports.example.com", "REPORTS", "reports-db", "1522", ""},
        {"dwh", "WAREHOUSE", "dwh-db", "1523", ""},
        {"hr1", "hr", "hr-db.example.com", "1521", "hr1"},
        {"fin", "FIN, FIN.EXAMPLE.COM", "fin-a.example.com", "1531", ""},
        {"secure.example.com", "SECURE", "secure-db", "2484", ""},
        {"last", "LAST", "last-db", "1521", ""},
    };
    const std::string text = Data("tnsnames_forms.ora");
    for (const std::string& form : {text, utils::ReplaceAll(text, "\n", "\r\n")}) {
        common::CommonModule core;
        types::DataBaseData r;
        EXPECT_TRUE(core.OracleParseTnsNames(form, r));
        ASSERT_EQ(r.Instances.size(), std::size(want));
        ASSERT_EQ(r.Protocols.size(), std::size(want));
        for (size_t i = 0; i < std::size(want); ++i) {
            SCOPED_TRACE(want[i].alias);
            EXPECT_EQ(r.Instances[i]->Name, want[i].name);
            EXPECT_EQ(r.Instances[i]->Type, 2);
            EXPECT_EQ(r.Protocols[i]->DisplayName, want[i].alias);
            EXPECT_EQ(r.Protocols[i]->Address, want[i].host);
            EXPECT_EQ(r.Protocols[i]->Default, want[i].port);
            EXPECT_EQ(r.Protocols[i]->Instance, want[i].instance);
            EXPECT_EQ(r.Protocols[i]->Name, "");
        }
    }
    // A file of comments alone holds no entry.
    common::CommonModule core;
    types::DataBaseData none;
    EXPECT_FALSE(core.OracleParseTnsNames("# tnsnames.ora\n#\n\n   \n", none));
    EXPECT_TRUE(none.Instances.empty());
}

TEST(OracleTexts, InitOraProductsAndScanPorts) {
    bool found = false;
    EXPECT_EQ(OracleInitVersion("db_name=orcl\n#compatible = \"10.1\"\n*.compatible='11.2.0.4.0'\n",
                                found),
              "'11.2.0.4.0'");
    EXPECT_TRUE(found);
    OracleInitVersion("db_name=orcl\n", found);
    EXPECT_FALSE(found);

    types::DataBaseData r;
    EXPECT_TRUE(OracleParseProducts(Data("sqlplus_products.html"), r, "C:\\app\\oracle"));
    ASSERT_EQ(r.Products.size(), 1u);
    EXPECT_EQ(r.Products[0]->Name, "Oracle Database 19c Enterprise Edition");
    EXPECT_EQ(r.Products[0]->Version, "19.0.0.0.0");
    EXPECT_EQ(r.Products[0]->Status, "Production");
    EXPECT_EQ(r.Products[0]->InstallPath, "C:\\app\\oracle");

    EXPECT_EQ(OracleScanPorts(Data("srvctl_config_scan_listener.txt")), std::vector<int64_t>{1521});
    EXPECT_EQ(OracleScanPorts("SCAN Listener LISTENER_SCAN1 exists. Port: TCP:1521,1522"),
              (std::vector<int64_t>{1521}));
    EXPECT_EQ(OracleScanPorts("Endpoints: TCP:1525"), std::vector<int64_t>{1525});
    EXPECT_EQ(OracleScanPorts("no ports"), std::vector<int64_t>{1521});
}

TEST(ProcessConnectionDataOracle, InstancesAndSids) {
    types::DataBaseData r;
    for (const char* name :
         {"OracleServiceORCL", "OracleServiceorcl", "OracleOraDB19Home1TNSListener"}) {
        auto s = std::make_shared<types::ServiceData>();
        s->ServiceName = name;
        r.AllServices.push_back(s);
    }
    auto inst = std::make_shared<types::DbInstanceData>();
    inst->Name = "orcl";
    r.Instances.push_back(inst);
    processConnectionDataOracle(r, "");
    EXPECT_TRUE(r.ConnectionData.empty());  // no tcp endpoint
    auto p = std::make_shared<types::DbProtocolData>();
    p->Name = "tcp";
    p->Default = "1521";
    r.Protocols = {p, p};
    processConnectionDataOracle(r, "");
    ASSERT_EQ(r.ConnectionData.size(), 2u);
    ASSERT_EQ(r.ConnectionData[0].size(), 1u);
    EXPECT_EQ(r.ConnectionData[0][0]->Instance, "ORCL");
    EXPECT_EQ(r.ConnectionData[1][0]->Instance, "ORCL");
    EXPECT_EQ(r.ConnectionData[1][0]->Port, 1521);
}

NetRegistryData OracleTree() {
    NetRegistryData home;
    home.Name = "KEY_OraDB19Home1";
    home.Properties = {{"ORACLE_HOME", "C:\\app\\oracle\\product\\19.0.0\\dbhome_1"},
                       {"ORACLE_BASE", "C:\\app\\oracle"},
                       {"ORACLE_SID", "orcl"},
                       {"SQLPATH", "C:\\app\\oracle\\product\\19.0.0\\dbhome_1\\dbs"},
                       {"ORACLE_SVCUSER", "oracle"}};
    NetRegistryData view;
    view.Name = "ORACLE";
    view.Properties = {{"inst_loc", "C:\\Program Files\\Oracle\\Inventory"}};
    view.Children = {home};
    NetRegistryData root;
    root.Children = {view, NetRegistryData{}};
    return root;
}

void StageOracle(AppRig& rig) {
    rig.Vendor({"ORACLE"});
    rig.fake->registry["HKLM\\SOFTWARE\\%sORACLE"] = OracleTree();
    auto& e = rig.fake->exec;
    e["type C:\\app\\oracle\\product\\19.0.0\\dbhome_1\\dbs\\init.ora"] =
        "db_name='orcl'\n*.compatible='19.0.0'\n";
    e["type C:\\app\\oracle\\product\\19.0.0\\dbhome_1\\network\\admin\\tnsnames.ora"] =
        utils::TrimSpace(Data("tnsnames.ora"));
    e["C:\\tools\\lsnrctl.exe status"] = utils::TrimSpace(Data("lsnrctl_status.txt"));
    e["C:\\tools\\crsctl.exe stat res -t"] = utils::TrimSpace(Data("crsctl_stat_res.txt"));
    e["C:\\tools\\srvctl.exe config database -d racdb"] =
        utils::TrimSpace(Data("srvctl_config_database.txt"));
    e["C:\\tools\\olsnodes.exe -c"] = utils::TrimSpace(Data("olsnodes_c.txt"));
    e["C:\\tools\\olsnodes.exe -n -i -s"] = utils::TrimSpace(Data("olsnodes_nis.txt"));
    e["C:\\tools\\olsnodes.exe -l -n -i -s"] = utils::TrimSpace(Data("olsnodes_lnis.txt"));
    e["C:\\tools\\srvctl.exe config scan_listener"] =
        utils::TrimSpace(Data("srvctl_config_scan_listener.txt"));
    e["C:\\tools\\srvctl.exe config scan"] = utils::TrimSpace(Data("srvctl_config_scan.txt"));
    types::ServiceData s;
    s.ServiceName = "OracleServiceORCL";
    s.DisplayName = "OracleServiceORCL";
    s.Path = "c:\\app\\oracle\\product\\19.0.0\\dbhome_1\\bin\\ORACLE.EXE ORCL";
    rig.module->Services = {s};
}

TEST(GetOracle, TwoNodeRac) {
    AppRig rig;
    EXPECT_EQ(rig.module->GetOracle(), nullptr);
    EXPECT_TRUE(rig.fake->ran.empty());  // no vendor key: no command
    StageOracle(rig);
    rig.settings.DiscoveryOptions.StoreApplicationsConfigFiles = true;
    auto r = rig.module->GetOracle();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Name, "Oracle RAC");
    EXPECT_EQ(r->Type, 2);
    ASSERT_EQ(r->AllServices.size(), 1u);
    ASSERT_EQ(r->Services.size(), 4u);
    EXPECT_EQ(r->Services[1]->Version, "'19.0.0'");
    EXPECT_EQ(r->Services[1]->UserName, "oracle");
    // tnsnames (orcl, sales1) and the clusterware database.
    ASSERT_EQ(r->Instances.size(), 3u);
    EXPECT_EQ(r->Instances[2]->Name, "racdb");
    EXPECT_EQ(r->Instances[2]->Domain, "corp.example.com");
    ASSERT_TRUE(r->Cluster);
    EXPECT_EQ(r->Cluster->ClusterName, "rac-cluster");
    ASSERT_EQ(r->Cluster->Nodes.size(), 2u);
    EXPECT_EQ(r->Cluster->Nodes[1]->Host, "racnode2-priv");
    ASSERT_TRUE(r->Cluster->LocalNode);
    EXPECT_EQ(r->Cluster->LocalNode->Name, "racnode1");
    EXPECT_EQ(r->Cluster->ListenerName, "rac-scan.corp.example.com");
    ASSERT_EQ(r->Cluster->Endpoints.size(), 2u);
    EXPECT_EQ(r->Cluster->Endpoints[1]->Name, "SCAN 2");
    EXPECT_EQ(r->Cluster->Endpoints[1]->Ip, "192.168.56.106");
    EXPECT_EQ(r->Cluster->Endpoints[1]->Port, 1521);
    EXPECT_EQ(r->TextConfigFiles.count("Registry"), 1u);
    EXPECT_EQ(r->TextConfigFiles.count("C:\\app\\oracle\\product\\19.0.0\\dbhome_1\\dbs"), 1u);
    // Groups: three instances and the SID, all on 1521.
    ASSERT_EQ(r->ConnectionData.size(), 4u);
    EXPECT_EQ(r->ConnectionData[3][0]->Instance, "ORCL");
    // The clusterware callbacks answer "partial"; the registry read's "ok" comes last.
    EXPECT_EQ(rig.Score("app.db.oracle"), "ok");
}

TEST(GetOracle, UntrustedProgramsDoNotRun) {
    AppRig rig;
    StageOracle(rig);
    rig.trusted = false;
    auto r = rig.module->GetOracle();
    ASSERT_TRUE(r);
    for (const auto& cmd : rig.fake->ran) EXPECT_EQ(cmd.rfind("type ", 0), 0u) << cmd;
    EXPECT_EQ(r->Name, "Oracle Database Server");
    EXPECT_TRUE(r->Services.empty());
    EXPECT_EQ(r->Instances.size(), 2u);  // what the files told is kept
}

TEST(GetOracle, GateNeedsSidControlOrHomeType) {
    AppRig rig;
    rig.Vendor({"ORACLE"});
    NetRegistryData root;
    NetRegistryData view;
    view.Properties = {{"ORACLE_HOME_TYPE", "2"}};
    root.Children = {view};
    rig.fake->registry["HKLM\\SOFTWARE\\%sORACLE"] = root;
    EXPECT_EQ(rig.module->GetOracle(), nullptr);
    EXPECT_EQ(rig.Score("app.db.oracle"), "partial");
    root.Children[0].Properties["ORACLE_HOME_TYPE"] = "1";
    rig.fake->registry["HKLM\\SOFTWARE\\%sORACLE"] = root;
    EXPECT_NE(rig.module->GetOracle(), nullptr);
}

// An AppFake that also answers the sqlplus run, whose script lies in a
// directory of a new name each time, and records each run with its flags.
class SqlplusFake : public testing::AppFake {
  public:
    std::string products;
    bool answerProducts = false;
    std::vector<std::string> calls;

    types::DiscoveryScoreStatus GetExecData(const windata::WinExec& e, bool longRun,
                                            const connectors::TextCallback& cb) override {
        std::string text = Text(e);
        size_t at = text.find(" @");
        size_t script = text.find("\\nvx_oracle_sql.txt");
        bool sqlplus = utils::HasPrefix(text, "C:\\tools\\sqlplus.exe ");
        if (sqlplus && at != std::string::npos && script != std::string::npos)
            text = text.substr(0, at + 2) + "<dir>" + text.substr(script);
        calls.push_back(text + (e.NonSystem ? "" : " [system]"));
        if (!sqlplus) return AppFake::GetExecData(e, longRun, cb);
        ran.push_back(Text(e));
        if (!answerProducts) return types::DiscoveryScoreFailed;
        return cb(products);
    }
};

std::shared_ptr<SqlplusFake> UseSqlplusFake(AppRig& rig) {
    auto fake = std::make_shared<SqlplusFake>();
    auto lookup = rig.module->ProgramLookup;
    auto trust = rig.module->ProgramTrust;
    rig.connector = fake;
    rig.fake = fake;
    rig.Make();
    rig.module->ProgramLookup = lookup;
    rig.module->ProgramTrust = trust;
    return fake;
}

std::string Json(const types::DataBaseData& record) {
    json::Writer w;
    record.WriteJson(w);
    return w.Take();
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

// The whole record of a two-node cluster with the files captured, the product
// table read and a host name, and every command in the order it ran.
TEST(GetOracle, WholeRecordAndCommandOrder) {
    AppRig rig;
    auto fake = UseSqlplusFake(rig);
    StageOracle(rig);
    fake->host = "dbhost";
    fake->supported = connectors::SupportLocal;
    fake->answerProducts = true;
    fake->products = Data("sqlplus_products.html");
    rig.settings.DiscoveryOptions.StoreApplicationsConfigFiles = true;
    auto r = rig.module->GetOracle();
    ASSERT_TRUE(r);
    std::string want = utils::TrimSpace(Data("get_oracle_rac.json"));
    ASSERT_FALSE(want.empty()) << "fixture get_oracle_rac.json missing";
    EXPECT_EQ(Json(*r), want);
    EXPECT_EQ(Lines(fake->calls),
              "type C:\\app\\oracle\\product\\19.0.0\\dbhome_1\\dbs\\init.ora\n"
              "type C:\\app\\oracle\\product\\19.0.0\\dbhome_1\\network\\admin\\tnsnames.ora\n"
              "C:\\tools\\lsnrctl.exe status\n"
              "C:\\tools\\sqlplus.exe -L -S -M \"HTML ON\" / AS SYSDBA @<dir>"
              "\\nvx_oracle_sql.txt [system]\n"
              "C:\\tools\\crsctl.exe stat res -t\n"
              "C:\\tools\\srvctl.exe config database -d racdb\n"
              "C:\\tools\\olsnodes.exe -c\n"
              "C:\\tools\\olsnodes.exe -n -i -s\n"
              "C:\\tools\\olsnodes.exe -l -n -i -s\n"
              "C:\\tools\\srvctl.exe config scan_listener\n"
              "C:\\tools\\srvctl.exe config scan\n");
    EXPECT_EQ(rig.Score("app.db.oracle"), "ok");
}

// One staged machine changed one way per case: what the record then holds,
// the final score and the commands that ran.
TEST(GetOracle, PathsScoresAndCommands) {
    const std::string init = "type C:\\app\\oracle\\product\\19.0.0\\dbhome_1\\dbs\\init.ora";
    const std::string tns =
        "type C:\\app\\oracle\\product\\19.0.0\\dbhome_1\\network\\admin\\tnsnames.ora";
    const std::string lsnrctl = "C:\\tools\\lsnrctl.exe status";
    const std::string crsctl = "C:\\tools\\crsctl.exe stat res -t";
    const std::string database = "C:\\tools\\srvctl.exe config database -d racdb";
    const std::string olsnodes = "C:\\tools\\olsnodes.exe -c";
    const std::string sqlplus =
        "C:\\tools\\sqlplus.exe -L -S -M \"HTML ON\" / AS SYSDBA @<dir>\\nvx_oracle_sql.txt "
        "[system]";
    const std::string single = Lines({init, tns, lsnrctl, crsctl});
    const std::string rac = single + Lines({database, olsnodes, "C:\\tools\\olsnodes.exe -n -i -s",
                                            "C:\\tools\\olsnodes.exe -l -n -i -s",
                                            "C:\\tools\\srvctl.exe config scan_listener",
                                            "C:\\tools\\srvctl.exe config scan"});
    struct Case {
        const char* name;
        std::function<void(AppRig&, SqlplusFake&)> change;
        // Name, then counts of services, protocols, instances, products,
        // cluster nodes and connection groups; the version of the second
        // service and the domain of the last instance; "-" for no record.
        std::string record;
        std::string score;
        std::string commands;
    };
    const Case cases[] = {
        {"as staged", [](AppRig&, SqlplusFake&) {},
         "Oracle RAC s4 p5 i3 x0 n2 c4 v'19.0.0' dcorp.example.com", "ok", rac},
        {"registry read fails", [](AppRig& rig, SqlplusFake&) { rig.fake->registry.clear(); }, "-",
         "failed", ""},
        {"init.ora without compatible",
         [&](AppRig& rig, SqlplusFake&) { rig.fake->exec[init] = "db_name='orcl'\n"; },
         "Oracle RAC s4 p5 i3 x0 n2 c4 v dcorp.example.com", "ok", rac},
        {"no init.ora", [&](AppRig& rig, SqlplusFake&) { rig.fake->exec.erase(init); },
         "Oracle RAC s4 p5 i3 x0 n2 c4 v dcorp.example.com", "ok", rac},
        {"no tnsnames.ora", [&](AppRig& rig, SqlplusFake&) { rig.fake->exec.erase(tns); },
         "Oracle RAC s4 p3 i1 x0 n2 c2 v'19.0.0' dcorp.example.com", "ok", rac},
        {"tnsnames.ora of comments",
         [&](AppRig& rig, SqlplusFake&) { rig.fake->exec[tns] = "# none\n"; },
         "Oracle RAC s4 p3 i1 x0 n2 c2 v'19.0.0' dcorp.example.com", "ok", rac},
        {"listener silent", [&](AppRig& rig, SqlplusFake&) { rig.fake->exec[lsnrctl] = ""; },
         "Oracle RAC s0 p2 i3 x0 n2 c0 v- dcorp.example.com", "ok", rac},
        {"no clusterware", [&](AppRig& rig, SqlplusFake&) { rig.fake->exec.erase(crsctl); },
         "Oracle Database Server s4 p5 i2 x0 n0 c3 v'19.0.0' d", "ok", single},
        {"clusterware silent", [&](AppRig& rig, SqlplusFake&) { rig.fake->exec[crsctl] = ""; },
         "Oracle Database Server s4 p5 i2 x0 n0 c3 v'19.0.0' d", "ok", single},
        {"no database resource",
         [&](AppRig& rig, SqlplusFake&) { rig.fake->exec[crsctl] = "ora.LISTENER.lsnr\n"; },
         "Oracle Database Server s4 p5 i2 x0 n0 c3 v'19.0.0' d", "ok", single},
        {"database without its configuration",
         [&](AppRig& rig, SqlplusFake&) { rig.fake->exec.erase(database); },
         "Oracle RAC s4 p5 i3 x0 n2 c4 v'19.0.0' d", "ok", rac},
        {"cluster without a name",
         [&](AppRig& rig, SqlplusFake&) { rig.fake->exec[olsnodes] = ""; },
         "Oracle RAC s4 p5 i3 x0 n0 c4 v'19.0.0' dcorp.example.com", "ok",
         single + Lines({database, olsnodes})},
        {"products read",
         [](AppRig&, SqlplusFake& fake) {
             fake.supported = connectors::SupportLocal;
             fake.answerProducts = true;
             fake.products = Data("sqlplus_products.html");
         },
         "Oracle RAC s4 p5 i3 x1 n2 c4 v'19.0.0' dcorp.example.com", "ok",
         Lines({init, tns, lsnrctl, sqlplus}) + rac.substr(single.size() - crsctl.size() - 1)},
        {"products blank",
         [](AppRig&, SqlplusFake& fake) {
             fake.supported = connectors::SupportLocal;
             fake.answerProducts = true;
         },
         "Oracle RAC s4 p5 i3 x0 n2 c4 v'19.0.0' dcorp.example.com", "ok",
         Lines({init, tns, lsnrctl, sqlplus}) + rac.substr(single.size() - crsctl.size() - 1)},
        {"products of one line break",
         [](AppRig&, SqlplusFake& fake) {
             fake.supported = connectors::SupportLocal;
             fake.answerProducts = true;
             fake.products = "\n";
         },
         "Oracle RAC s4 p5 i3 x0 n2 c4 v'19.0.0' dcorp.example.com", "partial",
         Lines({init, tns, lsnrctl, sqlplus}) + rac.substr(single.size() - crsctl.size() - 1)},
        {"products not run",
         [](AppRig&, SqlplusFake& fake) { fake.supported = connectors::SupportLocal; },
         "Oracle RAC s4 p5 i3 x0 n2 c4 v'19.0.0' dcorp.example.com", "ok",
         Lines({init, tns, lsnrctl, sqlplus}) + rac.substr(single.size() - crsctl.size() - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRig rig;
        auto fake = UseSqlplusFake(rig);
        StageOracle(rig);
        c.change(rig, *fake);
        auto r = rig.module->GetOracle();
        std::string got = "-";
        if (r) {
            got = r->Name + " s" + std::to_string(r->Services.size()) + " p" +
                  std::to_string(r->Protocols.size()) + " i" + std::to_string(r->Instances.size()) +
                  " x" + std::to_string(r->Products.size()) + " n" +
                  std::to_string(r->Cluster ? r->Cluster->Nodes.size() : 0) + " c" +
                  std::to_string(r->ConnectionData.size()) + " v" +
                  (r->Services.size() > 1 ? r->Services[1]->Version : "-") + " d" +
                  (r->Instances.empty() ? "-" : r->Instances.back()->Domain);
        }
        EXPECT_EQ(got, c.record);
        EXPECT_EQ(rig.Score("app.db.oracle"), c.score);
        EXPECT_EQ(Lines(fake->calls), c.commands);
    }
}

TEST(GetDatabaseApplications, OnlyMySQLAndOracleInOrder) {
    AppRig rig;
    StageOracle(rig);
    rig.Vendor({"ORACLE", "MySQL AB"});
    NetRegistryData mysql, view, server;
    server.Name = "MySQL Server 8.0";
    server.Properties = {{"Version", "8.0.36"}};
    view.Children = {server};
    mysql.Children = {view};
    rig.fake->registry["HKLM\\SOFTWARE\\%sMySQL AB"] = mysql;
    auto list = rig.module->GetDatabaseApplications();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->Name, "MySQL");
    EXPECT_EQ(list[1]->Name, "Oracle RAC");
}

}  // namespace
}  // namespace quillet::windows
