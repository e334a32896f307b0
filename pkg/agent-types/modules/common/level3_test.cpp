// Third-level discovery as a whole: for level data that names instances which
// answer, refuse or are of no known kind, and component directories with and
// without files, the whole payload it leaves, the score, every connection
// opened and the log.
#include <gtest/gtest.h>

#include "pkg/agent-types/connectors/database/odbc.h"
#include "pkg/agent-types/connectors/database/resources.h"
#include "pkg/agent-types/modules/common/common_module.h"
#include "pkg/agent-types/settings/leveldata.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/json/writer.h"
#include "test/support/log_messages.h"
#include "test/support/testsupport.h"

namespace quillet::common {
namespace {

// True when part occurs anywhere in text; an empty part always counts as found.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Wraps rows as a query result with only Data set, so every other field keeps its default and the
// result carries no error.
database::QueryResult Rows(database::Rows rows) {
    database::QueryResult q;
    q.Data = std::move(rows);
    return q;
}

// A SQL Server on each host named "up*"; every other host refuses the login
// with a message that repeats the password it was given.
class Servers : public database::Client {
  public:
    // Every connection string handed to Open, in call order, refused ones included; the test
    // prints them as the "open" lines of the expected text.
    std::vector<std::string> opened;
    // Registers this object as the database client for the lifetime of one loop iteration; the
    // destructor clears it again, so each case starts with an empty opened list.
    Servers() { database::SetClientForTest(this); }
    ~Servers() override { database::SetClientForTest(nullptr); }

    class Up : public database::Session {
      public:
        explicit Up(std::string host) : host_(std::move(host)) {}
        // Exact "SELECT 1" is checked first, then substrings in this order, so a statement naming
        // both MachineName and InstanceName gets the host row; InstanceName answers a default
        // (empty) Value, and any statement not matched gets an empty result without error.
        result::Result<database::QueryResult> Query(const std::string& sql) override {
            if (sql == "SELECT 1") return Rows({{{"", int64_t{1}}}});
            if (Has(sql, "MachineName")) return Rows({{{"HOST_NAME", host_}}});
            if (Has(sql, "InstanceName")) return Rows({{{"InstanceName", database::Value()}}});
            if (Has(sql, "@@VERSION")) return Rows({{{"Version", std::string("SQL Server 2019")}}});
            if (sql == "SELECT * FROM sys.databases") {
                return Rows({{{"database_id", int64_t{5}}, {"name", std::string("sales")}}});
            }
            return Rows({});
        }
        result::Error Close() override { return result::Error(); }

      private:
        std::string host_;
    };

