// The IIS 7 discoverer over one staged provider, changed one fact per case:
// the whole record as JSON, the score, every connector call in its order and
// the error lines logged.
#include <gtest/gtest.h>

#include <functional>

#include "pkg/agent-types/modules/windows/app_fake_test.h"
#include "pkg/agent-types/modules/windows/iis.h"
#include "test/support/testsupport.h"

namespace quillet::windows {
namespace {

using testing::AppFake;
using testing::ModuleRig;

// Each key is the exact text OrderedFake records for a call. WMI keys are the namespace, "|" and
// the generated query.
constexpr char kHostConfig[] = "type %windir%\\system32\\inetsrv\\config\\applicationHost.config";
constexpr char kInetStp[] = "HKLM\\SOFTWARE\\%sMicrosoft\\InetStp";
constexpr char kSites[] = "webadministration|select * from Site ";
constexpr char kSections[] = "webadministration|select * from ConnectionStringsSection ";
// The site is named `Web "1"`, so these keys show WqlKey's output: each quote is sent as `\"`.
constexpr char kSsl[] =
    "webadministration|ASSOCIATORS OF {Site.Name=\"Web \\\"1\\\"\"} WHERE ResultClass = "
    "SSLBinding";
constexpr char kApps[] =
    "webadministration|ASSOCIATORS OF {Site.Name=\"Web \\\"1\\\"\"} WHERE ResultClass = "
    "Application";
constexpr char kRootDirs[] =
    "webadministration|ASSOCIATORS OF {Application.Path=\"/\",SiteName=\"Web \\\"1\\\"\"} "
    "WHERE ResultClass = VirtualDirectory";
constexpr char kShopDirs[] =
    "webadministration|ASSOCIATORS OF {Application.Path=\"/shop\",SiteName=\"Web \\\"1\\\"\"} "
    "WHERE ResultClass = VirtualDirectory";
// The directory's physical path C:\sites\shop joined with web.config; this is read only while
// capture is on.
constexpr char kWebConfig[] = "type C:\\sites\\shop\\web.config";

// The AppFake with one list of every call, in the order made.
class OrderedFake : public AppFake {
  public:
    // Holds exec, registry and WMI calls in one list, so the test checks the order across
    // connector kinds as well as within each.
    std::vector<std::string> calls;

