/*
 * Tests the IIS discovery of the Windows agent module against a fake rig, covering four areas.
 * First, the text helpers: logon method names, connection-string password masking, WQL key
 * escaping and the JSON sub-object readers. Second, the IIS 7+ path through the webadministration
 * WMI namespace. Third, the fallback that parses applicationHost.config from the output of a type
 * command. Fourth, the IIS 6 path through MicrosoftIISv2. Each test builds an AppRig, loads its
 * fake with services, registry keys, command outputs and WMI rows, then calls GetIIS7 or GetIIS
 * and checks the record and the score logged under "app.webserver.iis7+" or "app.webserver.iis6".
 * The fake's maps are keyed by exact command, registry or namespace-and-query text, so the helpers
 * below rebuild those keys the way the module asks for them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "pkg/agent-types/modules/windows/app_fake_test.h"
#include "pkg/agent-types/modules/windows/iis.h"

namespace quillet::windows {
namespace {

using testing::AppRig;
using windata::WMIRows;

// The exact command text the module runs to read applicationHost.config. The fake's exec map is
// keyed by it, and its output is what gets parsed and stored.
constexpr char kHostConfig[] = "type %windir%\\system32\\inetsrv\\config\\applicationHost.config";
// Used as the fake registry key exactly as written, "%s" included. Version stores under this same
// text.
constexpr char kInetStp[] = "HKLM\\SOFTWARE\\%sMicrosoft\\InetStp";

// The two modes differ only on "3": "ClearText" for IIS 7 and "Cleartext" for IIS 6. Unknown
// numbers such as "4" or "31", the empty string and an already-named method all pass through
// unchanged in both modes.
TEST(IisText, LogonMethodNames) {
    struct Case {
        const char* value;
        const char* iis7;
        const char* iis6;
    };
    // Each case gives the input, the expected name with the IIS 6 flag false, then the expected
    // name with it true.
    const Case cases[] = {{"0", "Interactive", "Interactive"},
                          {"1", "Batch", "Batch"},
                          {"2", "Network", "Network"},
                          {"3", "ClearText", "Cleartext"},
                          {"4", "4", "4"},
                          {"ClearText", "ClearText", "ClearText"},
                          {"", "", ""},
                          {"31", "31", "31"}};
    for (const auto& c : cases) {
        EXPECT_EQ(IisLogonMethod(c.value, false), c.iis7) << c.value;
        EXPECT_EQ(IisLogonMethod(c.value, true), c.iis6) << c.value;
    }
}

// Each value whose key contains "password" or "pwd", in any case, becomes eight asterisks. The key
// and the blanks before "=" are kept; blanks around the value are dropped up to ";". An empty
// value is masked too. Quoted values, with a doubled quote standing for one, and brace values are
// taken whole, so a ";" inside them does not end the value. A quoted value of another key is
// masked as a nested string. An unterminated quote, as in a="b=c, leaves the text unchanged.
TEST(IisText, PasswordsOfConnectionStringsMasked) {
    const std::pair<const char*, const char*> cases[] = {
        {"Server=db;Database=shop;User Id=app;Password=s3cret",
         "Server=db;Database=shop;User Id=app;Password=********"},
        {"Data Source=db; PWD = hunter2 ;Initial Catalog=x",
         "Data Source=db; PWD =********;Initial Catalog=x"},
        {"password='a;b''c';Server=db", "password=********;Server=db"},
        {"Pwd=\"x;y\"", "Pwd=********"},
        {"Server=db;Integrated Security=SSPI;", "Server=db;Integrated Security=SSPI;"},
        {"PasswordHint=x;NoValue;Password=", "PasswordHint=********;NoValue;Password=********"},
        // Every key named like a password, as everywhere else.
        {"Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password=v4l;Mode=Share",
         "Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password=********;Mode=Share"},
        {"Server=db;DbPassword=v4l;App Pwd = 'a;b';User=u",
         "Server=db;DbPassword=********;App Pwd =********;User=u"},
        {"", ""},
        // ODBC braces: the value runs to its closing brace, "}}" standing for one.
        {"Driver={SQL Server};PWD={se;cr}}et};UID=sa", "Driver={SQL Server};PWD=********;UID=sa"},
        // A connection string nested in another (Entity Framework), as WMI
        // gives it.
        {"metadata=res://*/M.csdl;provider=System.Data.SqlClient;provider connection "
         "string=\"data source=.;user id=sa;password=Ef-S3cret;MultipleActiveResultSets=True\"",
         "metadata=res://*/M.csdl;provider=System.Data.SqlClient;provider connection "
         "string=\"data source=.;user id=sa;password=********;MultipleActiveResultSets=True\""},
        {"provider connection string='pwd=x'", "provider connection string='pwd=********'"},
        {"a=\"b=c", "a=\"b=c"},
        {"Pwd={ab}};cd};Uid=sa", "Pwd=********;Uid=sa"},
        {"Password=caf\xc3\xa9 Secret9;Server=db", "Password=********;Server=db"},
        {"Password=\"a\"\"b;c\";Server=db", "Password=********;Server=db"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(MaskConnectionPassword(in), want) << in;
}

