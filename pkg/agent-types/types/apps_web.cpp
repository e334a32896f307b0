// Encoders of the web-server and generic application records.
#include "pkg/agent-types/types/apps.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::types {

using json::FieldOmitEmpty;

// Plain replace by exact name; unlike AddAppend it neither trims nor skips blanks, so " raw " is
// stored as given.
void GenericApplicationData::AddProperty(const std::string& name, const json::Value& value) {
    Properties[name] = value;
}

bool GenericApplicationData::HasProperty(const std::string& name) const {
    // Exact, case-sensitive match: after storing "VERSION", HasProperty("version") is false.
    return Properties.count(name) != 0;
}

void GenericApplicationData::AddAppend(const std::string& name, const std::string& value) {
    const std::string key = utils::TrimSpace(name);
    const std::string text = utils::TrimSpace(value);
    // Both name and text are trimmed first, so " VERSION " and "VERSION" address one key; a blank
    // name or text changes nothing.
    if (key.empty() || text.empty()) return;
    auto it = Properties.find(key);
    if (it == Properties.end()) {
        Properties[key] = json::Value(text);
        return;
    }
    // Every value this record stores is a text; another kind counts as "".
    const std::string* held = it->second.AsString();
    const std::string stored = held ? *held : std::string();
    // A plain substring test: with "9.0 9.0.1" stored, adding "9.0" or even "9" leaves it
    // unchanged, while "9.1" becomes "9.0 9.0.1 9.1".
    if (stored.find(text) != std::string::npos) return;
    it->second = json::Value(stored + " " + text);
}

void GenericApplicationData::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "name", Name);
    FieldOmitEmpty(w, "services", Services);
    // Properties come out in the map's key order, not insertion order.
    FieldOmitEmpty(w, "properties", Properties);
    FieldOmitEmpty(w, "xml_config_files", XMLConfigFiles);
    FieldOmitEmpty(w, "text_config_files", TextConfigFiles);
    w.EndObject();
}

void WebBindingData::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "binding", Binding);
    FieldOmitEmpty(w, "certificate", Certificate);
    FieldOmitEmpty(w, "certificate_key", CertificateKey);
    FieldOmitEmpty(w, "host", Host);
    FieldOmitEmpty(w, "protocol", Protocol);
    w.EndObject();
}

void WebDbConnection::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "name", Name);
    FieldOmitEmpty(w, "connection", Connection);
    FieldOmitEmpty(w, "provider", Provider);
    w.EndObject();
}

void WebVirtualData::WriteJson(json::Writer& w) const {
    w.BeginObject();
    // Virtual directories write their config files first, before their own members; the other web
    // records write files last or have none.
    WriteConfigFiles(w);
    FieldOmitEmpty(w, "path", WebPath);
    FieldOmitEmpty(w, "logon_method", LogonMethod);
    FieldOmitEmpty(w, "physical_path", PhysicalPath);
    FieldOmitEmpty(w, "user_name", UserName);
    w.EndObject();
}

void WebAppData::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "path", WebPath);
    FieldOmitEmpty(w, "protocols", EnabledProtocols);
    FieldOmitEmpty(w, "pool_name", PoolName);
    FieldOmitEmpty(w, "virtual_dir", Virts);
    FieldOmitEmpty(w, "db_conn", DBs);
    w.EndObject();
}

void WebSiteData::WriteJson(json::Writer& w) const {
    w.BeginObject();
    // The site name goes out under "web_site", not "name".
    FieldOmitEmpty(w, "web_site", Name);
    FieldOmitEmpty(w, "description", Description);
    FieldOmitEmpty(w, "server_admin", ServerAdmin);
    FieldOmitEmpty(w, "pool_name", PoolName);
    FieldOmitEmpty(w, "domain", Domain);
    FieldOmitEmpty(w, "bindings", Bindings);
    FieldOmitEmpty(w, "apps", Apps);
    w.EndObject();
}

void WebServerData::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "name", Name);
    FieldOmitEmpty(w, "services", Services);
    FieldOmitEmpty(w, "sites", Sites);
    // Server-level bindings are written apart from each site's, so a binding shared by both
    // appears twice.
    FieldOmitEmpty(w, "bindings", Bindings);
    FieldOmitEmpty(w, "xml_config_files", XMLConfigFiles);
    FieldOmitEmpty(w, "text_config_files", TextConfigFiles);
    w.EndObject();
}

}  // namespace quillet::types
