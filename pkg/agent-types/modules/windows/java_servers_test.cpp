/*
 * Tests the Java application-server helpers and discoverers against fixed program outputs and
 * registry data. The text helpers (SetColonProperties, HomeBeforeBin, ParseJbossVersion,
 * CommandWords, JbossConfigSearch, NextJbossConfigKey) get literal input and are checked for exact
 * results. Each discoverer test builds an AppRig and fills its fake's registry and exec maps,
 * keyed by the exact command text expected. It then calls GetTomcat, GetColdFusion or GetJboss and
 * checks the record's properties and config file maps, the commands the fake ran and the discovery
 * score. The expectations treat a command with no entry in the exec map as a tool that failed.
 */
#include <gtest/gtest.h>

#include "pkg/agent-types/modules/windows/app_discovery.h"
#include "pkg/agent-types/modules/windows/app_fake_test.h"
#include "pkg/agent-types/modules/windows/java_servers.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::windows {
namespace {

using platform::CmdArg;
using testing::AppRig;
using testing::RegistryNode;
using testing::Svc;
using types::GenericApplicationData;
using windata::NetRegistryData;

std::string Prop(const GenericApplicationData& r, const std::string& key) {
    auto it = r.Properties.find(key);
    if (it == r.Properties.end()) return "<none>";
    const std::string* text = it->second.AsString();
    return text ? *text : "<not text>";
}

// True only when the fake recorded exactly this command text; a command that merely contains it
// does not count.
bool Ran(const AppRig& rig, const std::string& text) {
    for (const auto& r : rig.fake->ran)
        if (r == text) return true;
    return false;
}

// What version.bat prints on a Windows server (CR LF lines).
constexpr char kVersionBat[] =
    "Using CATALINA_BASE:   \"C:\\Program Files\\Apache Software Foundation\\Tomcat 9.0\"\r\n"
    "Using CATALINA_HOME:   \"C:\\Program Files\\Apache Software Foundation\\Tomcat 9.0\"\r\n"
    "Using CATALINA_TMPDIR: \"C:\\Program Files\\Apache Software Foundation\\Tomcat 9.0\\temp\"\r\n"
    "Using JRE_HOME:        \"C:\\Program Files\\Java\\jre1.8.0_391\"\r\n"
    "Using CLASSPATH:       \"C:\\Program Files\\Apache Software Foundation\\Tomcat "
    "9.0\\bin\\bootstrap.jar;C:\\Program Files\\Apache Software Foundation\\Tomcat "
    "9.0\\bin\\tomcat-juli.jar\"\r\n"
    "Using CATALINA_OPTS:   \"\"\r\n"
    "Server version: Apache Tomcat/9.0.83\r\n"
    "Server built:   Nov 9 2023 09:01:53 UTC\r\n"
    "Server number:  9.0.83.0\r\n"
    "OS Name:        Windows Server 2019\r\n"
    "OS Version:     10.0\r\n"
    "Architecture:   amd64\r\n"
    "JVM Version:    1.8.0_391-b13\r\n"
    "JVM Vendor:     Oracle Corporation";

TEST(SetColonProperties, VersionLines) {
    GenericApplicationData r;
    std::vector<std::string> lines = utils::SplitLines(kVersionBat);
    // Four lines that must set nothing are added after the fourteen colon lines of kVersionBat:
    // one with no colon, one whose value is empty after trimming, one whose key is empty after
    // trimming, and an empty line.
    lines.insert(lines.end(), {"no colon here", "Empty value:   ", "  : no key", ""});
    // Both the returned count and the map size stay at 14, so none of the four added lines slipped
    // in.
    EXPECT_EQ(SetColonProperties(r, lines), 14);
    EXPECT_EQ(r.Properties.size(), 14u);
    EXPECT_EQ(Prop(r, "Server version"), "Apache Tomcat/9.0.83");
    // Split at the first colon only: the time and the drive stay in the value.
    EXPECT_EQ(Prop(r, "Server built"), "Nov 9 2023 09:01:53 UTC");
    // Only blanks are trimmed; the double quotes around the path stay in the value.
    EXPECT_EQ(Prop(r, "Using JRE_HOME"), "\"C:\\Program Files\\Java\\jre1.8.0_391\"");
    // A value of two quote marks is not empty after trimming, so it is kept.
    EXPECT_EQ(Prop(r, "Using CATALINA_OPTS"), "\"\"");
    EXPECT_EQ(Prop(r, "JVM Vendor"), "Oracle Corporation");
    EXPECT_EQ(Prop(r, "Empty value"), "<none>");
    // The "  : no key" line would give an empty key, and no such key exists.
    EXPECT_EQ(Prop(r, ""), "<none>");
    // A later line of the same name replaces the value.
    SetColonProperties(r, {"Server number: 9.0.84.0"});
    EXPECT_EQ(Prop(r, "Server number"), "9.0.84.0");
}

// Each case pairs a service path with the home expected from it. Together they show that the cut
// happens at the first "\bin" that ends at a backslash, a quote or the end of the path. Leading
// blanks and an opening quote are dropped, and "\BIN" in another case does not match.
TEST(HomeBeforeBin, ServicePaths) {
    const std::pair<const char*, const char*> cases[] = {
        {R"("C:\Program Files\Apache Software Foundation\Tomcat 9.0\bin\Tomcat9.exe" //RS//Tomcat9)",
         R"(C:\Program Files\Apache Software Foundation\Tomcat 9.0)"},
        {R"(C:\jboss-eap-7.4\bin\service\amd64\wildfly-service.exe //RS//JBossEAP7)",
         R"(C:\jboss-eap-7.4)"},
        // The first folder named bin, not a name that begins with it.
        {R"(  C:\a\binary\bin\x.exe)", R"(C:\a\binary)"},
        {R"(C:\binaries\tomcat\bin\tomcat9.exe //RS//Tomcat9)", R"(C:\binaries\tomcat)"},
        {R"(C:\tomcat\bins\tomcat.exe)", ""},
        {R"("C:\tomcat\bin" //RS//Tomcat9)", R"(C:\tomcat)"},
        {R"(C:\tomcat\bin)", R"(C:\tomcat)"},
        {R"(C:\tomcat\BIN\tomcat.exe)", ""},  // the folder name is case-sensitive
        {R"(C:\tomcat\tomcat.exe)", ""},
    };
    // Each path is wrapped in a single service, so the choice among several services plays no part
    // in these cases.
    for (const auto& [path, want] : cases) {
        auto s = std::make_shared<types::ServiceData>(Svc("s", "s", path));
        EXPECT_EQ(HomeBeforeBin({s}), want) << path;
    }
    // A null entry and a service with no bin folder are passed over, and the third service
    // supplies the home.
    auto none = std::make_shared<types::ServiceData>(Svc("a", "a", "C:\\x.exe"));
    auto some = std::make_shared<types::ServiceData>(Svc("b", "b", "D:\\t\\bin\\t.exe"));
    EXPECT_EQ(HomeBeforeBin({nullptr, none, some}), "D:\\t");
}

// standalone.bat -V of JBoss EAP 7.4: CR LF lines, colour codes around the
// version line, and the pause prompt after it.
constexpr char kStandaloneV[] =
    "Calling \"C:\\jboss-eap-7.4\\bin\\standalone.conf.bat\"\r\n"
    "Setting JAVA property to \"C:\\Program Files\\Java\\jdk-11.0.21\\bin\\java\"\r\n"
    "==========================================================================="
    "====\r\n"
    "\r\n"
    "  JBoss Bootstrap Environment\r\n"
    "\r\n"
    "  JBOSS_HOME: \"C:\\jboss-eap-7.4\"\r\n"
    "\r\n"
    "  JAVA: \"C:\\Program Files\\Java\\jdk-11.0.21\\bin\\java\"\r\n"
    "\r\n"
    "  JAVA_OPTS: \"-Dprogram.name=standalone.bat -Xms1G -Xmx1G\"\r\n"
    "\r\n"
    "==========================================================================="
    "====\r\n"
    "\r\n"
    "10:15:02,120 INFO  [org.jboss.modules] (main) JBoss Modules version "
    "1.11.0.Final-redhat-00001\r\n"
    "\033[0m\033[0mJBoss EAP 7.4.0.GA (WildFly Core 15.0.2.Final-redhat-00001)\033[0m\r\n"
    "Press any key to continue . . .";

TEST(ParseJbossVersion, Outputs) {
    struct Case {
        const char* name;
        std::string output;
        bool set;
        std::map<std::string, std::string> want;  // "<none>" for an absent key
    };
    // The cases cover a real output; lines that set nothing; one separator only, which sets
    // properties but no VERSION; no separator at all; separators inside longer text; and nine
    // signs, which are not a separator. In the fifth case, "\033[1;31m" survives because of its
    // semicolon, and a later version line replaces that one.
    const Case cases[] = {
        {"EAP 7.4",
         kStandaloneV,
         true,
         {{"JBOSS_HOME", "\"C:\\jboss-eap-7.4\""},
          {"JAVA", "\"C:\\Program Files\\Java\\jdk-11.0.21\\bin\\java\""},
          {"JAVA_OPTS", "\"-Dprogram.name=standalone.bat -Xms1G -Xmx1G\""},
          // Colour codes go, the carriage return before the line feed stays.
          {"VERSION", "JBoss EAP 7.4.0.GA (WildFly Core 15.0.2.Final-redhat-00001)\r"},
          {"Calling \"C", "<none>"},
          {"10", "<none>"}}},
        {"lines without a colon or a value",
         "==========\nJBoss Bootstrap Environment\n  EMPTY:  \n :x\n==========\n",
         false,
         {{"EMPTY", "<none>"}, {"", "<none>"}}},
        {"one separator only: no version",
         "==========\n  JBOSS_HOME: C:\\j\nJBoss EAP 7.3.0.GA\n",
         true,
         {{"JBOSS_HOME", "C:\\j"}, {"JBoss EAP 7.3.0.GA", "<none>"}, {"VERSION", "<none>"}}},
        {"no separators", "JBOSS_HOME: C:\\j\nJBoss EAP 7.3.0.GA", false, {{"VERSION", "<none>"}}},
        {"separator inside a line, other escape codes stay",
         "--==========--\nA: 1\n=============\n\033[1;31mJBoss EAP 8.0\033[22m!\n\033[mJBoss EAP "
         "8.0.1",
         true,
         {{"A", "1"}, {"VERSION", "\033[mJBoss EAP 8.0.1"}}},
        {"nine signs are no separator", "=========\nA: 1\n", false, {{"A", "<none>"}}},
    };
    // Each case runs on a fresh record; the return value and every wanted key are checked, and a
    // failure is tagged with the case name and key.
    for (const auto& c : cases) {
        GenericApplicationData r;
        EXPECT_EQ(ParseJbossVersion(c.output, r), c.set) << c.name;
        for (const auto& [key, value] : c.want) EXPECT_EQ(Prop(r, key), value) << c.name << key;
    }
}

// Every line after the second separator that names the product replaces VERSION, so the last one
// stays.
TEST(ParseJbossVersion, LastVersionLineWins) {
    GenericApplicationData r;
    EXPECT_TRUE(ParseJbossVersion("==========\n==========\nJBoss EAP 7.1\nx\nJBoss EAP 7.2", r));
    EXPECT_EQ(Prop(r, "VERSION"), "JBoss EAP 7.2");
}

// Quotes group blanks and are dropped, a tab separates words as a blank does, and a lone pair of
// quotes still gives an empty word.
TEST(CommandWords, QuotesGroupAndGo) {
    EXPECT_EQ(
        CommandWords(std::string(R"(  "C:\Program Files\Java\bin\java.exe"  -D[Standalone])") +
                     "\t" + R"("-Dx=a b" -Dy="c d" "" z)"),
        (std::vector<std::string>{R"(C:\Program Files\Java\bin\java.exe)", "-D[Standalone]",
                                  "-Dx=a b", "-Dy=c d", "", "z"}));
    // An unclosed quote runs to the end of the command, and the word it started is still kept.
    EXPECT_EQ(CommandWords(R"(a "b c)"), (std::vector<std::string>{"a", "b c"}));
    // A command of blanks only gives no words, not empty ones.
    EXPECT_TRUE(CommandWords("   ").empty());
}

TEST(JbossConfigSearch, CommandLines) {
    // A standalone command line whose only JBoss option is -Djboss.home.dir, which the search does
    // not use. It ends in a blank, so text appended by the cases forms new words.
    const std::string java =
        R"("C:\Program Files\Java\jdk-11\bin\java.exe" -D[Standalone] -Xms1G -jar "C:\jboss-eap-7.4\jboss-modules.jar" -mp "C:\jboss-eap-7.4\modules" org.jboss.as.standalone "-Djboss.home.dir=C:\jboss-eap-7.4" )";
    struct Case {
        std::string cmd;
        const char* home;
        const char* want;
    };
    // --server-config= wins over -c when both are given, and a -c with no word after it adds no
    // file name. With home C:\j and no base option, the search is C:\j\standalone\configuration.
    const Case cases[] = {
        {java, R"(C:\jboss-eap-7.4)", R"(C:\jboss-eap-7.4\standalone\configuration)"},
        {java + R"("-Djboss.server.base.dir=C:\jboss eap\node one")", "",
         R"(C:\jboss eap\node one\configuration)"},
        {java + R"(-Djboss.server.base.dir=D:\servers\one -c standalone-ha.xml)", "C:\\j",
         R"(D:\servers\one\configuration\standalone-ha.xml)"},
        {java + R"(-Djboss.server.base.dir=D:\servers\one)", "C:\\j",
         R"(D:\servers\one\configuration)"},
        // No value: no search of a whole drive.
        {java + "-Djboss.server.base.dir= -c standalone.xml", "C:\\j", ""},
        {java + "-Djboss.server.base.dir=", "C:\\j", ""},
        // No base folder and no home: nothing to search.
        {java + "-c standalone.xml", "", ""},
        {java + "--server-config=standalone-full.xml -c standalone-ha.xml", "C:\\j",
         R"(C:\j\standalone\configuration\standalone-full.xml)"},
        {java + "-c=standalone-ha.xml", "C:\\j",
         R"(C:\j\standalone\configuration\standalone-ha.xml)"},
        // -cp and other options beginning with -c are not the configuration.
        {R"(java.exe -cp C:\j\lib\x.jar -client org.jboss.Main)", "C:\\j",
         R"(C:\j\standalone\configuration)"},
        {R"(java.exe -cp C:\j\lib\x.jar org.jboss.Main -c standalone-ha.xml)", "C:\\j",
         R"(C:\j\standalone\configuration\standalone-ha.xml)"},
        {"java.exe org.jboss.Main -c", "C:\\j", R"(C:\j\standalone\configuration)"},
    };
    // The command line tags each failure so the failing case can be found.
    for (const auto& c : cases) EXPECT_EQ(JbossConfigSearch(c.cmd, c.home), c.want) << c.cmd;
}

TEST(NextJbossConfigKey, FirstFreeKey) {
    // NextJbossConfigKey counts up from the bare key. With the bare key and _1 both taken, _2 is
    // next.
    GenericApplicationData r;
    EXPECT_EQ(NextJbossConfigKey(r), "JBOSS_CONFIG_DIR");
    r.AddAppend("JBOSS_CONFIG_DIR", "a");
    r.AddAppend("JBOSS_CONFIG_DIR_1", "b");
    EXPECT_EQ(NextJbossConfigKey(r), "JBOSS_CONFIG_DIR_2");
}

// ProgramToRun sends only a bare name through ProgramLookup; a drive path or a UNC path is
// returned as given. Every result, whether looked up or not, then passes through ProgramTrust, and
// the vetted list records those checks in call order.
TEST(ProgramToRun, FullPathsAreNotLookedUp) {
    AppRig rig;
    AppDiscovery d(*rig.module, "app.generic.tomcat");
    std::vector<std::string> looked, vetted;
    // Records each name looked up and answers with a path under C:\tools, so the result shows
    // whether the lookup took place.
    rig.module->ProgramLookup = [&](const std::string& name) -> result::Result<std::string> {
        looked.push_back(name);
        return "C:\\tools\\" + name + ".exe";
    };
    // Records each path that is vetted and trusts all of them.
    rig.module->ProgramTrust = [&](const std::string& path) -> result::Result<bool> {
        vetted.push_back(path);
        return true;
    };
    EXPECT_EQ(d.ProgramToRun("C:\\t\\bin\\version.bat").value(), "C:\\t\\bin\\version.bat");
    EXPECT_EQ(d.ProgramToRun("\\\\srv\\t\\bin\\version.bat").value(),
              "\\\\srv\\t\\bin\\version.bat");
    EXPECT_EQ(d.ProgramToRun("java").value(), "C:\\tools\\java.exe");
    EXPECT_EQ(looked, (std::vector<std::string>{"java"}));
    EXPECT_EQ(vetted,
              (std::vector<std::string>{"C:\\t\\bin\\version.bat", "\\\\srv\\t\\bin\\version.bat",
                                        "C:\\tools\\java.exe"}));
}

// The Procrun parameters of one Tomcat version as the registry read gives them.
NetRegistryData Procrun(const std::string& home) {
    // One Parameters key with four sub-keys. Start's WorkingPath ends in a slash and Stop names
    // another folder, so the test can tell which values are read. The Java Options value and the
    // Other sub-key must be left out.
    return RegistryNode(
        "", {},
        {RegistryNode("Parameters", {},
                      {RegistryNode("Java", {{"Jvm", "C:\\Java\\bin\\server\\jvm.dll"},
                                             {"Classpath", home + "\\bin\\bootstrap.jar"},
                                             {"Options", "-Xmx512m"}}),
                       RegistryNode("Start", {{"WorkingPath", home + "/"}, {"Mode", "jvm"}}),
                       RegistryNode("Stop", {{"WorkingPath", "C:\\elsewhere"}}),
                       RegistryNode("Other", {{"Mode", "exe"}})})});
}

// Prefix of the Procrun registry paths given to the fake; the keys below add a version name and
// "\Parameters" to it.
constexpr char kProcrun[] = R"(HKLM\SOFTWARE\%sApache Software Foundation\Procrun 2.0\)";

// With no service and no vendor key, nothing is found and no score is set. Two versions are then
// registered: Tomcat9 with empty parameters and Tomcat8 with full ones. The version tool, the conf
// listing and two of the three file reads have answers, and storing config files is turned on.
TEST(GetTomcat, ProcrunOnlyRunsTheVersionToolAndCapturesConf) {
    AppRig rig;
    EXPECT_EQ(rig.module->GetTomcat(), nullptr);  // no service, no vendor key
    // An empty score means the discoverer never recorded one.
    EXPECT_EQ(rig.Score("app.generic.tomcat"), "");
    rig.Vendor({"Apache Software Foundation"});
    const std::string home = "C:\\Tomcat 8.5";
    rig.fake->registry[std::string(kProcrun) + "Tomcat9\\Parameters"] = RegistryNode("", {});
    rig.fake->registry[std::string(kProcrun) + "Tomcat8\\Parameters"] = Procrun(home);
    rig.fake->exec[home + "\\bin\\version.bat -info"] = kVersionBat;
    // The listing names three files, but only server.xml and logging.properties get answers to
    // their type commands.
    rig.fake->exec["dir /b /a-d " + home + "\\conf"] =
        "server.xml\r\nlogging.properties\r\ncatalina.policy\r\n";
    rig.fake->exec["type " + home + "\\conf\\server.xml"] = "<Server port=\"8005\"/>";
    rig.fake->exec["type " + home + "\\conf\\logging.properties"] = "handlers = x";
    rig.settings.DiscoveryOptions.StoreApplicationsConfigFiles = true;
    auto r = rig.module->GetTomcat();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Name, "tomcat");
    // The record is found through the registry alone, so it holds no service.
    EXPECT_TRUE(r->Services.empty());
    EXPECT_EQ(Prop(*r, "Java - Jvm"), "C:\\Java\\bin\\server\\jvm.dll");
    EXPECT_EQ(Prop(*r, "Start - WorkingPath"), home + "/");
    EXPECT_EQ(Prop(*r, "Start - Mode"), "jvm");
    EXPECT_EQ(Prop(*r, "Java - Options"), "<none>");  // a value not asked for
    EXPECT_EQ(Prop(*r, "Other - Mode"), "<none>");    // a sub-key not asked for
    EXPECT_EQ(Prop(*r, "Server version"), "Apache Tomcat/9.0.83");
    // The version tool ran from Start's folder, by its vetted full path.
    EXPECT_FALSE(Ran(rig, "java -cp " + home +
                              "\\lib\\catalina.jar "
                              "org.apache.catalina.util.ServerInfo"));
    // The first request is the version tool, passed as a value argument holding its full path and
    // marked NonSystem.
    ASSERT_GE(rig.fake->requests.size(), 1u);
    EXPECT_EQ(rig.fake->requests[0].Args[0], CmdArg::Value(home + "\\bin\\version.bat"));
    EXPECT_TRUE(rig.fake->requests[0].NonSystem);
    // Each file is keyed by its bare name: server.xml among the XML files, logging.properties
    // among the text files.
    EXPECT_EQ(r->XMLConfigFiles.count("server.xml"), 1u);
    EXPECT_EQ(r->TextConfigFiles.count("logging.properties"), 1u);
    EXPECT_TRUE(Ran(rig, "type " + home + "\\conf\\catalina.policy"));  // it failed
    EXPECT_EQ(r->TextConfigFiles.count("catalina.policy"), 0u);
    EXPECT_EQ(rig.Score("app.generic.tomcat"), "ok");  // the last word is "ok"
}

// A service path without a bin folder gives no home, so no tool runs. The record still carries the
// service, and the score is partial.
TEST(GetTomcat, ServiceWithoutHomeRunsNothing) {
    AppRig rig;
    rig.module->Services = {Svc("Tomcat9", "Apache Tomcat 9.0 Tomcat9", "C:\\tc\\tomcat9.exe")};
    auto r = rig.module->GetTomcat();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Services.size(), 1u);
    EXPECT_TRUE(r->Properties.empty());
    EXPECT_TRUE(rig.fake->ran.empty());
    EXPECT_EQ(rig.Score("app.generic.tomcat"), "partial");
}

