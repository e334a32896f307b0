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

using windata::WMIRow;

constexpr char kNamespace[] = "webadministration";

// Every IIS 7 query uses the webadministration namespace at the PacketPrivacy level. Each caller
// then sets either a Table or a full WQLQuery.
windata::WMIQuery Iis7Query(const std::string& key, std::vector<std::string> columns) {
    return WmiClassQuery(key, "", std::move(columns), kNamespace, "", "PacketPrivacy");
}

// Adds the connection strings of every section whose path ends in suffix.
void AddSectionStrings(types::WebAppData& app, const std::string& suffix, const WMIRows& sections) {
    // A suffix match catches sections at any depth. "APPHOST" matches both
    // "MACHINE/WEBROOT/APPHOST" and "OTHER/APPHOST", and every matching row adds its entries in
    // row order.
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
}

// The connection strings of an application: those of its own section, else
// of its site's, else of the first of the server-wide sections that has any.
void AddConnectionStrings(types::WebAppData& app, const std::string& site,
                          const WMIRows& sections) {
    // The tiers run from the most specific to the least. For site `Web "1"` and path "/shop`, the
    // tiers are `Web "1"/shop`, `Web "1"`, APPHOST, WEBROOT and MACHINE. For the root path "/",
    // the first two tiers are the same, `Web "1"`.
    std::vector<std::string> tiers = {utils::TrimChars(site + app.WebPath, "/"),
                                      utils::TrimChars(site, "/")};
    for (const char* level : {"APPHOST", "WEBROOT", "MACHINE"}) tiers.push_back(level);
    for (const auto& suffix : tiers) {
        // The search stops at the first tier that added any entry, so a lower tier is consulted
        // only when every tier above it matched nothing.
        if (!app.DBs.empty()) return;
        AddSectionStrings(app, suffix, sections);
    }
}

// The reading of one pass: the configuration file and the version first,
// then the site rows, and for each site its bindings, applications and their
// virtual directories, each query scored on the discoverer's key.
class Iis7Reader {
  public:
    // Every query and step of one pass is scored on the IIS 7+ key through d_.
    explicit Iis7Reader(windowsModule& m) : m_(m), d_(m, types::ScoreKeyAppWebserverIis7Plus) {}

    // Order matters. The host file is read before the sites so that FromFile and NewRecord can use
    // it. The connection-string sections are read once, before any site, because AddApps reads
    // sections_ for each application.
    std::shared_ptr<types::WebServerData> Read() {
        if (m_.FindAndMarkServices("", IisServiceNames()).empty()) return nullptr;
        ReadHostConfig();
        auto [version, versionStatus] = getAppListFromIIS(m_);
        version_ = std::move(version);
        d_.Score(versionStatus);
        WMIRows sites = ReadSites();
        if (sites.empty()) return FromFile();
        ReadSections();
        auto record = NewRecord();
        for (const auto& row : sites) record->Sites.push_back(ReadSite(row));
        return record;
    }

  private:
    // Runs a query and keeps its rows; "partial" for none unless emptyOk.
    void Rows(const windata::WMIQuery& q, WMIRows& into, bool emptyOk = false) {
        // into is overwritten only when the callback runs; otherwise the caller's list stays
        // empty, and the loops that use it add nothing.
        d_.Score(m_.Connector->GetWMIData(q, false, [&](const WMIRows& rows) {
            into = rows;
            return DiscoveryScoreStatus(rows.empty() && !emptyOk ? types::DiscoveryScorePartial
                                                                 : types::DiscoveryScoreOK);
        }));
    }

    // The file's text is kept in config_ only when it reads. An empty output, or the shell's
    // path-not-found message, scores "partial" and leaves config_ empty.
    void ReadHostConfig() {
        windata::WinExec exec;
        exec.Command = "type";
        exec.Args = {CmdArg::Literal(R"(%windir%\system32\inetsrv\config\applicationHost.config)")};
        exec.NonSystem = true;
        exec.OutputSizeOnly = true;
        exec.Output = platform::OutputText::FileBytes;
        d_.RunExec(
            exec,
            [this](const std::string& out) {
                // The message is found by substring, so a trailing period and CR/LF still count as
                // not found.
                if (out.empty() ||
                    out.find("The system cannot find the path specified") != std::string::npos)
                    return DiscoveryScoreStatus(types::DiscoveryScorePartial);
                config_ = out;
                return DiscoveryScoreStatus(types::DiscoveryScoreOK);
            },
            "file not read");
    }