    types::DiscoveryScoreStatus GetExecData(const windata::WinExec& e, bool longRun,
                                            const connectors::TextCallback& cb) override {
        calls.push_back("exec " + Text(e));
        return AppFake::GetExecData(e, longRun, cb);
    }
    types::DiscoveryScoreStatus GetWMIData(const windata::WMIQuery& q, bool longRun,
                                           const connectors::WMICallback& cb) override {
        // Records the namespace and the generated query, matching the format of the key constants
        // above.
        calls.push_back("wmi " + q.Namespace + "|" + q.GenerateQuery());
        return AppFake::GetWMIData(q, longRun, cb);
    }
    types::DiscoveryScoreStatus GetRegistryData(const windata::RegistryRequest& r, bool longRun,
                                                const connectors::RegistryCallback& cb) override {
        calls.push_back("registry " + r.Command);
        return AppFake::GetRegistryData(r, longRun, cb);
    }
};

// One site with an HTTP and an HTTPS binding, a root application without
// directories and a shop application with one directory; connection strings
// for the shop, the site and the server.
void Stage(OrderedFake& fake) {
    // The host file holds a password. It reaches the record unmasked (see kHostTail), because only
    // logged copies are masked.
    fake.exec[kHostConfig] =
        "<configuration><add connectionString=\"Server=db;Password=hunter2\"/></configuration>";
    fake.exec[kWebConfig] = "<configuration><appSettings/></configuration>";
    windata::NetRegistryData root, key;
    key.Name = "InetStp";
    // A MajorVersion of "10" names the record "Internet Information Services 10".
    key.Properties = {{"MajorVersion", "10"}};
    root.Children.push_back(key);
    fake.registry[kInetStp] = root;
    fake.wmi[kSites] = {
        {{"Name", "Web \"1\""},
         {"ApplicationDefaults", R"({"ApplicationPool":"Pool1","PreloadEnabled":"false"})"},
         {"Bindings",
          R"([{"BindingInformation":"*:80:","Host":"","Protocol":"http"},)"
          R"({"BindingInformation":"10.0.0.5:443:","Host":"shop.test","Protocol":"https"}])"}}};
    // The rows run from the most to the least specific. The shop takes only its own row, with Pwd
    // masked; the root application "/" falls to the site row `Web "1"`, since the shop row does
    // not end with it.
    fake.wmi[kSections] = {
        {{"Path", "MACHINE/WEBROOT/APPHOST/Web \"1\"/shop"},
         {"ConnectionStrings",
          R"([{"ConnectionString":"Server=a;Pwd=x","Name":"Shop","ProviderName":"P"}])"}},
        {{"Path", "MACHINE/WEBROOT/APPHOST/Web \"1\""},
         {"ConnectionStrings", R"([{"ConnectionString":"Server=s","Name":"Site"}])"}},
        {{"Path", "MACHINE/WEBROOT/APPHOST"},
         {"ConnectionStrings", R"([{"ConnectionString":"Server=h","Name":"Host"}])"}},
        {{"Path", "MACHINE"},
         {"ConnectionStrings", R"([{"ConnectionString":"Server=m","Name":"Machine"}])"}}};
    fake.wmi[kSsl] = {{{"IPAddress", "10.0.0.5"}, {"Port", "443"}, {"StoreName", "MY"}}};
    // The shop row has no EnabledProtocols, so its JSON has no "protocols".
    fake.wmi[kApps] = {{{"ApplicationPool", "Pool1"}, {"EnabledProtocols", "http"}, {"Path", "/"}},
                       {{"ApplicationPool", "ShopPool"}, {"Path", "/shop"}}};
    // A query that succeeds with no rows: the root application keeps no directory and triggers no
    // web.config read.
    fake.wmi[kRootDirs] = {};
    // Logon method "1" reads as "Batch". The physical path leads to the web.config exec that
    // closes kProviderCalls.
    fake.wmi[kShopDirs] = {{{"Path", "/"},
                            {"LogonMethod", "1"},
                            {"PhysicalPath", "C:\\sites\\shop"},
                            {"UserName", "svc"}}};
}

// The lines of the log that come from this discoverer, from its "IIS7" on.
std::vector<std::string> IisLines(const std::string& log) {
    // Keeps only lines containing "IIS7", cut to start there so that any prefix before it drops
    // out, and with trailing CR/LF removed. Other lines are ignored.
    std::vector<std::string> out;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(at, end - at);
        if (size_t p = line.find("IIS7"); p != std::string::npos) {
            line = line.substr(p);
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
            out.push_back(line);
        }
        at = end + 1;
    }
    return out;
}

// The services appear in the fixed order given by IisServices: W3SVC, then IISADMIN.
constexpr char kHead[] =
    R"({"name":"Internet Information Services 10","services":[{"service_name":"W3SVC",)"
    R"("service_display_name":"World Wide Web Publishing Service"},{"service_name":"IISADMIN",)"
    R"("service_display_name":"IIS Admin Service"}])";
constexpr char kHostTail[] =
    R"(,"xml_config_files":{"applicationHost.config":"\u003cconfiguration\u003e\u003cadd )"
    R"(connectionString=\"Server=db;Password=hunter2\"/\u003e\u003c/)"
    R"(configuration\u003e"})";

// The calls of a full pass in Read's order: host file, version, sites, sections, and then per site
// SSL, applications, each application's directories and each directory's web.config.
const std::vector<std::string> kProviderCalls = {
    std::string("exec ") + kHostConfig, std::string("registry ") + kInetStp,
    std::string("wmi ") + kSites,       std::string("wmi ") + kSections,
    std::string("wmi ") + kSsl,         std::string("wmi ") + kApps,
    std::string("wmi ") + kRootDirs,    std::string("wmi ") + kShopDirs,
    std::string("exec ") + kWebConfig,
};

