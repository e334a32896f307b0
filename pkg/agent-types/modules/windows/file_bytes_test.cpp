// The configuration files that the discoverers read themselves arrive as the
// file's characters whatever form the file was saved in: UTF-16 with its
// mark, the ANSI code page, UTF-8 with or without its mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pkg/agent-types/modules/windows/app_fake_test.h"
#include "pkg/agent-types/modules/windows/oracle_stage_test.h"
#include "pkg/nvx-shared/unicode/utf8.h"
#include "pkg/platform/utf16.h"

namespace quillet::windows {
namespace {

using testing::AppRig;
using testing::RegistryNode;
using testing::Svc;

// Words that every file holds: all of them are in Windows-1252, most in its
// 0x80-0x9F range, where it differs from Latin-1.
constexpr char kWords[] =
    "Caf\xc3\xa9 \xc2\xab Gr\xc3\xbc\xc3\x9f"
    "e \xc2\xbb 5 \xe2\x82\xac, it\xe2\x80\x99s \xe2\x80\x9cok\xe2\x80\x9d";

// Writes the FF FE mark, then each UTF-16 code unit low byte first. For example, U+00E9 becomes E9
// 00, and a character outside the BMP becomes its two surrogate units.
std::string Utf16LeWithMark(const std::string& text) {
    std::string bytes = "\xff\xfe";
    for (char16_t unit : platform::Utf8ToUtf16(text)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// The text in Windows-1252; every character of the test is in it.
std::string Cp1252(const std::string& text) {
    // ASCII and U+00A0 to U+00FF keep their code point as the byte, because Windows-1252 agrees
    // with Latin-1 there. Any other character is searched in the 32-entry table and written as
    // 0x80 plus its index.
    std::string bytes;
    for (size_t i = 0; i < text.size();) {
        // Decodes one character at i and advances i by its length in bytes.
        const unicode::DecodedRune d = unicode::DecodeRune(text, i);
        i += d.size;
        if (d.rune < 0x80 || (d.rune >= 0xA0 && d.rune <= 0xFF)) {
            bytes += static_cast<char>(d.rune);
            continue;
        }
        size_t at = 0;
        while (at < 32 && testing::kCp1252High[at] != d.rune) ++at;
        // A character missing from the table records a test failure, and 0x80 + 32 = 0xA0 is still
        // appended, so the loop finishes instead of stopping.
        if (at == 32)
            ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(d.rune)
                          << " is not in Windows-1252";
        bytes += static_cast<char>(0x80 + at);
    }
    return bytes;
}

// A form a file can be saved in: a name for the trace, and the function that turns the UTF-8 text
// into the file's bytes.
struct Form {
    const char* name;
    std::function<std::string(const std::string&)> bytes;
};

// The four forms that every case is written in. The two UTF-8 forms either prepend EF BB BF or
// leave the text unchanged.
const Form kForms[] = {
    {"UTF-16 little-endian with its mark", Utf16LeWithMark},
    {"the ANSI code page", Cp1252},
    {"UTF-8 with its mark", [](const std::string& t) { return "\xef\xbb\xbf" + t; }},
    {"UTF-8", [](const std::string& t) { return t; }},
};

// The captured text of a file; "<none>" when it was not captured.
std::string Captured(const types::ConfigFileMap& files, const std::string& name) {
    auto it = files.find(name);
    return it == files.end() ? "<none>" : it->second;
}

// One discoverer's own file read: the machine it needs to get there, the
// file it reads, and what the record captured of that file.
struct Case {
    // Names the case in the failure trace.
    const char* name;
    // The exact path at which the file's bytes are staged; the discoverer must type this path.
    std::string path;
    // The expected capture, which is the file's text as UTF-8.
    std::string text;
    // Sets up services, processes, registry trees and command outputs so that the discoverer
    // reaches the file.
    std::function<void(AppRig&)> stage;
    // Runs the discoverer and pulls the stored text out of its record. It returns a marker text
    // when the record or a step along the way is missing.
    std::function<std::string(AppRig&)> captured;
};

// These paths are shared by the staging and capture lambdas, so both sides agree on them.
const std::string kTomcat = "C:\\Tomcat 9.0";
const std::string kJbossConfig = "D:\\servers\\node\\configuration";
const std::string kColdFusion = "C:\\ColdFusion2021";
const std::string kOracleHome = "C:\\app\\oracle\\product\\19.0.0\\dbhome_1";

// Every case's text holds kWords inside a comment of the file's own syntax. The lines end in CRLF,
// except init.ora, which uses LF.
std::vector<Case> Cases() {
    const std::string words = kWords;
    return {
        {"IIS web.config", "C:\\inetpub\\wwwroot\\web.config",
         "<configuration>\r\n  <!-- " + words + " -->\r\n</configuration>\r\n",
         [](AppRig& rig) {
             types::ServiceData w3svc;
             w3svc.ServiceName = w3svc.DisplayName = "W3SVC";
             rig.module->Services = {w3svc};
             rig.fake->registry["HKLM\\SOFTWARE\\%sMicrosoft\\InetStp"] =
                 RegistryNode("", {}, {RegistryNode("InetStp", {{"MajorVersion", "10"}})});
             // The applicationHost.config listing gives one site whose root virtual directory is
             // C:\inetpub\wwwroot. That directory is the folder of the case's path.
             rig.fake->exec["type %windir%\\system32\\inetsrv\\config\\applicationHost.config"] =
                 R"(<configuration><system.applicationHost><sites>
      <site name="Default Web Site" id="1"><application path="/">
        <virtualDirectory path="/" physicalPath="C:\inetpub\wwwroot"/>
      </application></site></sites></system.applicationHost></configuration>)";
         },
         [](AppRig& rig) -> std::string {
             // Each level is checked, so a missing site, application or virtual directory gives
             // "<no site>" and never an out-of-range index.
             auto r = rig.module->GetIIS7();
             if (!r || r->Sites.empty() || r->Sites[0]->Apps.empty() ||
                 r->Sites[0]->Apps[0]->Virts.empty())
                 return "<no site>";
             return Captured(r->Sites[0]->Apps[0]->Virts[0]->XMLConfigFiles, "web.config");
         }},
        {"Tomcat conf\\server.xml", kTomcat + "\\conf\\server.xml",
         "<Server port=\"8005\">\r\n  <!-- " + words + " -->\r\n</Server>\r\n",
         [](AppRig& rig) {
             rig.Vendor({"Apache Software Foundation"});
             // WorkingPath points at kTomcat, and the conf listing names server.xml, which
             // together lead to the case's path.
             rig.fake->registry
                 ["HKLM\\SOFTWARE\\%sApache Software Foundation\\Procrun "
                  "2.0\\Tomcat9\\Parameters"] =
                 RegistryNode("", {},
                              {RegistryNode("Parameters", {},
                                            {RegistryNode("Start", {{"WorkingPath", kTomcat}})})});
             rig.fake->exec["dir /b /a-d " + kTomcat + "\\conf"] = "server.xml\r\n";
         },
         [](AppRig& rig) -> std::string {
             auto r = rig.module->GetTomcat();
             return r ? Captured(r->XMLConfigFiles, "server.xml") : "<no record>";
         }},
        {"JBoss configuration", kJbossConfig + "\\standalone.xml",
         "<server xmlns=\"urn:jboss:domain:16.0\">\r\n  <!-- " + words + " -->\r\n</server>\r\n",
         [](AppRig& rig) {
             rig.module->Services = {
                 Svc("JBossEAP7", "JBoss EAP 7", "C:\\jboss\\bin\\service\\wildfly-service.exe")};
             types::Process java;
             java.Command = "java.exe";
             // The server base directory and the config name on this command line lead to the
             // configuration folder. The dir /s/b search in that folder returns the file's full
             // path.
             java.Cmd =
                 "java.exe org.jboss.as.standalone -Djboss.server.base.dir=D:\\servers\\node "
                 "--server-config=standalone.xml";
             rig.module->Processes = {java};
             rig.fake->exec["dir " + kJbossConfig + "\\standalone.xml /s/b"] =
                 kJbossConfig + "\\standalone.xml\r\n";
         },
         [](AppRig& rig) -> std::string {
             auto r = rig.module->GetJboss();
             // The JBoss record keys its file by the full path, while IIS, Tomcat and ColdFusion
             // key theirs by the bare file name.
             return r ? Captured(r->XMLConfigFiles, kJbossConfig + "\\standalone.xml")
                      : "<no record>";
         }},
        {"ColdFusion jrun-web.xml", kColdFusion + "\\cfusion\\wwwroot\\WEB-INF\\jrun-web.xml",
         "<jrun-web-app>\r\n  <!-- " + words + " -->\r\n</jrun-web-app>\r\n",
         [](AppRig& rig) {
             rig.Vendor({"Adobe"});
             // CFMXRoot gives kColdFusion as the install root. The recursive dir search then
             // returns the jrun-web.xml path, here without a line end.
             rig.fake->registry["HKLM\\SOFTWARE\\%sAdobe\\Install Data"] = RegistryNode(
                 "", {},
                 {RegistryNode(
                     "Install Data", {},
                     {RegistryNode("Adobe ColdFusion 2021", {{"CFMXRoot", kColdFusion}})})});
             rig.module->Services = {Svc("ColdFusion 2021 Application Server",
                                         "ColdFusion 2021 Application Server",
                                         kColdFusion + "\\bin\\coldfusionsvc.exe")};
             rig.fake->exec["dir " + kColdFusion + "\\jrun-web.xml /s/b"] =
                 kColdFusion + "\\cfusion\\wwwroot\\WEB-INF\\jrun-web.xml";
         },
         [](AppRig& rig) -> std::string {
             auto r = rig.module->GetColdFusion();
             return r ? Captured(r->XMLConfigFiles, "jrun-web.xml") : "<no record>";
         }},
        {"MySQL my.ini", "C:\\ProgramData\\MySQL\\my.ini",
         "# " + words + "\r\n[mysqld]\r\nport=3306\r\n",
         [](AppRig& rig) {
             rig.Vendor({"MySQL AB"});
             rig.fake->registry["HKLM\\SOFTWARE\\%sMySQL AB"] = RegistryNode(
                 "", {},
                 {RegistryNode("MySQL AB", {},
                               {RegistryNode("MySQL Server 8.0", {{"Version", "8.0.36"}})})});
             // The --defaults-file option of the service command names my.ini.
             rig.module->Services = {
                 Svc("MySQL80", "MySQL80",
                     "C:\\mysql\\bin\\mysqld.exe --defaults-file=C:\\ProgramData\\MySQL\\my.ini "
                     "MySQL80")};
         },
         [](AppRig& rig) -> std::string {
             auto r = rig.module->GetMySQL();
             if (!r || r->Services.empty()) return "<no service>";
             return Captured(r->Services[0]->TextConfigFiles, "my.ini");
         }},
        {"MongoDB mongod.cfg", "D:\\MongoDB\\mongod.cfg",
         "# " + words + "\r\nnet:\r\n  port: 27017\r\n",
         [](AppRig& rig) {
             rig.Vendor({"MongoDB"});
             rig.fake->registry["HKLM\\SOFTWARE\\%sMongoDb\\Server"] = RegistryNode(
                 "", {},
                 {RegistryNode("Server", {},
                               {RegistryNode("7.0", {{"Edition", "MongoDB 7.0.5 Community"}})})});
             // The --config option of the service command names mongod.cfg.
             rig.module->Services = {
                 Svc("MongoDB", "MongoDB",
                     "D:\\MongoDB\\bin\\mongod.exe --config D:\\MongoDB\\mongod.cfg --service")};
         },
         [](AppRig& rig) -> std::string {
             auto r = rig.module->GetMongoDB();
             if (!r || r->Services.empty()) return "<no service>";
             return Captured(r->Services[0]->TextConfigFiles, "mongod.cfg");
         }},
        {"Oracle init.ora", kOracleHome + "\\dbs\\init.ora",
         "# " + words + "\n*.compatible='19.0.0'\n", testing::StageOracle,
         [](AppRig& rig) -> std::string {
             auto r = rig.module->GetOracle();
             // init.ora is stored under its dbs directory as the key, unlike tnsnames.ora, which
             // is stored under its full path.
             return r ? Captured(r->TextConfigFiles, kOracleHome + "\\dbs") : "<no record>";
         }},
        {"Oracle tnsnames.ora", kOracleHome + "\\network\\admin\\tnsnames.ora",
         "# " + words +
             "\r\nORCL = (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = db)(PORT = 1521))"
             "(CONNECT_DATA = (SERVICE_NAME = orcl)))\r\n",
         testing::StageOracle,
         [](AppRig& rig) -> std::string {
             auto r = rig.module->GetOracle();
             return r ? Captured(r->TextConfigFiles, kOracleHome + "\\network\\admin\\tnsnames.ora")
                      : "<no record>";
         }},
    };
}

// Runs each of the eight cases in each of the four forms, with a new rig for every run.
TEST(DiscovererFiles, ReadAsTheFileCharactersInEveryForm) {
    for (const Case& c : Cases()) {
        for (const Form& form : kForms) {
            SCOPED_TRACE(std::string(c.name) + " in " + form.name);
            AppRig rig;
            // The capture setting is turned on, since the check compares the text that the record
            // stored.
            rig.settings.DiscoveryOptions.StoreApplicationsConfigFiles = true;
            c.stage(rig);
            // The bytes are staged after stage(), under the path that the discoverer must type.
            rig.fake->files[c.path] = form.bytes(c.text);
            EXPECT_EQ(c.captured(rig), c.text);
            // The file is read through exactly one "type <path>" command.
            EXPECT_EQ(std::count(rig.fake->ran.begin(), rig.fake->ran.end(), "type " + c.path), 1);
        }
    }
}

}  // namespace
}  // namespace quillet::windows