TEST(IisText, WqlKeyEscapesBackslashAndQuote) {
    EXPECT_EQ(WqlKey("Shop \"B\" \\ x"), "Shop \\\"B\\\" \\\\ x");
    EXPECT_EQ(WqlKey("Default Web Site"), "Default Web Site");
}

// ReadApplicationDefault needs typed JSON, so the string "false" for PreloadEnabled fails it; the
// Alt reader keeps the value as text. The list reader of connection strings stops at the first
// malformed element. Of "a", 2 and "c", only "a" is returned.
TEST(IisText, SubObjectRecords) {
    auto defaults = ReadApplicationDefault(
        R"({"ApplicationPool":"P","EnabledProtocols":"http","PreloadEnabled":true})");
    ASSERT_TRUE(defaults.ok());
    EXPECT_EQ(defaults.value().ApplicationPool, "P");
    EXPECT_TRUE(defaults.value().PreloadEnabled);
    // The connector writes every value as text: only the second reading takes it.
    const char* texts = R"({"ApplicationPool":"P","PreloadEnabled":"false"})";
    EXPECT_FALSE(ReadApplicationDefault(texts).ok());
    ASSERT_TRUE(ReadApplicationDefaultAlt(texts).ok());
    EXPECT_EQ(ReadApplicationDefaultAlt(texts).value().PreloadEnabled, "false");
    // An empty object and a number where text is expected are both rejected.
    EXPECT_FALSE(ReadBindingInformation("{}").ok());
    EXPECT_FALSE(ReadServerBindings("[{\"IP\":1}]").ok());
    auto partial = ReadConnectionStrings(R"([{"Name":"a"},{"Name":2},{"Name":"c"}])");
    ASSERT_EQ(partial.size(), 1u);
    EXPECT_EQ(partial[0].Name, "a");
}

// GetIIS7 and GetIIS look at this service list before running any command or query.
void AddService(AppRig& rig, const char* name) {
    types::ServiceData s;
    s.ServiceName = name;
    s.DisplayName = name;
    rig.module->Services.push_back(s);
}

// VersionString "Version 10.0" is appended to "Internet Information Services " to form the record
// name.
void Version(AppRig& rig) {
    windata::NetRegistryData root, key;
    key.Name = "InetStp";
    key.Properties = {{"MajorVersion", "10"}, {"VersionString", "Version 10.0"}};
    root.Children.push_back(key);
    rig.fake->registry[kInetStp] = root;
}

// Key format "namespace|query", where the query is WMIQuery's text for reading the whole table.
std::string Table(const char* ns, const char* table) {
    windata::WMIQuery q;
    q.Table = table;
    return std::string(ns) + "|" + q.GenerateQuery();
}

// Associator queries go to the webadministration namespace, keyed by their raw WQL.
std::string Wql(const std::string& text) {
    return "webadministration|" + text;
}

// With only Spooler registered, neither entry point finds IIS. Both return null without running a
// command or a WMI query.
TEST(GetIIS7, NoServiceNoQuery) {
    AppRig rig;
    AddService(rig, "Spooler");
    EXPECT_FALSE(rig.module->GetIIS7());
    EXPECT_FALSE(rig.module->GetIIS());
    EXPECT_TRUE(rig.fake->ran.empty());
    EXPECT_TRUE(rig.fake->queries.empty());
}