    // The host is the three characters after "Server=", so a string holding "Server=up1" gives
    // "up1"; without "Server=" the host is empty and refused. A refusal's message holds the string
    // from "PWD=" to its end (the whole string if absent), which lets the log show where a
    // password would surface.
    result::Result<database::SessionPtr> Open(const std::string& odbc, int, int) override {
        opened.push_back(odbc);
        size_t at = odbc.find("Server=");
        std::string host = at == std::string::npos ? "" : odbc.substr(at + 7, 3);
        if (host != "up1" && host != "up2") {
            size_t pwd = odbc.find("PWD=");
            return result::Error("Login failed: " +
                                 odbc.substr(pwd == std::string::npos ? 0 : pwd));
        }
        return database::SessionPtr(std::make_shared<Up>(host));
    }
    // Only the exact driver name "SQL Server" is reported as installed.
    bool HasDriver(const std::string& name) override { return name == "SQL Server"; }
};

// A resolver whose forward and reverse lookups both return nothing, registered and cleared the
// same way as Servers.
class NoNames : public database::Resolver {
  public:
    NoNames() { database::SetResolverForTest(this); }
    ~NoNames() override { database::SetResolverForTest(nullptr); }
    std::vector<std::string> LookupHost(const std::string&) override { return {}; }
    std::vector<std::string> LookupAddr(const std::string&) override { return {}; }
};

// Configuration files for the directory "C:\\app"; none elsewhere.
class Files : public CommonModule, public CommonPayloadInterface {
  public:
    // Each GetAppCompCfgs call as "dir|file|r", with "-" in place of "r" when recursion is off.
    std::vector<std::string> cfgCalls;
    // Nothing else of the platform is asked for.
    std::vector<std::shared_ptr<types::Payload>> CollectContainersInformation(
        types::Device&) override {
        return {};
    }
    types::Device CollectDeviceData() override { return {}; }
    types::MonitoringInfo CollectMonitoringInfo(const std::vector<std::string>&) override {
        return {};
    }
    std::vector<types::MountPoint> CollectMountPoints() override { return {}; }
    NetworkData CollectNetworkData() override { return {}; }
    std::vector<types::NetworkShareData> CollectNetworkShares() override { return {}; }
    std::vector<types::Part> CollectParts() override { return {}; }
    std::vector<types::ServicePortsData> CollectServicePorts(std::vector<types::ServiceData>&,
                                                             std::vector<types::IP>&,
                                                             bool) override {
        return {};
    }
    std::vector<types::ServiceData> CollectServices(bool) override { return {}; }
    std::vector<types::SoftwareData> CollectSoftware() override { return {}; }
    TextAndStatus ExecuteProgram(const std::string&, const std::string&, bool) override {
        return {};
    }
    std::shared_ptr<types::Payload> GetClusterInformation() override { return nullptr; }
    std::vector<std::shared_ptr<types::DataBaseData>> GetDatabaseApplications() override {
        return {};
    }
    std::vector<types::GenericApplicationData> GetGenericApplications() override { return {}; }
    std::shared_ptr<types::Payload> GetPayload() override { return nullptr; }
    std::vector<types::WebServerData> GetWebserver() override { return {}; }
    TextAndStatus WebRequest(const std::string&, const std::string&,
                             const utils::SimpleHeader*) override {
        return {};
    }
    void GetEnv(const std::string&) override {}
    void GetHosts(types::Payload&) override {}
    void GetLastLogin(types::Payload&) override {}
    void GetRootSSHPermission(types::Payload&) override {}
    // Only the exact directory "C:\\app" yields a file, so the second configured component
    // produces a recorded call but no files.
    void GetAppCompCfgs(const std::string& file, const std::string& dir, bool recursion,
                        types::AppCompCfgData& out) override {
        cfgCalls.push_back(dir + "|" + file + "|" + (recursion ? "r" : "-"));
        if (dir == "C:\\app") out.TextConfigFiles["C:\\app\\app.conf"] = "port=1433";
    }
};

// An entry with only address and port 1433 set; all else stays default.
settings::ConnectionStringData Entry(const char* host) {
    settings::ConnectionStringData d;
    d.Address = host;
    d.Port = 1433;
    return d;
}

// DeviceID is fixed at 4 for every entry; each inner vector is one group of connection entries.
settings::LevelDataDiscoveryDB Db(int kind, int64_t appComp,
                                  std::vector<std::vector<settings::ConnectionStringData>> groups) {
    settings::LevelDataDiscoveryDB db;
    db.DBType = kind;
    db.AppCompID = appComp;
    db.DeviceID = 4;
    db.ConnStringData = std::move(groups);
    return db;
}

// Every credential uses the user name "sa"; only id and password differ.
settings::VServerCredential Login(int64_t id, const char* password) {
    settings::VServerCredential c;
    c.UserID = id;
    c.Username = "sa";
    c.Password = password;
    return c;
}

TEST(Level3Whole, PayloadScoreConnectionsAndLogOfEachLevelData) {
    struct Case {
        const char* name;
        std::vector<settings::LevelDataDiscoveryDB> dbs;
        bool collect;  // the task collects database information
        int maxTimeout;
    };
    // The first case gives AppCompID 8 two groups, the first refused then answering and the second
    // refused twice, and mixes kinds 1, 7 and 2; it alone sets a maximum timeout (30).
    const Case cases[] = {
        {"answering_refusing_and_unknown",
         {Db(1, 8, {{Entry("down1"), Entry("up1")}, {Entry("down2"), Entry("down3")}}),
          Db(1, 9, {{Entry("up2")}}), Db(7, 10, {{Entry("up1")}}),
          Db(2, 11, {{Entry("up1"), Entry("up2")}})},
         true,
         30},
        {"all_answer", {Db(1, 8, {{Entry("up1")}, {Entry("up2")}})}, true, 0},
        {"none_answers", {Db(1, 8, {{Entry("down1")}}), Db(1, 9, {{Entry("down2")}})}, true, 0},
        {"refused_then_answering",
         {Db(1, 8, {{Entry("down1")}}), Db(1, 9, {{Entry("up1")}})},
         true,
         0},
        {"not_collecting", {Db(1, 8, {{Entry("up1")}})}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Servers servers;
        NoNames names;
        // A scratch directory per case name keeps each case's log file apart.
        const std::string dir = testsupport::ScratchDir(std::string("level3_") + c.name);
        nvxlogger::Options o;
        o.synchronous = true;
        o.unifiedLogFile = true;
        o.debug = true;
        settings::Settings s;
        s.Logger = nvxlogger::NvxLogger::NewLogger(dir, "quillet", o);
        s.VServerTask.CollectDBInfo = c.collect;
        s.VServerTask.MaxTimeout = c.maxTimeout;
        s.VServerTask.IgnoreLoginNames = true;
        s.VServerTask.CollectDBUsers = true;
        s.VServerTask.JobID = "job-7";
        // Two credentials, so refused hosts can be tried with more than one password, which then
        // shows in the opened strings and in the refusal messages.
        s.VServerTask.DBCredentials = {Login(1, "s3cret!"), Login(2, "other")};
        settings::LevelData data;
        data.State.Discoveries.DBs = c.dbs;
        // AppCompId 8 matches the AppCompID of the first Db entry in most cases; 12 matches no Db
        // entry of any case.
        settings::LevelDataDiscoveryAppCompCfg app;
        app.AppCompId = 8;
        app.Directory = "C:\\app";
        app.File = "*.conf";
        app.Recursion = true;
        settings::LevelDataDiscoveryAppCompCfg none = app;
        none.AppCompId = 12;
        none.Directory = "C:\\none";
        none.Recursion = false;
        data.State.Discoveries.AppCompCfgs = {app, none};
        Files m;
        // The module is pointed at itself, which also implements CommonPayloadInterface, so its
        // platform calls reach the overrides above.
        m._impl = &m;
        m.Settings = &s;
        m.LevelData = data;
        types::Payload p;
        p.Device.Name = "host1";
        p.ResolvedDBConfigs[99].AppCompId = 99;  // cleared by the step
        // The score is written into the payload's Target, so it appears in the JSON compared
        // below.
        m.Scores = &p.Target;
        m.level3Discovery(p);
        s.Logger->EndLogger();
        std::string got;
        // The compared text is built in a fixed order: opened connections, configuration calls,
        // the payload JSON, then the log lines.
        for (const std::string& odbc : servers.opened) got += "open " + odbc + "\n";
        for (const std::string& call : m.cfgCalls) got += "cfgs " + call + "\n";
        json::Writer w;
        p.WriteJson(w);
        got += "payload " + w.Take() + "\n";
        // The query layer's own debug lines (each statement, encrypted) are
        // not this step's.
        for (const std::string& line :
             utils::SplitLines(testsupport::LogMessages(dir + "/quillet.log"))) {
            if (!line.empty() && !utils::HasPrefix(line, "[DEBUG] query.cpp: ")) got += line + "\n";
        }
        const std::string want = testsupport::ReadFile(testsupport::SourcePath(
            "pkg/agent-types/modules/common/testdata/level3_" + std::string(c.name) + ".txt"));
        // ASSERT returns from the whole test body, so a missing fixture also skips every later
        // case.
        ASSERT_FALSE(want.empty()) << "set-up: fixture of " << c.name << " missing";
        EXPECT_EQ(got, want);
    }
}

}  // namespace
}  // namespace quillet::common
