// IIS 7 and later through its WMI namespace: sites with their bindings and
// SSL certificate stores, applications, virtual directories and connection
// strings; applicationHost.config when the namespace yields no site.
#include "pkg/agent-types/modules/windows/iis.h"
#include "pkg/agent-types/modules/windows/row_text.h"
#include "pkg/agent-types/modules/windows/wmi_class_query.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::windows {

using platform::CmdArg;
using types::DiscoveryScoreStatus;
using windata::WMIRows;

namespace {

constexpr char kNamespace[] = "webadministration";

windata::WMIQuery Iis7Query(const std::string& key, std::vector<std::string> columns) {
    return WmiClassQuery(key, "", std::move(columns), kNamespace, "", "PacketPrivacy");
}

// Runs a query and keeps its rows; "partial" for none unless emptyOk.
DiscoveryScoreStatus Rows(AppDiscovery& d, const windata::WMIQuery& q, WMIRows& into,
                          bool emptyOk = false) {
    auto status = d.m.Connector->GetWMIData(q, false, [&](const WMIRows& rows) {
        into = rows;
        return DiscoveryScoreStatus(rows.empty() && !emptyOk ? types::DiscoveryScorePartial
                                                             : types::DiscoveryScoreOK);
    });
    d.Score(status);
    return status;
}

std::string TrimSlashes(const std::string& text) {
    size_t b = text.find_first_not_of('/');
    if (b == std::string::npos) return std::string();
    return text.substr(b, text.find_last_not_of('/') - b + 1);
}

// The connection strings of an application: those of its own section, else
// of its site's, else of the first of the server-wide sections that has any.
void AddConnectionStrings(types::WebAppData& app, const std::string& site,
                          const WMIRows& sections) {
    auto tier = [&](const std::string& suffix) {
        if (!app.DBs.empty()) return;
        for (const auto& row : sections) {
            if (!utils::HasSuffix(Col(row, "Path"), suffix)) continue;
            for (const auto& c : ReadConnectionStrings(Col(row, "ConnectionStrings"))) {
                auto db = std::make_shared<types::WebDbConnection>();
                db->Name = c.Name;
                db->Connection = MaskConnectionPassword(c.ConnectionString);
                db->Provider = c.ProviderName;
                app.DBs.push_back(db);
            }
        }
    };
    tier(TrimSlashes(site + app.WebPath));
    tier(TrimSlashes(site));
    for (const char* level : {"APPHOST", "WEBROOT", "MACHINE"}) tier(level);
}

}  // namespace