// The provider path with config capture on, so applicationHost.config and each root web.config are
// stored.
TEST(GetIIS7, ThroughTheProvider) {
    AppRig rig;
    AddService(rig, "W3SVC");
    Version(rig);
    rig.settings.DiscoveryOptions.StoreApplicationsConfigFiles = true;
    auto& fake = *rig.fake;
    // The text holds passwords. The record stores it unchanged (see the check at the end of this
    // block).
    fake.exec[kHostConfig] =
        "<configuration><connectionStrings><add name=\"a\" "
        "connectionString=\"Server=db;Password=hunter2\"/></connectionStrings>"
        "<virtualDirectory path=\"/\" userName=\"svc\" password=\"pool-secret\"/></configuration>";
    fake.exec["type C:\\inetpub\\wwwroot\\web.config"] =
        "<configuration><appSettings/></configuration>";
    // The second site's ApplicationDefaults is not JSON, so its PoolName stays empty. Its name
    // carries quotes that WqlKey must escape.
    fake.wmi[Table("webadministration", "Site")] = {
        {{"Name", "Default Web Site"},
         {"ApplicationDefaults",
          R"({"ApplicationPool":"DefaultAppPool","EnabledProtocols":"http","Path":"","PreloadEnabled":"false","ServiceAutoStartEnabled":"false","ServiceAutoStartProvider":""})"},
         {"Bindings",
          R"([{"BindingInformation":"*:80:","CertificateStoreName":"","Host":"","Protocol":"http"},{"BindingInformation":"*:443:","CertificateStoreName":"MY","Host":"","Protocol":"https"}])"}},
        {{"Name", "Shop \"B\""},
         {"ApplicationDefaults", "not an object"},
         {"Bindings",
          R"([{"BindingInformation":"10.0.0.5:443:shop.example.test","Host":"shop.example.test","Protocol":"https"}])"}}};
    // The test expects each application to receive only the strings of the deepest Path covering
    // it. The root of Default Web Site gets SiteDb, /api gets ApiDb, and Shop "B", having no entry
    // of its own, gets the MACHINE/WEBROOT one.
    fake.wmi[Table("webadministration", "ConnectionStringsSection")] = {
        {{"Path", "MACHINE/WEBROOT/APPHOST/Default Web Site/api"},
         {"ConnectionStrings",
          R"([{"ConnectionString":"Server=db;Database=api;User Id=app;Password='s3;cr'","Name":"ApiDb","ProviderName":"System.Data.SqlClient"}])"}},
        {{"Path", "MACHINE/WEBROOT/APPHOST/Default Web Site"},
         {"ConnectionStrings",
          R"([{"ConnectionString":"Data Source=site;PWD=hunter2","Name":"SiteDb","ProviderName":""}])"}},
        {{"Path", "MACHINE/WEBROOT"},
         {"ConnectionStrings",
          R"([{"ConnectionString":"data source=.\\SQLEXPRESS;Integrated Security=SSPI","Name":"LocalSqlServer","ProviderName":"System.Data.SqlClient"}])"}}};
    // The object paths as the module builds them. The second site's quotes appear as \" inside the
    // key.
    const std::string site1 = "{Site.Name=\"Default Web Site\"}";
    const std::string site2 = "{Site.Name=\"Shop \\\"B\\\"\"}";
    fake.wmi[Wql("ASSOCIATORS OF " + site1 + " WHERE ResultClass = SSLBinding")] = {
        {{"IPAddress", "0.0.0.0"}, {"Port", "443"}, {"StoreName", "MY"}}};
    fake.wmi[Wql("ASSOCIATORS OF " + site2 + " WHERE ResultClass = SSLBinding")] = {
        {{"IPAddress", "10.0.0.5"}, {"Port", "443"}, {"StoreName", "WebHosting"}}};
    fake.wmi[Wql("ASSOCIATORS OF " + site1 + " WHERE ResultClass = Application")] = {
        {{"SiteName", "Default Web Site"},
         {"ApplicationPool", "DefaultAppPool"},
         {"EnabledProtocols", "http"},
         {"Path", "/"}},
        {{"SiteName", "Default Web Site"},
         {"ApplicationPool", "ApiPool"},
         {"EnabledProtocols", "http,net.tcp"},
         {"Path", "/api"}}};
    fake.wmi[Wql("ASSOCIATORS OF " + site2 + " WHERE ResultClass = Application")] = {
        {{"SiteName", "Shop \"B\""}, {"ApplicationPool", "ShopPool"}, {"Path", "/"}}};
    // LogonMethod "3" becomes "ClearText". The PhysicalPath's web.config is served by the exec
    // entry set above.
    fake
        .wmi[Wql("ASSOCIATORS OF {Application.Path=\"/\",SiteName=\"Default Web Site\"} WHERE "
                 "ResultClass = VirtualDirectory")] = {{{"SiteName", "Default Web Site"},
                                                        {"Path", "/"},
                                                        {"LogonMethod", "3"},
                                                        {"PhysicalPath", "C:\\inetpub\\wwwroot"},
                                                        {"UserName", ""}}};
    // No exec entry exists for C:\sites\api\web.config, so that read fails. Shop "B"'s root
    // application has no VirtualDirectory rows. Both feed the partial score.
    fake
        .wmi[Wql("ASSOCIATORS OF {Application.Path=\"/api\",SiteName=\"Default Web Site\"} WHERE "
                 "ResultClass = VirtualDirectory")] = {{{"Path", "/"},
                                                        {"LogonMethod", "ClearText"},
                                                        {"PhysicalPath", "C:\\sites\\api"},
                                                        {"UserName", "CORP\\svc"}}};

    auto record = rig.module->GetIIS7();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Name, "Internet Information Services Version 10.0");
    // IisServices yields two entries, W3SVC first and IIS Admin Service second.
    ASSERT_EQ(record->Services.size(), 2u);
    EXPECT_EQ(record->Services[0]->ServiceName, "W3SVC");
    EXPECT_EQ(record->Services[1]->DisplayName, "IIS Admin Service");
    ASSERT_EQ(record->XMLConfigFiles.count("applicationHost.config"), 1u);
    // The captured text is the file as its type output reads: the server
    // receives it as written.
    EXPECT_EQ(record->XMLConfigFiles["applicationHost.config"], fake.exec[kHostConfig]);
    ASSERT_EQ(record->Sites.size(), 2u);

    const auto& s1 = *record->Sites[0];
    EXPECT_EQ(s1.Name, "Default Web Site");
    EXPECT_EQ(s1.PoolName, "DefaultAppPool");
    ASSERT_EQ(s1.Bindings.size(), 2u);
    EXPECT_EQ(s1.Bindings[1]->Binding, "*:443:");
    EXPECT_EQ(s1.Bindings[1]->Protocol, "https");
    // "*:443:" does not begin with "0.0.0.0:443".
    EXPECT_EQ(s1.Bindings[1]->Certificate, "");
    ASSERT_EQ(s1.Apps.size(), 2u);
    const auto& root = *s1.Apps[0];
    EXPECT_EQ(root.WebPath, "/");
    ASSERT_EQ(root.Virts.size(), 1u);
    EXPECT_EQ(root.Virts[0]->LogonMethod, "ClearText");
    EXPECT_EQ(root.Virts[0]->PhysicalPath, "C:\\inetpub\\wwwroot");
    EXPECT_EQ(root.Virts[0]->XMLConfigFiles.count("web.config"), 1u);
    ASSERT_EQ(root.DBs.size(), 1u);
    EXPECT_EQ(root.DBs[0]->Name, "SiteDb");
    EXPECT_EQ(root.DBs[0]->Connection, "Data Source=site;PWD=********");
    const auto& api = *s1.Apps[1];
    EXPECT_EQ(api.PoolName, "ApiPool");
    EXPECT_EQ(api.EnabledProtocols, "http,net.tcp");
    ASSERT_EQ(api.Virts.size(), 1u);
    EXPECT_EQ(api.Virts[0]->LogonMethod, "ClearText");
    EXPECT_EQ(api.Virts[0]->UserName, "CORP\\svc");
    ASSERT_EQ(api.DBs.size(), 1u);
    // The quoted value 's3;cr' is masked whole, including its ";".
    EXPECT_EQ(api.DBs[0]->Connection, "Server=db;Database=api;User Id=app;Password=********");
    EXPECT_EQ(api.DBs[0]->Provider, "System.Data.SqlClient");

    const auto& s2 = *record->Sites[1];
    EXPECT_EQ(s2.PoolName, "");
    ASSERT_EQ(s2.Bindings.size(), 1u);
    EXPECT_EQ(s2.Bindings[0]->Certificate, "WebHosting");
    EXPECT_EQ(s2.Bindings[0]->Host, "shop.example.test");
    ASSERT_EQ(s2.Apps.size(), 1u);
    ASSERT_EQ(s2.Apps[0]->DBs.size(), 1u);
    EXPECT_EQ(s2.Apps[0]->DBs[0]->Name, "LocalSqlServer");
    // The unreadable defaults, the failed web.config and the missing directories.
    EXPECT_EQ(rig.Score("app.webserver.iis7+"), "partial");
}