    WMIRows ReadSites() {
        auto query = Iis7Query("iis7.sites", {"Name", "ApplicationDefaults", "Bindings"});
        query.Table = "Site";
        query.Maps = {
            {"ApplicationDefaults",
             {"ApplicationPool", "EnabledProtocols", "Path", "PreloadEnabled",
              "ServiceAutoStartEnabled", "ServiceAutoStartProvider"}},
            {"Bindings", {"BindingInformation", "CertificateStoreName", "Host", "Protocol"}}};
        WMIRows sites;
        Rows(query, sites);
        return sites;
    }

    // Without site rows: the record read from the file, or none and "failed".
    std::shared_ptr<types::WebServerData> FromFile() {
        std::shared_ptr<types::WebServerData> fromFile;
        // GetIIS7XML is tried only with a non-empty text, so with no file nothing is parsed or
        // logged.
        if (!config_.empty()) fromFile = GetIIS7XML(d_, config_, version_);
        if (!fromFile && m_.Scores) {
            // The "failed" is written straight into the score map, not through d_.Score, so it
            // replaces whatever the earlier steps scored on this key. With no score holder,
            // nothing is recorded.
            if (!m_.Scores->DiscoveryScores) m_.Scores->DiscoveryScores.emplace();
            (*m_.Scores->DiscoveryScores)[d_.Key()] = types::DiscoveryScoreFailed;
        }
        return fromFile;
    }

    void ReadSections() {
        auto query = Iis7Query("iis7.connectionstrings", {"ConnectionStrings", "Location", "Path"});
        query.Table = "ConnectionStringsSection";
        query.Maps = {{"ConnectionStrings", {"ConnectionString", "Name", "ProviderName"}}};
        Rows(query, sections_);
    }

    std::shared_ptr<types::WebServerData> NewRecord() {
        auto record = std::make_shared<types::WebServerData>();
        // The version text comes from getAppListFromIIS; a MajorVersion of "10" gives "Internet
        // Information Services 10".
        record->Name = "Internet Information Services " + version_;
        record->Services = IisServices();
        // config_ is handed over even when it is empty, so with capture on the record still lists
        // applicationHost.config.
        if (d_.StoringConfigs())
            d_.Score(StoreIisConfig(d_, *record, "applicationHost.config", config_));
        return record;
    }

    // The site name is escaped once for WQL, and that key is reused in every ASSOCIATORS query for
    // the site. The SSL query runs before the application queries.
    std::shared_ptr<types::WebSiteData> ReadSite(const WMIRow& row) {
        auto site = std::make_shared<types::WebSiteData>();
        site->Name = Col(row, "Name");
        site->PoolName = PoolOf(Col(row, "ApplicationDefaults"));
        std::vector<BindingInformation> bindings = BindingsOf(Col(row, "Bindings"));
        const std::string siteKey = WqlKey(site->Name);
        AddBindings(*site, bindings, siteKey);
        AddApps(*site, siteKey);
        return site;
    }

    // The pool of the site's application defaults; none when they do not read.
    std::string PoolOf(const std::string& defaults) {
        if (auto a = ReadApplicationDefault(defaults); a.ok()) return a.value().ApplicationPool;
        auto alt = ReadApplicationDefaultAlt(defaults);
        if (alt.ok()) return alt.value().ApplicationPool;
        if (m_.Logger) m_.Logger->Errorf("IIS7 appdefaults error: %s", alt.error().Text());
        d_.Score(types::DiscoveryScorePartial);
        return std::string();
    }

    // Bindings that do not read give the site no bindings at all; the step scores "partial" and
    // the reason is logged.
    std::vector<BindingInformation> BindingsOf(const std::string& text) {
        auto b = ReadBindingInformation(text);
        if (b.ok()) return std::move(b.value());
        d_.Score(types::DiscoveryScorePartial);
        if (m_.Logger) m_.Logger->Errorf("IIS7 bindings error: %s", b.error().Text());
        return {};
    }