std::shared_ptr<types::WebServerData> windowsModule::GetIIS7() {
    return Guarded(
        std::shared_ptr<types::WebServerData>(), [this]() -> std::shared_ptr<types::WebServerData> {
            AppDiscovery d(*this, types::ScoreKeyAppWebserverIis7Plus);
            if (FindAndMarkServices("", IisServiceNames()).empty()) return nullptr;

            std::string config;
            windata::WinExec exec;
            exec.Command = "type";
            exec.Args = {
                CmdArg::Literal(R"(%windir%\system32\inetsrv\config\applicationHost.config)")};
            exec.NonSystem = true;
            exec.OutputSizeOnly = true;
            exec.Output = platform::OutputText::FileBytes;
            d.RunExec(
                exec,
                [&](const std::string& out) {
                    if (out.empty() ||
                        out.find("The system cannot find the path specified") != std::string::npos)
                        return DiscoveryScoreStatus(types::DiscoveryScorePartial);
                    config = out;
                    return DiscoveryScoreStatus(types::DiscoveryScoreOK);
                },
                "file not read");
            auto [version, versionStatus] = getAppListFromIIS(*this);
            d.Score(versionStatus);

            auto siteQuery = Iis7Query("iis7.sites", {"Name", "ApplicationDefaults", "Bindings"});
            siteQuery.Table = "Site";
            siteQuery.Maps = {
                {"ApplicationDefaults",
                 {"ApplicationPool", "EnabledProtocols", "Path", "PreloadEnabled",
                  "ServiceAutoStartEnabled", "ServiceAutoStartProvider"}},
                {"Bindings", {"BindingInformation", "CertificateStoreName", "Host", "Protocol"}}};
            WMIRows sites;
            Rows(d, siteQuery, sites);
            if (sites.empty()) {
                std::shared_ptr<types::WebServerData> fromFile;
                if (!config.empty()) fromFile = GetIIS7XML(d, config, version);
                if (!fromFile && Scores) {
                    if (!Scores->DiscoveryScores) Scores->DiscoveryScores.emplace();
                    (*Scores->DiscoveryScores)[d.Key()] = types::DiscoveryScoreFailed;
                }
                return fromFile;
            }

            auto sectionQuery =
                Iis7Query("iis7.connectionstrings", {"ConnectionStrings", "Location", "Path"});
            sectionQuery.Table = "ConnectionStringsSection";
            sectionQuery.Maps = {
                {"ConnectionStrings", {"ConnectionString", "Name", "ProviderName"}}};
            WMIRows sections;
            Rows(d, sectionQuery, sections);

            auto record = std::make_shared<types::WebServerData>();
            bool first = true;
            for (const auto& row : sites) {
                if (first) {
                    first = false;
                    record->Name = "Internet Information Services " + version;
                    record->Services = IisServices();
                    if (d.StoringConfigs())
                        d.Score(StoreIisConfig(d, *record, "applicationHost.config", config));
                }
                auto site = std::make_shared<types::WebSiteData>();
                site->Name = Col(row, "Name");
                const std::string& defaults = Col(row, "ApplicationDefaults");
                if (auto a = ReadApplicationDefault(defaults); a.ok()) {
                    site->PoolName = a.value().ApplicationPool;
                } else if (auto alt = ReadApplicationDefaultAlt(defaults); alt.ok()) {
                    site->PoolName = alt.value().ApplicationPool;
                } else {
                    if (Logger) Logger->Errorf("IIS7 appdefaults error: %s", alt.error().Text());
                    d.Score(types::DiscoveryScorePartial);
                }
                record->Sites.push_back(site);

                std::vector<BindingInformation> bindings;
                if (auto b = ReadBindingInformation(Col(row, "Bindings")); b.ok()) {
                    bindings = std::move(b.value());
                } else {
                    d.Score(types::DiscoveryScorePartial);
                    if (Logger) Logger->Errorf("IIS7 bindings error: %s", b.error().Text());
                }

                const std::string siteKey = WqlKey(site->Name);
                auto ssl = Iis7Query("iis7.ssl", {"IPAddress", "Port", "StoreName"});
                ssl.WQLQuery =
                    "ASSOCIATORS OF {Site.Name=\"" + siteKey + "\"} WHERE ResultClass = SSLBinding";
                WMIRows sslRows;
                Rows(d, ssl, sslRows, true);
                for (const auto& b : bindings) {
                    auto binding = std::make_shared<types::WebBindingData>();
                    binding->Binding = b.BindingInformation;
                    binding->Host = b.Host;
                    binding->Protocol = b.Protocol;
                    for (const auto& s : sslRows) {
                        if (utils::HasPrefix(binding->Binding,
                                             Col(s, "IPAddress") + ":" + Col(s, "Port")))
                            binding->Certificate = Col(s, "StoreName");
                    }
                    site->Bindings.push_back(binding);
                }

                auto apps = Iis7Query("iis7.applications",
                                      {"SiteName", "ApplicationPool", "EnabledProtocols", "Path"});
                apps.WQLQuery = "ASSOCIATORS OF {Site.Name=\"" + siteKey +
                                "\"} WHERE ResultClass = Application";
                WMIRows appRows;
                Rows(d, apps, appRows);
                for (const auto& a : appRows) {
                    auto app = std::make_shared<types::WebAppData>();
                    app->PoolName = Col(a, "ApplicationPool");
                    app->EnabledProtocols = Col(a, "EnabledProtocols");
                    app->WebPath = Col(a, "Path");
                    site->Apps.push_back(app);

                    auto dirs =
                        Iis7Query("iis7.virtualdirectories",
                                  {"SiteName", "Path", "LogonMethod", "PhysicalPath", "UserName"});
                    dirs.WQLQuery = "ASSOCIATORS OF {Application.Path=\"" + WqlKey(app->WebPath) +
                                    "\",SiteName=\"" + siteKey +
                                    "\"} WHERE ResultClass = VirtualDirectory";
                    WMIRows dirRows;
                    Rows(d, dirs, dirRows);
                    for (const auto& v : dirRows) {
                        auto virt = std::make_shared<types::WebVirtualData>();
                        virt->WebPath = Col(v, "Path");
                        virt->LogonMethod = IisLogonMethod(Col(v, "LogonMethod"), false);
                        virt->PhysicalPath = Col(v, "PhysicalPath");
                        virt->UserName = Col(v, "UserName");
                        getWebConfig(d, *virt);
                        app->Virts.push_back(virt);
                    }
                    AddConnectionStrings(*app, site->Name, sections);
                }
            }
            return record;
        });
}

}  // namespace quillet::windows