// The service path gives a home. The version.bat answer has no colon, so it sets nothing, and the
// discoverer runs the ServerInfo class from catalina.jar with the java path the rig resolves.
TEST(GetTomcat, ServiceHomeFallsBackToServerInfo) {
    AppRig rig;
    rig.module->Services = {Svc(
        "Tomcat9", "Apache Tomcat 9.0 Tomcat9",
        R"("C:\Program Files\Apache Software Foundation\Tomcat 9.0\bin\Tomcat9.exe" //RS//Tomcat9)")};
    const std::string home = R"(C:\Program Files\Apache Software Foundation\Tomcat 9.0)";
    // version.bat answers without any colon: the class of catalina.jar is asked.
    rig.fake->exec[home + "\\bin\\version.bat -info"] = "The JRE_HOME variable is not defined";
    rig.fake->exec["C:\\tools\\java.exe -cp " + home +
                   "\\lib\\catalina.jar org.apache.catalina.util.ServerInfo"] =
        "Server version: Apache Tomcat/9.0.83\nServer number:  9.0.83.0\n";
    auto r = rig.module->GetTomcat();
    ASSERT_TRUE(r);
    EXPECT_EQ(Prop(*r, "Server number"), "9.0.83.0");
    // Only the two ServerInfo lines became properties; the version.bat text added none.
    EXPECT_EQ(r->Properties.size(), 2u);
    // Capture is off: no listing.
    EXPECT_EQ(rig.fake->ran.size(), 2u);
    EXPECT_EQ(rig.Score("app.generic.tomcat"), "ok");
}