// configSections must be skipped by the walk. The shared applicationDefaults comes after the sites
// yet still applies to them. The second virtualDirectory has no logonMethod.
constexpr char kHostXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<configuration>
  <configSections><section name="x"/></configSections>
  <system.applicationHost>
    <sites>
      <site name="Default Web Site" id="1" serverAutoStart="true">
        <application path="/" applicationPool="DefaultAppPool">
          <virtualDirectory path="/" physicalPath="C:\inetpub\wwwroot" logonMethod="2"/>
        </application>
        <application path="/reports" applicationPool="Reports" enabledProtocols="http">
          <virtualDirectory path="/" physicalPath="D:\reports" userName="CORP\rep" password="pw" logonMethod="ClearText"/>
          <virtualDirectory path="/archive" physicalPath="E:\archive"/>
        </application>
        <bindings>
          <binding protocol="http" bindingInformation="*:80:"/>
          <binding protocol="https" bindingInformation="*:443:"/>
        </bindings>
      </site>
      <site name="Intranet" id="2">
        <application path="/"/>
        <bindings><binding protocol="http" bindingInformation="10.1.1.1:8080:intranet"/></bindings>
      </site>
      <applicationDefaults applicationPool="SharedPool"/>
    </sites>
  </system.applicationHost>
</configuration>)";