// The record's JSON from its pieces.
std::string Record(const std::string& sites, const std::string& tail = kHostTail) {
    // The "sites" member is omitted when empty. The tail defaults to the captured host file, and
    // an empty tail drops xml_config_files.
    return kHead + (sites.empty() ? "" : R"(,"sites":[)" + sites + "]") + tail + "}";
}
std::string Site(const std::string& pool, const std::string& bindings, const std::string& apps) {
    // pool and bindings carry their own leading commas, so an empty piece simply drops that
    // member.
    return R"({"web_site":"Web \"1\"")" + pool + bindings +
           (apps.empty() ? "" : R"(,"apps":[)" + apps + "]") + "}";
}
std::string RootApp(const std::string& dbs) {
    return R"({"path":"/","protocols":"http","pool_name":"Pool1")" + dbs + "}";
}
std::string ShopApp(const std::string& virt, const std::string& dbs,
                    const std::string& pool = "ShopPool") {
    // An empty pool omits pool_name. The virt piece is placed first inside the directory object,
    // where the web.config capture appears.
    return R"({"path":"/shop",)" + (pool.empty() ? "" : R"("pool_name":")" + pool + R"(",)") +
           R"("virtual_dir":[{)" + virt +
           R"("path":"/","logon_method":"Batch","physical_path":"C:\\sites\\shop",)"
           R"("user_name":"svc"}])" +
           dbs + "}";
}
std::string Dbs(const std::vector<std::string>& entries) {
    std::string out = R"(,"db_conn":[)";
    // The first entry goes in without a comma, because out still ends with "[" at that point.
    for (const auto& e : entries) out += (out.back() == '[' ? "" : ",") + e;
    return out + "]";
}
std::string Db(const std::string& name, const std::string& connection) {
    return R"({"name":")" + name + R"(","connection":")" + connection + R"("})";
}

// A query of the staged provider made to fail.
void Drop(OrderedFake& fake, const char* key) {
    // Removing the key, unlike staging an empty row list as "no applications" does, is what the
    // shared comment above means by a failing query.
    fake.wmi.erase(key);
}