// With the rig's trust check failing, nothing runs even though version.bat has an answer. The
// record is still returned, without properties.
TEST(GetTomcat, UntrustedToolsDoNotRun) {
    AppRig rig;
    rig.trusted = false;
    rig.module->Services = {Svc("Tomcat9", "Tomcat9", "C:\\tc\\bin\\tomcat9.exe")};
    rig.fake->exec["C:\\tc\\bin\\version.bat -info"] = kVersionBat;
    auto r = rig.module->GetTomcat();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->Properties.empty());
    EXPECT_TRUE(rig.fake->ran.empty());
}

// Registry data for the Install Data key, with one product sub-key holding the given values.
// GetColdFusion's test expects that sub-key's name as the record name.
NetRegistryData InstallData(windata::RegistryValues values) {
    return RegistryNode("", {},
                        {RegistryNode("Install Data", {},
                                      {RegistryNode("Adobe ColdFusion 2021", std::move(values))})});
}

// Without a vendor key nothing is found. With install data that lacks CFMXRoot there is still no
// record, no score and nothing run.
TEST(GetColdFusion, NoRootNoRecord) {
    AppRig rig;
    EXPECT_EQ(rig.module->GetColdFusion(), nullptr);  // no vendor key
    rig.Vendor({"Adobe"});
    rig.fake->registry["HKLM\\SOFTWARE\\%sAdobe\\Install Data"] =
        InstallData({{"WebRoot", "C:\\inetpub\\wwwroot"}});
    EXPECT_EQ(rig.module->GetColdFusion(), nullptr);
    EXPECT_EQ(rig.Score("app.generic.coldfusion"), "");
    EXPECT_TRUE(rig.fake->ran.empty());
}