// The webadministration namespace has no rows here, so GetIIS7 builds the record from this XML
// instead. Capture is off, so XMLConfigFiles stays empty.
TEST(GetIIS7, ApplicationHostConfigWithoutTheProvider) {
    AppRig rig;
    AddService(rig, "W3SVC");
    Version(rig);
    rig.fake->exec[kHostConfig] = kHostXml;
    auto record = rig.module->GetIIS7();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Name, "Internet Information Services Version 10.0");
    EXPECT_TRUE(record->XMLConfigFiles.empty());
    ASSERT_EQ(record->Sites.size(), 2u);
    const auto& s1 = *record->Sites[0];
    // Default Web Site has no applicationDefaults of its own, so it takes SharedPool from the
    // sites level.
    EXPECT_EQ(s1.PoolName, "SharedPool");
    ASSERT_EQ(s1.Bindings.size(), 2u);
    EXPECT_EQ(s1.Bindings[1]->Binding, "*:443:");
    EXPECT_EQ(s1.Bindings[1]->Protocol, "https");
    ASSERT_EQ(s1.Apps.size(), 2u);
    // logonMethod "2" becomes "Network" in IIS 7 spelling.
    EXPECT_EQ(s1.Apps[0]->Virts[0]->LogonMethod, "Network");
    const auto& reports = *s1.Apps[1];
    EXPECT_EQ(reports.WebPath, "/reports");
    EXPECT_EQ(reports.PoolName, "Reports");
    EXPECT_EQ(reports.EnabledProtocols, "http");
    ASSERT_EQ(reports.Virts.size(), 2u);
    EXPECT_EQ(reports.Virts[0]->UserName, "CORP\\rep");
    EXPECT_EQ(reports.Virts[0]->LogonMethod, "ClearText");
    EXPECT_EQ(reports.Virts[1]->PhysicalPath, "E:\\archive");
    EXPECT_EQ(record->Sites[1]->Name, "Intranet");
    EXPECT_EQ(record->Sites[1]->PoolName, "SharedPool");
    EXPECT_EQ(rig.Score("app.webserver.iis7+"), "ok");
    // With capture off no web.config is read.
    for (const auto& r : rig.fake->ran) EXPECT_EQ(r.find("web.config"), std::string::npos) << r;
}