// Each case starts from the same staging and changes one fact. It checks the whole JSON, the
// score, the full call list and the IIS7 log lines.
TEST(GetIIS7Steps, EachFactOfTheProvider) {
    using Rig = ModuleRig<OrderedFake>;
    struct Case {
        const char* name;
        std::function<void(Rig&)> change;
        std::string json;  // empty: no record
        const char* score;
        std::vector<std::string> calls;
        std::vector<std::string> logged;
    };
    const std::string pool = R"(,"pool_name":"Pool1")";
    const std::string bindings =
        R"(,"bindings":[{"binding":"*:80:","protocol":"http"},{"binding":"10.0.0.5:443:",)"
        R"("certificate":"MY","host":"shop.test","protocol":"https"}])";
    const std::string webConfig =
        R"("xml_config_files":{"web.config":"\u003cconfiguration\u003e\u003cappSettings/)"
        R"(\u003e\u003c/configuration\u003e"},)";
    const std::string shopDb = R"({"name":"Shop","connection":"Server=a;Pwd=********",)"
                               R"("provider":"P"})";
    const std::string apps =
        RootApp(Dbs({Db("Site", "Server=s")})) + "," + ShopApp(webConfig, Dbs({shopDb}));
    const std::string staged = Record(Site(pool, bindings, apps));
    // noWebConfig lacks only the final web.config exec. upToSites stops after the site query, and
    // upToApps stops before any directory query.
    std::vector<std::string> noWebConfig(kProviderCalls.begin(), kProviderCalls.end() - 1);
    std::vector<std::string> upToSites(kProviderCalls.begin(), kProviderCalls.begin() + 3);
    std::vector<std::string> upToApps(kProviderCalls.begin(), kProviderCalls.begin() + 6);
    // A host file that is missing, empty or not found still yields the same record: with capture
    // on, it lists applicationHost.config carrying StoreIisConfig's empty-file text, and the score
    // stays "ok".
    const std::string noHostFile =
        Record(Site(pool, bindings, apps), R"(,"xml_config_files":{"applicationHost.config":")"
                                           R"(*** NORVANE - config file is empty - NORVANE ***"})");
    // Both "MACHINE/WEBROOT/APPHOST" and the added "OTHER/APPHOST" end with APPHOST, so both
    // entries join each application, in row order.
    const std::string serverDbs = Dbs({Db("Host", "Server=h"), Db("B", "b")});
    const std::string machineDbs = Dbs({Db("Machine", "Server=m")});
    const std::string webRootDbs = Dbs({Db("W", "w")});
    // The second site adds its SSL and application queries after the first site's calls. Its
    // application query is not staged, so it makes no directory query.
    std::vector<std::string> secondSite = kProviderCalls;
    secondSite.push_back(
        "wmi webadministration|ASSOCIATORS OF {Site.Name=\"Intranet\"} WHERE ResultClass = "
        "SSLBinding");
    secondSite.push_back(
        "wmi webadministration|ASSOCIATORS OF {Site.Name=\"Intranet\"} WHERE ResultClass = "
        "Application");
    const Case cases[] = {
        {"as staged", [](Rig&) {}, staged, "ok", kProviderCalls, {}},
        {"capture off",
         [](Rig& r) { r.settings.DiscoveryOptions.StoreApplicationsConfigFiles = false; },
         Record(Site(pool, bindings,
                     RootApp(Dbs({Db("Site", "Server=s")})) + "," + ShopApp("", Dbs({shopDb}))),
                ""),
         "ok",
         noWebConfig,
         {}},
        {"host file not found",
         [](Rig& r) {
             // The message ends in a period and CR/LF; ReadHostConfig matches it by substring.
             r.connector->exec[kHostConfig] = "The system cannot find the path specified.\r\n";
         },
         noHostFile,
         "ok",
         kProviderCalls,
         {}},
        {"host file empty",
         [](Rig& r) { r.connector->exec[kHostConfig] = ""; },
         noHostFile,
         "ok",
         kProviderCalls,
         {}},
        {"no host file",
         [](Rig& r) { r.connector->exec.erase(kHostConfig); },
         noHostFile,
         "ok",
         kProviderCalls,
         {}},
        {"no sections",
         [](Rig& r) { Drop(*r.connector, kSections); },
         Record(Site(pool, bindings, RootApp("") + "," + ShopApp(webConfig, ""))),
         "ok",
         kProviderCalls,
         {}},
        {"bindings unreadable",
         [](Rig& r) { r.connector->wmi[kSites][0]["Bindings"] = "[{\"Host\":1}]"; },
         Record(Site(pool, "", apps)),
         "ok",
         kProviderCalls,
         {"IIS7 bindings error: field Host is not a text"}},
        {"typed defaults",
         [](Rig& r) {
             // PreloadEnabled as a JSON boolean rather than text. The pool "Typed" is still read,
             // and nothing is logged.
             r.connector->wmi[kSites][0]["ApplicationDefaults"] =
                 R"({"ApplicationPool":"Typed","PreloadEnabled":true})";
         },
         Record(Site(R"(,"pool_name":"Typed")", bindings, apps)),
         "ok",
         kProviderCalls,
         {}},
        {"defaults unreadable",
         [](Rig& r) { r.connector->wmi[kSites][0]["ApplicationDefaults"] = "[]"; },
         Record(Site("", bindings, apps)),
         "ok",
         kProviderCalls,
         {"IIS7 appdefaults error: not an object"}},
        // An application that names no pool runs in its site's default.
        {"an application naming no pool",
         [](Rig& r) { r.connector->wmi[kApps][1].erase("ApplicationPool"); },
         Record(Site(pool, bindings,
                     RootApp(Dbs({Db("Site", "Server=s")})) + "," +
                         ShopApp(webConfig, Dbs({shopDb}), "Pool1"))),
         "ok",
         kProviderCalls,
         {}},
        {"an application naming no pool, the defaults unreadable",
         [](Rig& r) {
             // An empty pool text counts as none, and the unreadable defaults leave the site
             // without a pool as well, so the shop's JSON carries no pool_name.
             r.connector->wmi[kApps][1]["ApplicationPool"] = "";
             r.connector->wmi[kSites][0]["ApplicationDefaults"] = "[]";
         },
         Record(Site("", bindings,
                     RootApp(Dbs({Db("Site", "Server=s")})) + "," +
                         ShopApp(webConfig, Dbs({shopDb}), ""))),
         "ok",
         kProviderCalls,
         {"IIS7 appdefaults error: not an object"}},
        {"no SSL query",
         [](Rig& r) { Drop(*r.connector, kSsl); },
         Record(Site(pool,
                     R"(,"bindings":[{"binding":"*:80:","protocol":"http"},)"
                     R"({"binding":"10.0.0.5:443:","host":"shop.test","protocol":"https"}])",
                     apps)),
         "ok",
         kProviderCalls,
         {}},
        {"no applications",
         [](Rig& r) { r.connector->wmi[kApps] = {}; },
         Record(Site(pool, bindings, "")),
         "partial",
         upToApps,
         {}},
        {"no site rows, the file read",
         [](Rig& r) { r.connector->wmi[kSites] = {}; },
         Record(""),
         "ok",
         upToSites,
         {}},
        {"no site query, the file not a configuration",
         [](Rig& r) {
             // A non-empty text that is not a configuration: GetIIS7XML is tried, logs the
             // root-element error, and no record results.
             Drop(*r.connector, kSites);
             r.connector->exec[kHostConfig] = "<other/>";
         },
         "",
         "failed",
         upToSites,
         {"IIS7 could not unmarshal XML error: root element other, not configuration"}},
        {"no site query, no file",
         [](Rig& r) {
             // With neither site rows nor file, GetIIS7XML is never called, so no line is logged,
             // yet the score is "failed".
             Drop(*r.connector, kSites);
             r.connector->exec.erase(kHostConfig);
         },
         "",
         "failed",
         upToSites,
         {}},
        {"server-wide sections only",
         [](Rig& r) {
             auto& rows = r.connector->wmi[kSections];
             // The shop and site rows go, so every tier above APPHOST finds nothing. Both
             // applications stop at APPHOST, and MACHINE is never reached.
             rows.erase(rows.begin(), rows.begin() + 2);
             rows.push_back({{"Path", "OTHER/APPHOST"},
                             {"ConnectionStrings", R"([{"ConnectionString":"b","Name":"B"}])"}});
         },
         Record(Site(pool, bindings, RootApp(serverDbs) + "," + ShopApp(webConfig, serverDbs))),
         "ok",
         kProviderCalls,
         {}},
        {"machine section only",
         [](Rig& r) {
             auto& rows = r.connector->wmi[kSections];
             // Only "MACHINE" remains, so the search runs through APPHOST and WEBROOT and settles
             // on the last tier.
             rows.erase(rows.begin(), rows.begin() + 3);
         },
         Record(Site(pool, bindings, RootApp(machineDbs) + "," + ShopApp(webConfig, machineDbs))),
         "ok",
         kProviderCalls,
         {}},
        {"the web root before the machine",
         [](Rig& r) {
             auto& rows = r.connector->wmi[kSections];
             rows.erase(rows.begin(), rows.begin() + 3);
             // MACHINE/WEBROOT is staged after MACHINE yet chosen, because the tier order, not the
             // row order, decides.
             rows.push_back({{"Path", "MACHINE/WEBROOT"},
                             {"ConnectionStrings", R"([{"ConnectionString":"w","Name":"W"}])"}});
         },
         Record(Site(pool, bindings, RootApp(webRootDbs) + "," + ShopApp(webConfig, webRootDbs))),
         "ok",
         kProviderCalls,
         {}},
        {"a second site",
         [](Rig& r) {
             // The second site has no ApplicationDefaults, so the empty text fails both readers
             // and logs the parse error. Its bindings list "[]" reads as none.
             r.connector->wmi[kSites].push_back({{"Name", "Intranet"}, {"Bindings", "[]"}});
         },
         Record(Site(pool, bindings, apps) + R"(,{"web_site":"Intranet"})"),
         "partial",
         secondSite,
         {"IIS7 appdefaults error: [json.exception.parse_error.101] parse error at line 1, "
          "column 1: syntax error while parsing value - unexpected end of input; expected '[', "
          "'{', or a literal"}},
    };
    for (const auto& c : cases) {
        // Each case has its own rig and scratch log directory, so neither calls, scores nor log
        // lines leak between cases.
        Rig rig;
        const std::string logDir = testsupport::ScratchDir("iis7_steps");
        nvxlogger::Options opt;
        // Synchronous logging to one file puts every line on disk once EndLogger returns, before
        // the file is read below.
        opt.synchronous = true;
        opt.unifiedLogFile = true;
        rig.settings.Logger = nvxlogger::NvxLogger::NewLogger(logDir, "iis7", opt);
        ASSERT_TRUE(rig.settings.Logger) << "set-up: the logger";
        // Capture is on in every case unless the case turns it off.
        rig.settings.DiscoveryOptions.StoreApplicationsConfigFiles = true;
        rig.Make();
        types::ServiceData w3svc;
        w3svc.ServiceName = "W3SVC";
        // A W3SVC service on the module lets the service matching find IIS; without it, Read would
        // return null before any call.
        rig.module->Services.push_back(w3svc);
        Stage(*rig.connector);
        c.change(rig);

        auto record = rig.module->GetIIS7();
        rig.settings.Logger->EndLogger();
        if (!c.json.empty()) {
            ASSERT_TRUE(record) << c.name;
            EXPECT_EQ(json::Encode(*record), c.json) << c.name;
        } else {
            EXPECT_FALSE(record) << c.name;
        }
        // The score is read on the IIS 7+ key, the one the reader's AppDiscovery uses.
        EXPECT_EQ(rig.Score("app.webserver.iis7+"), c.score) << c.name;
        EXPECT_EQ(rig.connector->calls, c.calls) << c.name;
        EXPECT_EQ(IisLines(testsupport::ReadFile(logDir + "/iis7.log")), c.logged) << c.name;
    }
}

}  // namespace
}  // namespace quillet::windows
