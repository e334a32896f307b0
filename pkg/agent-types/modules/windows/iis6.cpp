// IIS 6 through the MicrosoftIISv2 WMI namespace: sites with their bindings,
// applications with their virtual directories.
#include "pkg/agent-types/modules/windows/iis.h"
#include "pkg/agent-types/modules/windows/row_text.h"
#include "pkg/agent-types/modules/windows/wmi_class_query.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::windows {

using types::DiscoveryScoreStatus;
using windata::WMIRows;

namespace {

// Every IIS 6 query goes to the MicrosoftIISv2 namespace at the PacketPrivacy level, so callers
// pass only the score key, the class and its columns.
windata::WMIQuery Iis6Query(const std::string& key, const std::string& table,
                            std::vector<std::string> columns) {
    return WmiClassQuery(key, table, std::move(columns), "MicrosoftIISv2", "", "PacketPrivacy");
}

// Returns the value of the first listed column that is not empty, in the order given, or an empty
// text when every one is empty. For example, with AppFriendlyName empty and ServerComment "Default
// Web Site", the list AppFriendlyName, ServerComment, Name gives "Default Web Site".
std::string FirstOf(const windata::WMIRow& row, std::initializer_list<const char*> columns) {
    for (const char* c : columns) {
        if (!Col(row, c).empty()) return Col(row, c);
    }
    return std::string();
}

// Matches the name exactly and returns the first such site, or null. The pointer is shared with
// the record, so an application added through it lands in the record.
std::shared_ptr<types::WebSiteData> SiteNamed(const types::WebServerData& record,
                                              const std::string& name) {
    for (const auto& site : record.Sites)
        if (site->Name == name) return site;
    return nullptr;
}

}  // namespace

// Rows are taken in the order given. A row named exactly up to its "/root" never searches for an
// existing application; it makes a new one. A deeper row joins the first application anywhere in
// the record whose path equals its "/root" prefix.
int64_t Iis6VirtualDirectories(types::WebServerData& record, const WMIRows& rows) {
    int64_t skipped = 0;
    for (const auto& row : rows) {
        const std::string& name = Col(row, "Name");
        // The search ignores case and uses the first "/root" anywhere in the name. For
        // "W3SVC/1/ROOT/shop", root is 7, siteName is "W3SVC/1" and appPath is "W3SVC/1/ROOT",
        // which is 7 + 5 = 12 characters long.
        const size_t root = utils::ToLower(name).find("/root");
        if (root == std::string::npos) {
            ++skipped;
            continue;
        }
        const std::string siteName = name.substr(0, root);
        const std::string appPath = name.substr(0, root + 5);
        std::shared_ptr<types::WebAppData> app;
        if (name.size() != root + 5) {
            for (const auto& site : record.Sites) {
                for (const auto& a : site->Apps) {
                    if (!app && a->WebPath == appPath) app = a;
                }
            }
        }
        // A new application takes the row's whole name as its path and its pool from the row. It
        // is attached only to a site whose Name equals the text before "/root"; otherwise the row
        // counts as skipped.
        if (!app) {
            auto site = SiteNamed(record, siteName);
            if (!site) {
                ++skipped;
                continue;
            }
            app = std::make_shared<types::WebAppData>();
            app->WebPath = name;
            app->PoolName = Col(row, "AppPoolId");
            site->Apps.push_back(app);
        }
        auto virt = std::make_shared<types::WebVirtualData>();
        virt->WebPath = Col(row, "AppFriendlyName");
        virt->PhysicalPath = Col(row, "Path");
        // true selects the IIS 6 spelling "Cleartext" for method "3".
        virt->LogonMethod = IisLogonMethod(Col(row, "LogonMethod"), true);
        app->Virts.push_back(virt);
    }
    return skipped;
}