    // Each binding with the store of the SSL binding of its address and port.
    void AddBindings(types::WebSiteData& site, const std::vector<BindingInformation>& bindings,
                     const std::string& siteKey) {
        // emptyOk is set, so a site without SSL bindings does not score "partial".
        auto ssl = Iis7Query("iis7.ssl", {"IPAddress", "Port", "StoreName"});
        ssl.WQLQuery =
            "ASSOCIATORS OF {Site.Name=\"" + siteKey + "\"} WHERE ResultClass = SSLBinding";
        WMIRows sslRows;
        Rows(ssl, sslRows, true);
        for (const auto& b : bindings) {
            auto binding = std::make_shared<types::WebBindingData>();
            binding->Binding = b.BindingInformation;
            binding->Host = b.Host;
            binding->Protocol = b.Protocol;
            for (const auto& s : sslRows) {
                if (utils::HasPrefix(binding->Binding, Col(s, "IPAddress") + ":" + Col(s, "Port")))
                    binding->Certificate = Col(s, "StoreName");
            }
            site.Bindings.push_back(binding);
        }
    }

    void AddApps(types::WebSiteData& site, const std::string& siteKey) {
        // A site whose application query returns no rows scores "partial" and is kept without
        // applications.
        auto apps = Iis7Query("iis7.applications",
                              {"SiteName", "ApplicationPool", "EnabledProtocols", "Path"});
        apps.WQLQuery =
            "ASSOCIATORS OF {Site.Name=\"" + siteKey + "\"} WHERE ResultClass = Application";
        WMIRows appRows;
        Rows(apps, appRows);
        for (const auto& a : appRows) {
            auto app = std::make_shared<types::WebAppData>();
            app->PoolName = Col(a, "ApplicationPool");
            // An application that names no pool runs in its site's default.
            if (app->PoolName.empty()) app->PoolName = site.PoolName;
            app->EnabledProtocols = Col(a, "EnabledProtocols");
            app->WebPath = Col(a, "Path");
            site.Apps.push_back(app);
            // Directories come before connection strings for each application, which fixes the
            // order of the connector calls.
            AddVirtualDirectories(*app, siteKey);
            AddConnectionStrings(*app, site.Name, sections_);
        }
    }

    void AddVirtualDirectories(types::WebAppData& app, const std::string& siteKey) {
        auto dirs = Iis7Query("iis7.virtualdirectories",
                              {"SiteName", "Path", "LogonMethod", "PhysicalPath", "UserName"});
        // An application is keyed by its escaped path together with the site key, so directories
        // are fetched per application.
        dirs.WQLQuery = "ASSOCIATORS OF {Application.Path=\"" + WqlKey(app.WebPath) +
                        "\",SiteName=\"" + siteKey + "\"} WHERE ResultClass = VirtualDirectory";
        WMIRows dirRows;
        Rows(dirs, dirRows);
        for (const auto& v : dirRows) {
            auto virt = std::make_shared<types::WebVirtualData>();
            virt->WebPath = Col(v, "Path");
            // false selects the IIS 7 spelling "ClearText" for method "3".
            virt->LogonMethod = IisLogonMethod(Col(v, "LogonMethod"), false);
            virt->PhysicalPath = Col(v, "PhysicalPath");
            virt->UserName = Col(v, "UserName");
            // With capture on, each directory's web.config is read here, one exec per directory,
            // after that directory's query.
            getWebConfig(d_, *virt);
            app.Virts.push_back(virt);
        }
    }

    windowsModule& m_;
    AppDiscovery d_;
    // Empty when the host file did not read.
    std::string config_;
    std::string version_;
    // Filled once per pass by ReadSections and shared by every application of every site.
    WMIRows sections_;
};

}  // namespace

// Each call builds a fresh reader, so no file text, version or sections carry over between calls.
// Guarded supplies null as the result of a guarded failure.
std::shared_ptr<types::WebServerData> windowsModule::GetIIS7() {
    return Guarded(std::shared_ptr<types::WebServerData>(),
                   [this] { return Iis7Reader(*this).Read(); });
}

}  // namespace quillet::windows