// The vendor is given in lower case while the registry path has a capital, and the record is still
// found. Two services are set up, plus answers for two tools, one search with two hits and one
// search that finds nothing.
TEST(GetColdFusion, InfoToolsSearchesAndCaptures) {
    AppRig rig;
    rig.Vendor({"adobe"});
    const std::string root = "C:\\ColdFusion2021";
    rig.fake->registry["HKLM\\SOFTWARE\\%sAdobe\\Install Data"] =
        InstallData({{"CFMXRoot", root}, {"WebRoot", "C:\\inetpub\\wwwroot"}});
    // Only the service whose path lies under the root stays in the record; the svchost one is
    // dropped.
    rig.module->Services = {
        Svc("ColdFusion 2021 Application Server", "ColdFusion 2021 Application Server",
            root + "\\bin\\coldfusionsvc.exe"),
        Svc("W3SVC", "World Wide Web Publishing Service", "C:\\Windows\\system32\\svchost.exe")};
    // The blanks around the info output are trimmed off. The jrun tool has no exec entry, so it
    // fails.
    rig.fake->exec[root + "\\bin\\cfinfo.bat -info"] = "  ColdFusion 2021 Update 12  ";
    rig.fake->exec[root + "\\runtime\\bin\\wsconfig.exe -list"] =
        "IIS : All : 1\r\nConfigured: true";
    const std::string one = root + "\\cfusion\\wwwroot\\WEB-INF\\jrun-web.xml";
    const std::string two = root + "\\instance2\\wwwroot\\WEB-INF\\jrun-web.xml";
    // The jrun-web.xml search lists two files, and each one is typed. The neo-datasource search
    // answers "File Not Found" and so sets no neo_dir.
    rig.fake->exec["dir " + root + "\\jrun-web.xml /s/b"] = one + "\r\n" + two;
    rig.fake->exec["type " + one] = "<jrun-web-app/>";
    rig.fake->exec["type " + two] = "<jrun-web-app id=\"2\"/>";
    rig.fake->exec["dir " + root + "\\neo-datasource.xml /s/b"] = "File Not Found";
    rig.settings.DiscoveryOptions.StoreApplicationsConfigFiles = true;
    auto r = rig.module->GetColdFusion();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Name, "Adobe ColdFusion 2021");
    ASSERT_EQ(r->Services.size(), 1u);  // the one under the root
    EXPECT_EQ(Prop(*r, "info"), "ColdFusion 2021 Update 12");
    EXPECT_EQ(Prop(*r, "jrun"), "<none>");  // its tool failed
    EXPECT_EQ(Prop(*r, "web_servers"), "IIS : All : 1\r\nConfigured: true");
    EXPECT_EQ(Prop(*r, "jrun_dir"), one + "\r\n" + two);
    EXPECT_EQ(Prop(*r, "neo_dir"), "<none>");
    // One read per file found; both are kept under the file's name.
    EXPECT_EQ(r->XMLConfigFiles.size(), 2u);
    EXPECT_EQ(r->XMLConfigFiles.count("jrun-web.xml"), 1u);
    // Seven commands ran: the three tools, the two searches and one type for each jrun-web.xml
    // found.
    EXPECT_EQ(rig.fake->ran.size(), 7u);
    for (const auto& request : rig.fake->requests) EXPECT_TRUE(request.NonSystem);
    EXPECT_EQ(rig.Score("app.generic.coldfusion"), "partial");
}