// Only the first row sets the record's name and service list, so an empty row set leaves the
// record without a name or services. Each row adds one site. A binding becomes "ip:port:host", and
// a secure binding has an empty host: IP "" with Port "443" gives ":443:". A binding list that
// does not read is passed over with no error.
void Iis6Sites(types::WebServerData& record, const WMIRows& rows) {
    for (const auto& row : rows) {
        if (record.Name.empty()) {
            record.Name = "Internet Information Services (IIS6)";
            record.Services = IisServices();
        }
        auto site = std::make_shared<types::WebSiteData>();
        site->Name = Col(row, "Name");
        site->Description = FirstOf(row, {"AppFriendlyName", "ServerComment", "Name"});
        site->PoolName = Col(row, "AppPoolId");
        site->Domain = FirstOf(row, {"DefaultLogonDomain", "Realm"});
        record.Sites.push_back(site);
        auto add = [&](const std::string& ip, const std::string& port, const std::string& host) {
            auto b = std::make_shared<types::WebBindingData>();
            b->Binding = ip + ":" + port + ":" + host;
            site->Bindings.push_back(b);
        };
        if (auto list = ReadServerBindings(Col(row, "ServerBindings")); list.ok())
            for (const auto& b : list.value()) add(b.IP, b.Port, b.Hostname);
        if (auto list = ReadSecureBindings(Col(row, "SecureBindings")); list.ok())
            for (const auto& b : list.value()) add(b.IP, b.Port, "");
    }
}

// Returns null when no IIS service is found. The directory query is issued only from inside the
// site callback, after the sites are in the record, because Iis6VirtualDirectories looks up each
// application's site there. The record stays null unless the site callback runs.
std::shared_ptr<types::WebServerData> windowsModule::GetIIS() {
    return Guarded(
        std::shared_ptr<types::WebServerData>(), [this]() -> std::shared_ptr<types::WebServerData> {
            AppDiscovery d(*this, types::ScoreKeyAppWebserverIis6);
            if (FindAndMarkServices("", IisServiceNames()).empty()) return nullptr;
            auto sites =
                Iis6Query("iis6.sites", "IIsWebServerSetting",
                          {"Name", "AppFriendlyName", "ServerComment", "AppPoolId",
                           "DefaultLogonDomain", "Realm", "ServerBindings", "SecureBindings"});
            // Lists the fields fetched for each sub-object column; they are the ones
            // ReadServerBindings and ReadSecureBindings supply to Iis6Sites.
            sites.Maps = {{"ServerBindings", {"IP", "Port", "Hostname"}},
                          {"SecureBindings", {"IP", "Port"}}};
            auto dirs = Iis6Query("iis6.virtualdirectories", "IIsWebVirtualDirSetting",
                                  {"Name", "AppPoolId", "AppFriendlyName", "Path", "LogonMethod"});
            std::shared_ptr<types::WebServerData> record;
            // The site callback reads the directories once its rows are in and
            // answers "partial" whatever it found.
            d.Score(Connector->GetWMIData(sites, false, [&](const WMIRows& rows) {
                record = std::make_shared<types::WebServerData>();
                Iis6Sites(*record, rows);
                d.Score(Connector->GetWMIData(dirs, false, [&](const WMIRows& dirRows) {
                    int64_t skipped = Iis6VirtualDirectories(*record, dirRows);
                    // Skipped directory rows raise the module's panic count by their number, and
                    // one warning is logged. The directory step scores "ok" only when some
                    // directory rows came back.
                    if (skipped > 0) {
                        panics += skipped;
                        if (Logger)
                            Logger->Warningf(
                                "%s: %d virtual directories without a site or \"/root\" skipped",
                                d.Key(), skipped);
                    }
                    return DiscoveryScoreStatus(dirRows.empty() ? types::DiscoveryScorePartial
                                                                : types::DiscoveryScoreOK);
                }));
                return DiscoveryScoreStatus(types::DiscoveryScorePartial);
            }));
            return record;
        });
}

}  // namespace quillet::windows