// An application that names no pool runs in its site's default pool: the
// site's own applicationDefaults, else the one of every site; the site's pool
// is that default. Most applications of a real file name no pool.
TEST(GetIIS7, PoolsOfTheApplicationsThatNameNone) {
    // The head ends after siteDefaults so that each case can insert a sites-level
    // applicationDefaults before the tail. The Services site's own defaults name only protocols,
    // so that site falls through to the sites level.
    constexpr char kHead[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<configuration>
  <system.applicationHost>
    <applicationPools>
      <add name="DefaultAppPool"/>
      <add name="ShopPool" managedRuntimeVersion=""/>
      <applicationPoolDefaults managedRuntimeVersion="v4.0"/>
    </applicationPools>
    <sites>
      <site name="Default Web Site" id="1">
        <application path="/">
          <virtualDirectory path="/" physicalPath="%SystemDrive%\inetpub\wwwroot"/>
        </application>
        <application path="/reports" applicationPool="Reports">
          <virtualDirectory path="/" physicalPath="D:\reports"/>
        </application>
        <bindings><binding protocol="http" bindingInformation="*:80:"/></bindings>
      </site>
      <site name="Shop" id="2" serverAutoStart="true">
        <application path="/">
          <virtualDirectory path="/" physicalPath="D:\sites\shop"/>
        </application>
        <application path="/api" applicationPool="">
          <virtualDirectory path="/" physicalPath="D:\sites\api"/>
        </application>
        <bindings><binding protocol="https" bindingInformation="*:443:shop.example.test"/></bindings>
        <applicationDefaults applicationPool="ShopPool"/>
      </site>
      <site name="Services" id="3">
        <applicationDefaults enabledProtocols="http,net.tcp"/>
        <application path="/"/>
      </site>
      <siteDefaults>
        <logFile logFormat="W3C" directory="%SystemDrive%\inetpub\logs\LogFiles"/>
      </siteDefaults>
)";
    constexpr char kTail[] = R"(
      <virtualDirectoryDefaults allowSubDirConfig="true"/>
    </sites>
  </system.applicationHost>
</configuration>)";
    // With DefaultAppPool at the sites level: Shop keeps its own ShopPool, /api's
    // applicationPool="" counts as none and takes ShopPool, and /reports keeps its explicit
    // Reports.
    const std::string pools =
        "Default Web Site: DefaultAppPool\n  /: DefaultAppPool\n  /reports: Reports\n"
        "Shop: ShopPool\n  /: ShopPool\n  /api: ShopPool\n"
        "Services: DefaultAppPool\n  /: DefaultAppPool\n";
    // Without a sites-level pool, sites lacking their own pool, and their applications that name
    // none, report an empty pool.
    const std::string noDefault =
        "Default Web Site: \n  /: \n  /reports: Reports\n"
        "Shop: ShopPool\n  /: ShopPool\n  /api: ShopPool\n"
        "Services: \n  /: \n";
    const struct {
        const char* name;
        std::string defaults;  // the sites' own applicationDefaults
        std::string want;
    } cases[] = {
        {"stock defaults", R"(<applicationDefaults applicationPool="DefaultAppPool"/>)", pools},
        {"no defaults of every site", "", noDefault},
        {"defaults of every site naming no pool",
         R"(<applicationDefaults preloadEnabled="false"/>)", noDefault},
    };
    for (const auto& c : cases) {
        AppRig rig;
        AddService(rig, "W3SVC");
        rig.fake->exec[kHostConfig] = kHead + c.defaults + kTail;
        auto record = rig.module->GetIIS7();
        ASSERT_TRUE(record) << c.name;
        // One line per site with its pool, then one indented line per application. The whole
        // assignment is compared as a single string.
        std::string got;
        for (const auto& site : record->Sites) {
            got += site->Name + ": " + site->PoolName + "\n";
            for (const auto& app : site->Apps)
                got += "  " + app->WebPath + ": " + app->PoolName + "\n";
        }
        EXPECT_EQ(got, c.want) << c.name;
        EXPECT_EQ(rig.Score("app.webserver.iis7+"), "ok") << c.name;
    }
}

