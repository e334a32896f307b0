// One Oracle home staged on an AppFake for the discoverer's tests: its
// registry tree, files and program outputs from testdata/oracle, a fake that
// also answers the sqlplus run, and the outcome of one run in a few texts.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pkg/agent-types/modules/windows/app_fake_test.h"
#include "pkg/agent-types/utils/strings.h"
#include "test/support/testsupport.h"

namespace quillet::windows::testing {

inline std::string OracleData(const std::string& name) {
    return testsupport::ReadFile(
        testsupport::SourcePath("pkg/agent-types/modules/windows/testdata/oracle/" + name));
}

inline windata::NetRegistryData OracleTree() {
    windata::NetRegistryData home;
    home.Name = "KEY_OraDB19Home1";
    home.Properties = {{"ORACLE_HOME", "C:\\app\\oracle\\product\\19.0.0\\dbhome_1"},
                       {"ORACLE_BASE", "C:\\app\\oracle"},
                       {"ORACLE_SID", "orcl"},
                       {"SQLPATH", "C:\\app\\oracle\\product\\19.0.0\\dbhome_1\\dbs"},
                       {"ORACLE_SVCUSER", "oracle"}};
    windata::NetRegistryData view;
    view.Name = "ORACLE";
    view.Properties = {{"inst_loc", "C:\\Program Files\\Oracle\\Inventory"}};
    view.Children = {home};
    windata::NetRegistryData root;
    root.Children = {view, windata::NetRegistryData{}};
    return root;
}

inline void StageOracle(AppRig& rig) {
    rig.Vendor({"ORACLE"});
    rig.fake->registry["HKLM\\SOFTWARE\\%sORACLE"] = OracleTree();
    auto& e = rig.fake->exec;
    e["type C:\\app\\oracle\\product\\19.0.0\\dbhome_1\\dbs\\init.ora"] =
        "db_name='orcl'\n*.compatible='19.0.0'\n";
    e["type C:\\app\\oracle\\product\\19.0.0\\dbhome_1\\network\\admin\\tnsnames.ora"] =
        utils::TrimSpace(OracleData("tnsnames.ora"));
    e["C:\\tools\\lsnrctl.exe status"] = utils::TrimSpace(OracleData("lsnrctl_status.txt"));
    e["C:\\tools\\crsctl.exe stat res -t"] = utils::TrimSpace(OracleData("crsctl_stat_res.txt"));
    e["C:\\tools\\srvctl.exe config database -d racdb"] =
        utils::TrimSpace(OracleData("srvctl_config_database.txt"));
    e["C:\\tools\\olsnodes.exe -c"] = utils::TrimSpace(OracleData("olsnodes_c.txt"));
    e["C:\\tools\\olsnodes.exe -n -i -s"] = utils::TrimSpace(OracleData("olsnodes_nis.txt"));
    e["C:\\tools\\olsnodes.exe -l -n -i -s"] = utils::TrimSpace(OracleData("olsnodes_lnis.txt"));
    e["C:\\tools\\srvctl.exe config scan_listener"] =
        utils::TrimSpace(OracleData("srvctl_config_scan_listener.txt"));
    e["C:\\tools\\srvctl.exe config scan"] = utils::TrimSpace(OracleData("srvctl_config_scan.txt"));
    types::ServiceData s;
    s.ServiceName = "OracleServiceORCL";
    s.DisplayName = "OracleServiceORCL";
    s.Path = "c:\\app\\oracle\\product\\19.0.0\\dbhome_1\\bin\\ORACLE.EXE ORCL";
    rig.module->Services = {s};
}

// An AppFake that also answers the sqlplus run, whose script lies in a
// directory of a new name each time, and records each run with its flags.
class SqlplusFake : public AppFake {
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

inline std::shared_ptr<SqlplusFake> UseSqlplusFake(AppRig& rig) {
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

inline std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

// The command lines of the staged machine, as SqlplusFake records them.
namespace oracle_cmd {
inline const std::string kInit = "type C:\\app\\oracle\\product\\19.0.0\\dbhome_1\\dbs\\init.ora";
inline const std::string kTns =
    "type C:\\app\\oracle\\product\\19.0.0\\dbhome_1\\network\\admin\\tnsnames.ora";
inline const std::string kLsnrctl = "C:\\tools\\lsnrctl.exe status";
inline const std::string kSqlplus =
    "C:\\tools\\sqlplus.exe -L -S -M \"HTML ON\" / AS SYSDBA @<dir>\\nvx_oracle_sql.txt [system]";
inline const std::string kCrsctl = "C:\\tools\\crsctl.exe stat res -t";
inline const std::string kDatabase = "C:\\tools\\srvctl.exe config database -d racdb";
inline const std::string kOlsnodes = "C:\\tools\\olsnodes.exe -c";
// The clusterware commands of a two-node cluster, after crsctl.
inline const std::string kCluster =
    Lines({kDatabase, kOlsnodes, "C:\\tools\\olsnodes.exe -n -i -s",
           "C:\\tools\\olsnodes.exe -l -n -i -s", "C:\\tools\\srvctl.exe config scan_listener",
           "C:\\tools\\srvctl.exe config scan"});
}  // namespace oracle_cmd

// One change to the staged machine and what a run then gives: the record in
// one line (name, then counts of services, protocols, instances, products,
// cluster nodes and connection groups, the version of the second service and
// the domain of the last instance; "-" for no record), the final score and
// the commands in the order they ran.
struct OracleCase {
    const char* name;
    std::function<void(AppRig&, SqlplusFake&)> change;
    std::string record;
    std::string score;
    std::string commands;
};

inline std::string OracleSummary(const std::shared_ptr<types::DataBaseData>& r) {
    if (!r) return "-";
    return r->Name + " s" + std::to_string(r->Services.size()) + " p" +
           std::to_string(r->Protocols.size()) + " i" + std::to_string(r->Instances.size()) + " x" +
           std::to_string(r->Products.size()) + " n" +
           std::to_string(r->Cluster ? r->Cluster->Nodes.size() : 0) + " c" +
           std::to_string(r->ConnectionData.size()) + " v" +
           (r->Services.size() > 1 ? r->Services[1]->Version : "-") + " d" +
           (r->Instances.empty() ? "-" : r->Instances.back()->Domain);
}

// Runs the discoverer once per case on a freshly staged machine; the record
// of the last case is returned.
inline std::shared_ptr<types::DataBaseData> RunOracleCases(const std::vector<OracleCase>& cases) {
    std::shared_ptr<types::DataBaseData> r;
    for (const OracleCase& c : cases) {
        SCOPED_TRACE(c.name);
        AppRig rig;
        auto fake = UseSqlplusFake(rig);
        StageOracle(rig);
        c.change(rig, *fake);
        r = rig.module->GetOracle();
        EXPECT_EQ(OracleSummary(r), c.record);
        EXPECT_EQ(rig.Score("app.db.oracle"), c.score);
        EXPECT_EQ(Lines(fake->calls), c.commands);
    }
    return r;
}

}  // namespace quillet::windows::testing
