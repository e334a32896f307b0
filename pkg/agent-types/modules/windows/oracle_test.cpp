/*
 * Tests the Oracle text parsers on fixture files from testdata/oracle, then runs the whole
 * GetOracle discoverer on a machine that StageOracle fakes. The parser tests check field positions
 * in the records they fill. The GetOracle tests compare the record, the final score of
 * "app.db.oracle" and the recorded command lines. Most case runs use SqlplusFake, which makes the
 * sqlplus script path the same every run so command lists can be compared as text.
 */
#include <gtest/gtest.h>

#include "pkg/agent-types/modules/windows/oracle.h"
#include "pkg/agent-types/modules/windows/oracle_stage_test.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::windows {
namespace {

using testing::AppRig;
using testing::Lines;
using testing::OracleData;
using testing::RunOracleCases;
using testing::SqlplusFake;
using testing::StageOracle;
using testing::UseSqlplusFake;
namespace oracle_cmd = testing::oracle_cmd;
using windata::NetRegistryData;

TEST(OracleParseStatus, EndpointsAndServices) {
    common::CommonModule core;
    types::DataBaseData r;
    auto svc = std::make_shared<types::ServiceData>();
    svc->DisplayName = "OracleService";
    // The SID, path, user and version arguments show up on the services the listener lists, for
    // example the version on Services[1].
    EXPECT_TRUE(core.OracleParseStatus(utils::SplitLines(OracleData("lsnrctl_status.txt")), r, svc,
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
    // Reading the fixture twice doubles the protocols from 3 to 6 and the services from 4 to 8;
    // the trailing "last" line adds nothing.
    std::string text = OracleData("lsnrctl_status.txt") + OracleData("lsnrctl_status.txt") +
                       "Services Summary...\nService \"last\" has 1 instance(s).\n";
    core.OracleParseStatus(utils::SplitLines(text), two, svc, "", "", "", "");
    EXPECT_EQ(two.Protocols.size(), 6u);
    EXPECT_EQ(two.Services.size(), 8u);
    types::DataBaseData none;
    // A null service record leaves Services empty even though the listener text is full.
    core.OracleParseStatus(utils::SplitLines(OracleData("lsnrctl_status.txt")), none, nullptr, "",
                           "", "", "");
    EXPECT_TRUE(none.Services.empty());
    // Output holding only a blank line and an error message makes the parser return false.
    EXPECT_FALSE(
        core.OracleParseStatus({"", "lsnrctl: command not found"}, none, svc, "", "", "", ""));
}

TEST(OracleParseTnsNames, Entries) {
    common::CommonModule core;
    types::DataBaseData r;
    EXPECT_TRUE(core.OracleParseTnsNames(OracleData("tnsnames.ora"), r));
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
    // CR LF line ends must give the same two instances as LF.
    EXPECT_TRUE(core.OracleParseTnsNames(
        utils::ReplaceAll(OracleData("tnsnames.ora"), "\n", "\r\n"), crlf));
    EXPECT_EQ(crlf.Instances.size(), 2u);
    types::DataBaseData empty;
    // Empty text returns false and adds nothing.
    EXPECT_FALSE(core.OracleParseTnsNames("", empty));
}

// The forms of a hand-kept file: one-line entries with and without a blank
// after "=", one entry right after another, a value that starts on the next
// line, a "blank" line of spaces, lower-case keywords, comments after values,
// a description list, a quoted value holding reserved characters, an entry
// whose parentheses never close, an address entry and an IFILE line.
TEST(OracleParseTnsNames, HandKeptForms) {
    // One expected entry: the instance name, the protocol's display alias, host, port and instance
    // (SID).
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
    const std::string text = OracleData("tnsnames_forms.ora");
    // Each form of the file is checked with LF line ends and again with CR LF.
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
            // Protocols read from tnsnames have no name, unlike the listener's "tcp" protocols.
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
    // The last compatible line wins and its single quotes are kept, giving "'11.2.0.4.0'"; the
    // commented "#compatible" line before it does not count.
    EXPECT_EQ(OracleInitVersion("db_name=orcl\n#compatible = \"10.1\"\n*.compatible='11.2.0.4.0'\n",
                                found),
              "'11.2.0.4.0'");
    EXPECT_TRUE(found);
    // A text with no compatible line sets found back to false.
    OracleInitVersion("db_name=orcl\n", found);
    EXPECT_FALSE(found);

    types::DataBaseData r;
    EXPECT_TRUE(OracleParseProducts(OracleData("sqlplus_products.html"), r, "C:\\app\\oracle"));
    ASSERT_EQ(r.Products.size(), 1u);
    EXPECT_EQ(r.Products[0]->Name, "Oracle Database 19c Enterprise Edition");
    EXPECT_EQ(r.Products[0]->Version, "19.0.0.0.0");
    EXPECT_EQ(r.Products[0]->Status, "Production");
    EXPECT_EQ(r.Products[0]->InstallPath, "C:\\app\\oracle");

    EXPECT_EQ(OracleScanPorts(OracleData("srvctl_config_scan_listener.txt")),
              std::vector<int64_t>{1521});
    // Only 1521 counts, because 1522 follows a comma rather than "TCP:".
    EXPECT_EQ(OracleScanPorts("SCAN Listener LISTENER_SCAN1 exists. Port: TCP:1521,1522"),
              (std::vector<int64_t>{1521}));
    EXPECT_EQ(OracleScanPorts("Endpoints: TCP:1525"), std::vector<int64_t>{1525});
    // Text with no port falls back to 1521.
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
    // With no tcp protocol, no connection group is made.
    processConnectionDataOracle(r, "");
    EXPECT_TRUE(r.ConnectionData.empty());  // no tcp endpoint
    auto p = std::make_shared<types::DbProtocolData>();
    p->Name = "tcp";
    p->Default = "1521";
    // The same tcp protocol appears twice, yet each group holds one endpoint. Three services and
    // one instance give only two groups, both named ORCL, so the listener service adds none.
    r.Protocols = {p, p};
    processConnectionDataOracle(r, "");
    ASSERT_EQ(r.ConnectionData.size(), 2u);
    ASSERT_EQ(r.ConnectionData[0].size(), 1u);
    EXPECT_EQ(r.ConnectionData[0][0]->Instance, "ORCL");
    EXPECT_EQ(r.ConnectionData[1][0]->Instance, "ORCL");
    EXPECT_EQ(r.ConnectionData[1][0]->Port, 1521);
}

TEST(GetOracle, TwoNodeRac) {
    AppRig rig;
    // With no ORACLE vendor key, GetOracle returns null before running any command.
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
    // The version keeps the single quotes of init.ora's "'19.0.0'".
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
    // Config files are stored only because StoreApplicationsConfigFiles is set: one under
    // "Registry" and one under the SQLPATH directory.
    EXPECT_EQ(r->TextConfigFiles.count("Registry"), 1u);
    EXPECT_EQ(r->TextConfigFiles.count("C:\\app\\oracle\\product\\19.0.0\\dbhome_1\\dbs"), 1u);
    // Groups: three instances and the SID, all on 1521.
    ASSERT_EQ(r->ConnectionData.size(), 4u);
    EXPECT_EQ(r->ConnectionData[3][0]->Instance, "ORCL");
    // The clusterware callbacks answer "partial"; the registry read's "ok" comes last.
    EXPECT_EQ(rig.Score("app.db.oracle"), "ok");
}

// With programs untrusted, only "type" file reads run. The listener gives no services and the name
// falls back to "Oracle Database Server", while tnsnames still gives two instances.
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

// With no SID or control entry, ORACLE_HOME_TYPE "2" gives null and a partial score, while "1" is
// enough to get a record.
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

// The whole record of a two-node cluster with the files captured and a host
// name, and every command in the order it ran (the product table needs the
// local machine: oracle_win_test.cpp).
TEST(GetOracle, WholeRecordAndCommandOrder) {
    AppRig rig;
    auto fake = UseSqlplusFake(rig);
    StageOracle(rig);
    fake->host = "dbhost";
    rig.settings.DiscoveryOptions.StoreApplicationsConfigFiles = true;
    auto r = rig.module->GetOracle();
    ASSERT_TRUE(r);
    std::string want = utils::TrimSpace(OracleData("get_oracle_rac.json"));
    // An empty fixture fails here, so a missing file is not mistaken for a mismatch.
    ASSERT_FALSE(want.empty()) << "fixture get_oracle_rac.json missing";
    EXPECT_EQ(json::Encode(*r), want);
    using namespace oracle_cmd;
    // Init, tnsnames, listener and crsctl run first, then the clusterware commands. sqlplus is
    // absent because it needs local machine access.
    EXPECT_EQ(Lines(fake->calls), Lines({kInit, kTns, kLsnrctl, kCrsctl}) + kCluster);
    EXPECT_EQ(rig.Score("app.db.oracle"), "ok");
}

// One staged machine changed one way per case: what the record then holds,
// the final score and the commands that ran.
TEST(GetOracle, PathsScoresAndCommands) {
    using namespace oracle_cmd;
    // "single" is the four commands every staged case runs, and "rac" adds the clusterware
    // sequence that a database resource in crsctl output starts.
    const std::string single = Lines({kInit, kTns, kLsnrctl, kCrsctl});
    const std::string rac = single + kCluster;
    // In "cluster without a name" the record is still called "Oracle RAC" but has no nodes, so the
    // name comes from the crsctl database resource, not from an attached cluster. With no
    // resource, the name is "Oracle Database Server" and there are three groups: two tnsnames
    // instances plus the SID.
    RunOracleCases({
        {"as staged", [](AppRig&, SqlplusFake&) {},
         "Oracle RAC s4 p5 i3 x0 n2 c4 v'19.0.0' dcorp.example.com", "ok", rac},
        {"registry read fails", [](AppRig& rig, SqlplusFake&) { rig.fake->registry.clear(); }, "-",
         "failed", ""},
        {"init.ora without compatible",
         [](AppRig& rig, SqlplusFake&) { rig.fake->exec[kInit] = "db_name='orcl'\n"; },
         "Oracle RAC s4 p5 i3 x0 n2 c4 v dcorp.example.com", "ok", rac},
        {"no init.ora", [](AppRig& rig, SqlplusFake&) { rig.fake->exec.erase(kInit); },
         "Oracle RAC s4 p5 i3 x0 n2 c4 v dcorp.example.com", "ok", rac},
        {"no tnsnames.ora", [](AppRig& rig, SqlplusFake&) { rig.fake->exec.erase(kTns); },
         "Oracle RAC s4 p3 i1 x0 n2 c2 v'19.0.0' dcorp.example.com", "ok", rac},
        {"tnsnames.ora of comments",
         [](AppRig& rig, SqlplusFake&) { rig.fake->exec[kTns] = "# none\n"; },
         "Oracle RAC s4 p3 i1 x0 n2 c2 v'19.0.0' dcorp.example.com", "ok", rac},
        {"listener silent", [](AppRig& rig, SqlplusFake&) { rig.fake->exec[kLsnrctl] = ""; },
         "Oracle RAC s0 p2 i3 x0 n2 c0 v- dcorp.example.com", "ok", rac},
        {"no clusterware", [](AppRig& rig, SqlplusFake&) { rig.fake->exec.erase(kCrsctl); },
         "Oracle Database Server s4 p5 i2 x0 n0 c3 v'19.0.0' d", "ok", single},
        {"clusterware silent", [](AppRig& rig, SqlplusFake&) { rig.fake->exec[kCrsctl] = ""; },
         "Oracle Database Server s4 p5 i2 x0 n0 c3 v'19.0.0' d", "ok", single},
        {"no database resource",
         [](AppRig& rig, SqlplusFake&) { rig.fake->exec[kCrsctl] = "ora.LISTENER.lsnr\n"; },
         "Oracle Database Server s4 p5 i2 x0 n0 c3 v'19.0.0' d", "ok", single},
        {"database without its configuration",
         [](AppRig& rig, SqlplusFake&) { rig.fake->exec.erase(kDatabase); },
         "Oracle RAC s4 p5 i3 x0 n2 c4 v'19.0.0' d", "ok", rac},
        {"cluster without a name",
         [](AppRig& rig, SqlplusFake&) { rig.fake->exec[kOlsnodes] = ""; },
         "Oracle RAC s4 p5 i3 x0 n0 c4 v'19.0.0' dcorp.example.com", "ok",
         single + Lines({kDatabase, kOlsnodes})},
    });
}

// MySQL comes first even though the ORACLE vendor is listed first, so the order does not follow
// the vendor list.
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