// Only a leading %SystemDrive% is expanded, to C:. Any other text, %UNSET% included, is returned
// unchanged.
TEST(GetIIS7, WebConfigOfADirectoryWithVariables) {
    AppRig rig;
    AddService(rig, "W3SVC");
    Version(rig);
    rig.settings.DiscoveryOptions.StoreApplicationsConfigFiles = true;
    rig.module->ExpandPath = [](const std::string& p) -> result::Result<std::string> {
        std::string out = p;
        // 13 is the length of "%SystemDrive%".
        if (out.rfind("%SystemDrive%", 0) == 0) out.replace(0, 13, "C:");
        return out;
    };
    rig.fake->exec[kHostConfig] = R"(<configuration><system.applicationHost><sites>
      <site name="Default Web Site" id="1"><application path="/">
        <virtualDirectory path="/" physicalPath="%SystemDrive%\inetpub\wwwroot"/>
      </application></site>
      <site name="Other" id="2"><application path="/">
        <virtualDirectory path="/" physicalPath="%UNSET%\site"/>
      </application></site>
    </sites></system.applicationHost></configuration>)";
    rig.fake->exec["type C:\\inetpub\\wwwroot\\web.config"] = "<configuration/>";
    auto record = rig.module->GetIIS7();
    ASSERT_TRUE(record);
    ASSERT_EQ(record->Sites.size(), 2u);
    const auto& virt = *record->Sites[0]->Apps[0]->Virts[0];
    // Reported as IIS stores it, read where IIS finds it.
    EXPECT_EQ(virt.PhysicalPath, "%SystemDrive%\\inetpub\\wwwroot");
    EXPECT_EQ(virt.XMLConfigFiles.count("web.config"), 1u);
    // A variable that stays unexpanded never reaches cmd.
    for (const auto& r : rig.fake->ran) EXPECT_EQ(r.find("UNSET"), std::string::npos) << r;
    // The unexpanded path yields no stored web.config for the second site. The record is still
    // returned.
    EXPECT_EQ(record->Sites[1]->Apps[0]->Virts[0]->XMLConfigFiles.count("web.config"), 0u);
}

// A missing file, a DOCTYPE, an undefined entity reference and a foreign root each give a null
// record and a failed score. A configuration without sites still gives a record scored ok.
TEST(GetIIS7, FallbackFailures) {
    struct Case {
        const char* name;
        const char* config;  // null: the file is missing
        bool record;
        const char* score;
    };
    const Case cases[] = {
        {"no file", nullptr, false, "failed"},
        {"a document type",
         "<!DOCTYPE configuration [<!ENTITY x SYSTEM \"file:///c:/x\">]><configuration/>", false,
         "failed"},
        {"an external entity", "<configuration a=\"&x;\"/>", false, "failed"},
        {"another root", "<other/>", false, "failed"},
        {"no sites", "<configuration/>", true, "ok"},
    };
    for (const auto& c : cases) {
        AppRig rig;
        // w3wp is also accepted as an IIS service, since a record is built for the valid cases.
        AddService(rig, "w3wp");
        // A null config adds no exec entry, so the type command produces no file text.
        if (c.config) rig.fake->exec[kHostConfig] = c.config;
        auto record = rig.module->GetIIS7();
        EXPECT_EQ(record != nullptr, c.record) << c.name;
        EXPECT_EQ(rig.Score("app.webserver.iis7+"), c.score) << c.name;
        // Without the InetStp key the name keeps its trailing blank.
        if (record) {
            EXPECT_EQ(record->Name, "Internet Information Services ") << c.name;
        }
    }
}