// CFMXRoot is set but no command has an answer, so every tool and search fails. The record still
// carries its service and has no properties or files.
TEST(GetColdFusion, FailingToolsLeaveNameAndServices) {
    AppRig rig;
    rig.Vendor({"Adobe"});
    rig.fake->registry["HKLM\\SOFTWARE\\%sAdobe\\Install Data"] =
        InstallData({{"CFMXRoot", "D:\\CF"}});
    rig.module->Services = {Svc("ColdFusion", "ColdFusion", "D:\\CF\\bin\\cf.exe")};
    auto r = rig.module->GetColdFusion();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Services.size(), 1u);
    EXPECT_TRUE(r->Properties.empty());
    EXPECT_TRUE(r->XMLConfigFiles.empty());
    EXPECT_EQ(rig.fake->ran.size(), 5u);  // three tools, two searches
}

// A java.exe process with a fixed PID and the given command line, because GetJboss selects
// processes by both Command and Cmd.
types::Process Java(std::string cmd) {
    types::Process p;
    p.Command = "java.exe";
    p.PID = 4711;
    p.Cmd = std::move(cmd);
    return p;
}

// Without services nothing is found. The service path then gives the home C:\jboss-eap-7.4 for
// standalone.bat -V, which is run behind echo and a pipe. Of the four processes only the first
// yields a search: the second has an empty base folder value, the third has no "jboss" in its
// command line, and the fourth's program name lacks "java".
TEST(GetJboss, VersionAndConfigurationOfEachServer) {
    AppRig rig;
    EXPECT_EQ(rig.module->GetJboss(), nullptr);
    EXPECT_EQ(rig.Score("app.generic.jboss"), "");
    rig.module->Services = {
        Svc("JBossEAP7", "JBoss EAP 7",
            R"("C:\jboss-eap-7.4\bin\service\amd64\wildfly-service.exe" //RS//JBossEAP7)")};
    rig.module->Processes = {
        Java(
            R"("C:\Java\bin\java.exe" -D[Standalone] org.jboss.as.standalone "-Djboss.server.base.dir=D:\servers\node one" --server-config=standalone-ha.xml)"),
        Java(R"("C:\Java\bin\java.exe" org.jboss.as.standalone -Djboss.server.base.dir=)"),
        Java(R"("C:\Java\bin\java.exe" -jar tomcat.jar)"),
    };
    rig.module->Processes.push_back(Java(R"(C:\jboss-eap-7.4\bin\wildfly-service.exe)"));
    rig.module->Processes.back().Command = "wildfly-service.exe";  // not java
    // The exec key spells out the piped command exactly as the fake receives it.
    rig.fake->exec["echo | C:\\jboss-eap-7.4\\bin\\standalone.bat -V"] = kStandaloneV;
    const std::string dir = "D:\\servers\\node one\\configuration";
    // All three listed lines contain "configuration", so each one takes a new key, but only the
    // two ending in .xml are typed.
    rig.fake->exec["dir " + dir + "\\standalone-ha.xml /s/b"] =
        dir + "\\standalone-ha.xml\r\n" + dir + "\\standalone_xml_history\\standalone-ha.xml\r\n" +
        dir + "\\standalone_xml_history\\notes.txt";
    rig.fake->exec["type " + dir + "\\standalone-ha.xml"] =
        "<server xmlns=\"urn:jboss:domain:16.0\"/>";
    rig.fake->exec["type " + dir + "\\standalone_xml_history\\standalone-ha.xml"] = "<server/>";
    rig.settings.DiscoveryOptions.StoreApplicationsConfigFiles = true;
    auto r = rig.module->GetJboss();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Name, "JBoss EAP");
    EXPECT_EQ(r->Services.size(), 1u);
    EXPECT_EQ(Prop(*r, "JBOSS_HOME"), "\"C:\\jboss-eap-7.4\"");
    EXPECT_EQ(Prop(*r, "VERSION"), "JBoss EAP 7.4.0.GA (WildFly Core 15.0.2.Final-redhat-00001)\r");
    ASSERT_GE(rig.fake->requests.size(), 1u);
    // Args[1] is the script, which follows the literal pipe in Args[0].
    EXPECT_EQ(rig.fake->requests[0].Args[1],
              CmdArg::Value("C:\\jboss-eap-7.4\\bin\\standalone.bat"));
    // Each line naming the folder takes the next key; only the .xml files are read.
    EXPECT_EQ(Prop(*r, "JBOSS_CONFIG_DIR"), dir);
    EXPECT_EQ(Prop(*r, "JBOSS_CONFIG_DIR_1"), dir);
    EXPECT_EQ(Prop(*r, "JBOSS_CONFIG_DIR_2"), dir);
    EXPECT_EQ(Prop(*r, "JBOSS_CONFIG_DIR_3"), "<none>");
    EXPECT_EQ(r->XMLConfigFiles.count(dir + "\\standalone-ha.xml"), 1u);
    EXPECT_EQ(r->XMLConfigFiles.count(dir + "\\standalone_xml_history\\standalone-ha.xml"), 1u);
    EXPECT_EQ(r->XMLConfigFiles.size(), 2u);
    // The server without a base folder value and the other programs searched nothing.
    EXPECT_EQ(rig.fake->ran.size(), 4u);
    EXPECT_EQ(rig.Score("app.generic.jboss"), "ok");
}

// The service path has no bin folder, so there is no home and no version tool. The process has no
// base folder option, and with an empty home no search runs. The score is still ok, from the
// service alone.
TEST(GetJboss, NoHomeNoVersionTool) {
    AppRig rig;
    rig.module->Services = {Svc("jboss", "JBoss", "C:\\jboss\\jbosssvc.exe")};
    rig.module->Processes = {Java("java.exe org.jboss.Main -c standalone.xml")};
    auto r = rig.module->GetJboss();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->Properties.empty());
    EXPECT_TRUE(rig.fake->ran.empty());
    EXPECT_EQ(rig.Score("app.generic.jboss"), "ok");
}

}  // namespace
}  // namespace quillet::windows
