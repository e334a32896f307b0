// IIS 7 and later without its WMI namespace: the same facts read from the
// text of applicationHost.config.
#include "pkg/agent-types/modules/windows/iis.h"
#include "pkg/agent-types/utils/xml_reader.h"

namespace quillet::windows {

namespace {

// Returns the named attribute's value, or an empty string when the attribute is absent. An absent
// attribute and an empty one therefore read the same, so applicationPool="" falls back to the site
// pool just like a missing applicationPool.
std::string Attr(const utils::XmlElement& el, const char* name) {
    auto it = el.attributes.find(name);
    return it == el.attributes.end() ? std::string() : it->second;
}

// The pool that the applicationDefaults inside el names; empty when it has
// none or names none.
std::string DefaultPool(const utils::XmlElement& el) {
    // A missing applicationDefaults child and a present one without applicationPool both give an
    // empty string, which callers treat as "names no pool".
    const utils::XmlElement* defaults = el.Child("applicationDefaults");
    return defaults ? Attr(*defaults, "applicationPool") : std::string();
}

}  // namespace

// Parses the applicationHost.config text and walks system.applicationHost/sites into a
// WebServerData record. A parse error or a root other than configuration scores the discovery
// failed and returns null. Any other document, even one without sites, scores OK and returns a
// record.
std::shared_ptr<types::WebServerData> GetIIS7XML(AppDiscovery& d, const std::string& text,
                                                 const std::string& version) {
    auto doc = utils::ParseXml(text);
    // err stays default-constructed and false unless one of the two checks below sets it. That
    // lets a single branch handle both failures.
    result::Error err;
    if (!doc.ok()) {
        err = doc.error();
    } else if (doc.value().name != "configuration") {
        err = result::Error("root element " + doc.value().name + ", not configuration");
    }
    if (err) {
        d.Score(types::DiscoveryScoreFailed);
        if (d.m.Logger) d.m.Logger->Errorf("IIS7 could not unmarshal XML error: %s\n", err.Text());
        return nullptr;
    }
    auto record = std::make_shared<types::WebServerData>();
    record->Name = "Internet Information Services " + version;
    record->Services = IisServices();
    // The raw input text is passed here, not the parsed tree, so whatever is stored is the file
    // exactly as read.
    StoreIisConfig(d, *record, "applicationHost.config", text);

    // When the path is absent, Sites stays empty but the record is still returned and scored OK.
    const utils::XmlElement* sites = doc.value().At({"system.applicationHost", "sites"});
    if (sites) {
        // As IIS runs them, an application that names no pool runs in its
        // site's default pool: the site's own applicationDefaults, else the
        // one of every site (DefaultAppPool in a stock file). The site's pool
        // is that default.
        const std::string serverPool = DefaultPool(*sites);
        // Only direct children named site become sites. Siblings such as applicationDefaults,
        // siteDefaults and virtualDirectoryDefaults are skipped here.
        for (const auto& siteEl : sites->children) {
            if (siteEl.name != "site") continue;
            auto site = std::make_shared<types::WebSiteData>();
            site->Name = Attr(siteEl, "name");
            // For example, with server defaults naming DefaultAppPool, a site whose own
            // applicationDefaults names ShopPool gets ShopPool. A site without its own defaults
            // gets DefaultAppPool. If neither level names a pool, the site's pool is empty.
            site->PoolName = DefaultPool(siteEl);
            if (site->PoolName.empty()) site->PoolName = serverPool;
            // Bindings and applications are collected in document order, wherever they sit among
            // the site's children.
            for (const auto& part : siteEl.children) {
                if (part.name == "bindings") {
                    for (const auto& b : part.children) {
                        if (b.name != "binding") continue;
                        auto binding = std::make_shared<types::WebBindingData>();
                        binding->Binding = Attr(b, "bindingInformation");
                        binding->Protocol = Attr(b, "protocol");
                        site->Bindings.push_back(binding);
                    }
                } else if (part.name == "application") {
                    auto app = std::make_shared<types::WebAppData>();
                    app->WebPath = Attr(part, "path");
                    app->PoolName = Attr(part, "applicationPool");
                    // The site pool must already be resolved at this point. An application with
                    // applicationPool="" therefore takes the site's pool, e.g. ShopPool.
                    if (app->PoolName.empty()) app->PoolName = site->PoolName;
                    app->EnabledProtocols = Attr(part, "enabledProtocols");
                    for (const auto& v : part.children) {
                        if (v.name != "virtualDirectory") continue;
                        auto virt = std::make_shared<types::WebVirtualData>();
                        virt->WebPath = Attr(v, "path");
                        // false selects the IIS 7 spellings, so "3" becomes "ClearText" rather
                        // than the IIS 6 "Cleartext".
                        virt->LogonMethod = IisLogonMethod(Attr(v, "logonMethod"), false);
                        virt->PhysicalPath = Attr(v, "physicalPath");
                        virt->UserName = Attr(v, "userName");
                        // Called once per virtual directory after PhysicalPath is set. The tests
                        // show web.config is read only when config capture is on and the path
                        // expands fully.
                        getWebConfig(d, *virt);
                        app->Virts.push_back(virt);
                    }
                    site->Apps.push_back(app);
                }
            }
            record->Sites.push_back(site);
        }
    }
    d.Score(types::DiscoveryScoreOK);
    return record;
}

}  // namespace quillet::windows