// The IIS 6 path. Site rows keyed "W3SVC/n" give Description from ServerComment, PoolName from
// AppPoolId and Domain from Realm.
TEST(GetIIS, SitesBindingsAndDirectories) {
    AppRig rig;
    AddService(rig, "IISADMIN");
    // W3SVC/2 has no ServerComment and ServerBindings that is not JSON. Its Description falls back
    // to its Name, and it gets no bindings.
    rig.fake->wmi[Table("MicrosoftIISv2", "IIsWebServerSetting")] = {
        {{"Name", "W3SVC/1"},
         {"AppFriendlyName", ""},
         {"ServerComment", "Default Web Site"},
         {"AppPoolId", "DefaultAppPool"},
         {"DefaultLogonDomain", ""},
         {"Realm", "CORP"},
         {"ServerBindings",
          R"([{"Hostname":"","IP":"","Port":"80"},{"Hostname":"www.example.test","IP":"10.0.0.1","Port":"8080"}])"},
         {"SecureBindings", R"([{"IP":"","Port":"443"}])"}},
        {{"Name", "W3SVC/2"}, {"ServerBindings", "not json"}, {"SecureBindings", ""}}};
    // W3SVC/1/ROOT becomes the site's application, and W3SVC/1/ROOT/app becomes one of its
    // directories named by its last segment. W3SVC/2/Root/other, with no root row, becomes an
    // application under its full name. W3SVC/9/ROOT names no known site and MSFTPSVC/1 has no
    // root, so each counts as a parse warning.
    rig.fake->wmi[Table("MicrosoftIISv2", "IIsWebVirtualDirSetting")] = {
        {{"Name", "W3SVC/1/ROOT"},
         {"AppPoolId", "DefaultAppPool"},
         {"AppFriendlyName", "Default Application"},
         {"Path", "C:\\Inetpub\\wwwroot"},
         {"LogonMethod", "3"}},
        {{"Name", "W3SVC/1/ROOT/app"},
         {"AppFriendlyName", "app"},
         {"Path", "C:\\app"},
         {"LogonMethod", "1"}},
        {{"Name", "W3SVC/2/Root/other"},
         {"AppPoolId", "P2"},
         {"AppFriendlyName", "other"},
         {"Path", "C:\\other"},
         {"LogonMethod", "x"}},
        {{"Name", "W3SVC/9/ROOT"}},
        {{"Name", "MSFTPSVC/1"}}};
    auto record = rig.module->GetIIS();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Name, "Internet Information Services (IIS6)");
    EXPECT_EQ(record->Services.size(), 2u);
    ASSERT_EQ(record->Sites.size(), 2u);
    const auto& s1 = *record->Sites[0];
    EXPECT_EQ(s1.Description, "Default Web Site");
    EXPECT_EQ(s1.PoolName, "DefaultAppPool");
    EXPECT_EQ(s1.Domain, "CORP");
    std::vector<std::string> bindings;
    for (const auto& b : s1.Bindings) bindings.push_back(b->Binding);
    // ServerBindings render as IP:Port:Hostname in order, followed by SecureBindings with an empty
    // host.
    EXPECT_EQ(bindings,
              (std::vector<std::string>{":80:", "10.0.0.1:8080:www.example.test", ":443:"}));
    ASSERT_EQ(s1.Apps.size(), 1u);
    EXPECT_EQ(s1.Apps[0]->WebPath, "W3SVC/1/ROOT");
    ASSERT_EQ(s1.Apps[0]->Virts.size(), 2u);
    // In IIS 6 mode "3" becomes "Cleartext", and an unknown "x" is kept as is.
    EXPECT_EQ(s1.Apps[0]->Virts[0]->LogonMethod, "Cleartext");
    EXPECT_EQ(s1.Apps[0]->Virts[1]->WebPath, "app");
    EXPECT_EQ(s1.Apps[0]->Virts[1]->LogonMethod, "Batch");
    const auto& s2 = *record->Sites[1];
    EXPECT_EQ(s2.Description, "W3SVC/2");
    EXPECT_TRUE(s2.Bindings.empty());
    ASSERT_EQ(s2.Apps.size(), 1u);
    EXPECT_EQ(s2.Apps[0]->WebPath, "W3SVC/2/Root/other");
    EXPECT_EQ(s2.Apps[0]->PoolName, "P2");
    EXPECT_EQ(s2.Apps[0]->Virts[0]->LogonMethod, "x");
    // The directories of no known site and without "/root" are parse warnings.
    EXPECT_EQ(rig.module->panics, 2);
    // The directories are read inside the site callback, whose "partial"
    // comes last.
    EXPECT_EQ(rig.Score("app.webserver.iis6"), "partial");
    // Only the two table reads run; the IIS 6 path issues no associator queries.
    EXPECT_EQ(rig.fake->queries.size(), 2u);
}

// An empty site table still yields a record, but one with no name and no sites. A namespace that
// has no entry in the fake at all yields null.
TEST(GetIIS, NamespaceWithoutSitesGivesAnUnnamedRecord) {
    AppRig rig;
    AddService(rig, "W3SVC");
    rig.fake->wmi[Table("MicrosoftIISv2", "IIsWebServerSetting")] = {};
    auto record = rig.module->GetIIS();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Name, "");
    EXPECT_TRUE(record->Sites.empty());
    // A missing namespace: nothing.
    AppRig none;
    AddService(none, "W3SVC");
    EXPECT_FALSE(none.module->GetIIS());
}

}  // namespace
}  // namespace quillet::windows
