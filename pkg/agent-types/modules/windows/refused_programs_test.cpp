// Discoverers whose product programs fail the access-list check: nothing of
// the product runs, the record keeps what the files told, and the score says
// that not everything could be read.
#include <gtest/gtest.h>

#include <functional>

#include "pkg/agent-types/modules/windows/app_discovery.h"
#include "pkg/agent-types/modules/windows/app_fake_test.h"

namespace quillet::windows {
namespace {

using testing::AppRig;
using testing::RegistryNode;
using testing::Svc;

// Each case replays its steps on one AppDiscovery and checks the final score string: once a
// program is refused, no later success may raise the score to ok.
TEST(AppDiscovery, RefusalCapsTheScore) {
    // Refused: found, and others may change it. Missing: not on the PATH.
    // Unknown: its access list cannot be read.
    enum Step { Ok, Partial, Failed, Refused, Missing, Unknown };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* want;
    };
    const Case cases[] = {
        {"ok before and after", {Ok, Refused, Ok}, "partial"},
        {"refused first, ok after", {Refused, Ok, Ok}, "partial"},
        {"refused only", {Refused}, "failed"},
        {"refused, then a partial read", {Refused, Partial}, "partial"},
        {"refused, then a failure", {Refused, Failed}, "failed"},
        // Otherwise a later success repairs a failure as before.
        {"missing program", {Missing, Ok}, "ok"},
        {"unreadable access list", {Unknown, Ok}, "ok"},
        {"failure repaired", {Failed, Ok}, "ok"},
        {"partial repaired", {Partial, Ok}, "ok"},
    };
    // A fresh rig per case, so neither scores nor recorded commands carry over between cases.
    for (const auto& c : cases) {
        AppRig rig;
        // Every name except "missing" resolves to C:\tools\<name>.exe, and trust answers false
        // except for unknown.exe, which errors; so lsnrctl is found but refused, "missing" fails
        // lookup, and "unknown" cannot be checked.
        rig.module->ProgramLookup = [](const std::string& name) -> result::Result<std::string> {
            if (name == "missing") return result::Error("not found");
            return "C:\\tools\\" + name + ".exe";
        };
        rig.module->ProgramTrust = [](const std::string& path) -> result::Result<bool> {
            if (path == "C:\\tools\\unknown.exe") return result::Error("access denied");
            return false;
        };
        AppDiscovery d(*rig.module, "app.db.oracle");
        // This parser would report ok if it were ever reached; the expected scores and the empty
        // ran list show it never is.
        auto never = [](const std::string&) { return types::DiscoveryScoreStatus("ok"); };
        for (Step s : c.steps) {
            // Trace {Ok, Refused, Ok}: ok, then the refusal, then ok which is capped, giving
            // partial; {Refused} alone gives failed, while {Missing, Ok} ends ok because a missing
            // or unreadable program sets no cap.
            if (s == Refused) d.RunProgram("lsnrctl", {}, never);
            if (s == Missing) d.RunProgram("missing", {}, never);
            if (s == Unknown) d.RunProgram("unknown", {}, never);
            if (s == Ok) d.Score(types::DiscoveryScoreOK);
            if (s == Partial) d.Score(types::DiscoveryScorePartial);
            if (s == Failed) d.Score(types::DiscoveryScoreFailed);
        }
        // No program ran in any case, whichever step refused it.
        EXPECT_TRUE(rig.fake->ran.empty()) << c.name;
        EXPECT_EQ(rig.Score("app.db.oracle"), c.want) << c.name;
    }
}

// Each discoverer staged so that everything but its product programs can be
// read: the files and listings answer, the programs are not trusted.
TEST(RefusedPrograms, NothingRunsAndTheScoreIsNeverOk) {
    // stage fills the fake registry, command answers and services for one discoverer; score is the
    // final score string expected for key.
    struct Case {
        const char* name;
        const char* key;
        std::function<void(AppRig&)> stage;
        std::function<bool(windowsModule&)> run;  // true when a record came
        bool record;
        const char* score;
    };
    const Case cases[] = {
        {"oracle", "app.db.oracle",
         [](AppRig& rig) {
             // The Oracle home and SID come from the registry, and the listener and init files are
             // read with type, so the record can be built without running any Oracle program.
             rig.Vendor({"ORACLE"});
             rig.fake->registry["HKLM\\SOFTWARE\\%sORACLE"] = RegistryNode(
                 "", {},
                 {RegistryNode("ORACLE", {},
                               {RegistryNode("KEY_OraDB19Home1", {{"ORACLE_HOME", "C:\\ora"},
                                                                  {"ORACLE_SID", "orcl"},
                                                                  {"SQLPATH", "C:\\ora\\dbs"}})})});
             rig.fake->exec["type C:\\ora\\network\\admin\\tnsnames.ora"] =
                 "ORCL = (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = db)(PORT = 1521))"
                 "(CONNECT_DATA = (SID = orcl)))";
             rig.fake->exec["type C:\\ora\\dbs\\init.ora"] = "*.compatible='19.0.0'";
         },
         [](windowsModule& m) { return m.GetOracle() != nullptr; }, true, "partial"},
        {"tomcat", "app.generic.tomcat",
         [](AppRig& rig) {
             // The service binary path gives the Tomcat root; its conf directory is listed and
             // server.xml read because storing config files is on.
             rig.module->Services = {Svc("Tomcat9", "Tomcat9", "C:\\tc\\bin\\tomcat9.exe")};
             rig.fake->exec["dir /b /a-d C:\\tc\\conf"] = "server.xml";
             rig.fake->exec["type C:\\tc\\conf\\server.xml"] = "<Server/>";
             rig.settings.DiscoveryOptions.StoreApplicationsConfigFiles = true;
         },
         [](windowsModule& m) { return m.GetTomcat() != nullptr; }, true, "partial"},
        {"coldfusion", "app.generic.coldfusion",
         [](AppRig& rig) {
             // The ColdFusion root comes from the registry, and its config files are located with
             // dir /s.
             rig.Vendor({"Adobe"});
             rig.fake->registry["HKLM\\SOFTWARE\\%sAdobe\\Install Data"] = RegistryNode(
                 "", {},
                 {RegistryNode("Install Data", {},
                               {RegistryNode("ColdFusion 2021", {{"CFMXRoot", "C:\\CF"}})})});
             rig.fake->exec["dir C:\\CF\\jrun-web.xml /s/b"] = "C:\\CF\\wwwroot\\jrun-web.xml";
             rig.fake->exec["dir C:\\CF\\neo-datasource.xml /s/b"] = "C:\\CF\\lib\\neo.xml";
         },
         [](windowsModule& m) { return m.GetColdFusion() != nullptr; }, true, "partial"},
        {"jboss", "app.generic.jboss",
         [](AppRig& rig) {
             // The JBoss base directory is taken from the java process command line, and its
             // configuration folder is listed.
             rig.module->Services = {Svc("JBossEAP7", "JBoss EAP 7", "C:\\jb\\bin\\svc.exe")};
             types::Process p;
             p.Command = "java.exe";
             p.Cmd = "java.exe org.jboss.as.standalone -Djboss.server.base.dir=C:\\jb\\node";
             rig.module->Processes = {p};
             rig.fake->exec["dir C:\\jb\\node\\configuration /s/b"] =
                 "C:\\jb\\node\\configuration\\standalone.xml";
         },
         [](windowsModule& m) { return m.GetJboss() != nullptr; }, true, "partial"},
        {"apache, nothing learned", "app.webserver.apache",
         [](AppRig& rig) {
             // With only a service and httpd -V refused, nothing is learned: no record and a
             // failed score.
             rig.module->Services = {Svc("Apache2.4", "Apache2.4", "C:\\A24\\bin\\httpd.exe")};
         },
         [](windowsModule& m) { return m.GetApache() != nullptr; }, false, "failed"},
        {"apache, one of two servers refused", "app.webserver.apache",
         [](AppRig& rig) {
             // Only the server whose lower-cased path contains a24 is trusted, so its -V runs and
             // its httpd.conf is read; the refused 2.2 server still caps the score at partial.
             rig.module->Services = {Svc("Apache2.2", "Apache2.2", "C:\\A22\\bin\\httpd.exe"),
                                     Svc("Apache2.4", "Apache2.4", "C:\\A24\\bin\\httpd.exe")};
             // The executable's path is taken in lower case.
             rig.module->ProgramTrust = [](const std::string& path) -> result::Result<bool> {
                 return path.find("a24") != std::string::npos;
             };
             rig.fake->exec["c:\\a24\\bin\\httpd.exe -V"] =
                 " -D HTTPD_ROOT=\"C:/A24\"\r\n -D SERVER_CONFIG_FILE=\"conf/httpd.conf\"";
             rig.fake->exec["type C:\\A24\\conf\\httpd.conf"] = "Listen 80";
         },
         [](windowsModule& m) { return m.GetApache() != nullptr; }, true, "partial"},
    };
    for (const auto& c : cases) {
        AppRig rig;
        // Programs are untrusted for every case by default; a stage may still replace
        // ProgramTrust, as the two-server Apache case does.
        rig.trusted = false;
        c.stage(rig);
        EXPECT_EQ(c.run(*rig.module), c.record) << c.name;
        for (const auto& cmd : rig.fake->ran) {
            // Every command that did run must be a file read starting with type or dir, or belong
            // to the trusted Apache 2.4 server.
            const bool fileCommand = cmd.rfind("type ", 0) == 0 || cmd.rfind("dir ", 0) == 0;
            const bool trustedServer = cmd.find("a24") != std::string::npos;
            EXPECT_TRUE(fileCommand || trustedServer) << c.name << ": " << cmd;
        }
        EXPECT_EQ(rig.Score(c.key), c.score) << c.name;
    }
}

}  // namespace
}  // namespace quillet::windows
