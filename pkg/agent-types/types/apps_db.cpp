// Encoders and look-ups of the database application records.
#include "pkg/agent-types/types/apps.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/agent-types/utils/user.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"

namespace quillet::types {

using json::FieldOmitEmpty;

namespace {

// Scans the list in order, skipping null entries, and returns the first element whose Name matches
// ignoring letter case; with entries "MSSQL$ONE" and "mssql$one", a search for "Mssql$One" returns
// the first. An empty list or no match gives nullptr.
template <class T>
std::shared_ptr<T> FindByName(const std::vector<std::shared_ptr<T>>& list,
                              const std::string& name) {
    for (const auto& e : list) {
        if (e && utils::EqualFold(e->Name, name)) return e;
    }
    return nullptr;
}

}  // namespace

void AppCompCfgData::WriteJson(json::Writer& w) const {
    w.BeginObject();
    // Files go before the id here, and the id uses Field rather than FieldOmitEmpty, so an empty
    // record still encodes as {"appcomp_id":0}.
    WriteConfigFiles(w);
    json::Field(w, "appcomp_id", AppCompId);
    w.EndObject();
}

void DbServiceData::WriteJson(json::Writer& w) const {
    // Split before the object opens. "CORP\svc" gives user svc and domain CORP; ".\admin" with
    // Device "host" gives admin and host; an empty UserName gives two empty parts, so neither key
    // is written.
    auto [user, domain] = utils::ParseUserName(UserName, Device);
    w.BeginObject();
    FieldOmitEmpty(w, "name", Name);
    FieldOmitEmpty(w, "description", Description);
    FieldOmitEmpty(w, "display_name", DisplayName);
    FieldOmitEmpty(w, "host_name", HostName);
    FieldOmitEmpty(w, "version", Version);
    FieldOmitEmpty(w, "service_pack", ServicePack);
    FieldOmitEmpty(w, "clustered", Clustered);
    FieldOmitEmpty(w, "data_path", DataPath);
    FieldOmitEmpty(w, "instance", Instance);
    FieldOmitEmpty(w, "user", user);
    FieldOmitEmpty(w, "domain", domain);
    FieldOmitEmpty(w, "config_files", ConfigFiles);
    FieldOmitEmpty(w, "databases", Databases);
    // The file maps come after the service's own lists and before "ignored", which stays last.
    FieldOmitEmpty(w, "xml_config_files", XMLConfigFiles);
    FieldOmitEmpty(w, "text_config_files", TextConfigFiles);
    FieldOmitEmpty(w, "ignored", Ignored);
    w.EndObject();
}

std::string DbProductsData::FullName() const {
    // ProductName is trimmed only to test for blank; the result keeps it as stored, so "Enterprise
    // " yields "SQL Server - Enterprise ", and an empty Name with "Express" still yields " -
    // Express".
    if (utils::TrimSpace(ProductName).empty()) return Name;
    return gofmt::Sprintf("%s - %s", Name, ProductName);
}

void DbProductsData::WriteJson(json::Writer& w) const {
    w.BeginObject();
    // The name key carries FullName, not Name, so the product name is folded into it.
    FieldOmitEmpty(w, "name", FullName());
    FieldOmitEmpty(w, "version", Version);
    FieldOmitEmpty(w, "file_version", FileVersion);
    FieldOmitEmpty(w, "status", Status);
    FieldOmitEmpty(w, "install_path", InstallPath);
    w.EndObject();
}

void DbProtocolData::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "name", Name);
    FieldOmitEmpty(w, "display_name", DisplayName);
    FieldOmitEmpty(w, "version", Version);
    FieldOmitEmpty(w, "order", Order);
    FieldOmitEmpty(w, "default", Default);
    FieldOmitEmpty(w, "address", Address);
    FieldOmitEmpty(w, "host", Host);
    FieldOmitEmpty(w, "instance", Instance);
    w.EndObject();
}

void DbInstanceData::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "name", Name);
    FieldOmitEmpty(w, "type", Type);
    FieldOmitEmpty(w, "domain", Domain);
    FieldOmitEmpty(w, "database", Database);
    w.EndObject();
}

void DbClusterNode::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "name", Name);
    FieldOmitEmpty(w, "host", Host);
    FieldOmitEmpty(w, "id", Id);
    FieldOmitEmpty(w, "status", Status);
    w.EndObject();
}

void DbClusterEndpoint::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "name", Name);
    FieldOmitEmpty(w, "group_name", GroupName);
    FieldOmitEmpty(w, "ip", Ip);
    FieldOmitEmpty(w, "port", Port);
    w.EndObject();
}

void DbClusterData::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "name", ClusterName);
    FieldOmitEmpty(w, "type", Type);
    // Written as a nested object, left out when LocalNode is null.
    FieldOmitEmpty(w, "local_node", LocalNode);
    FieldOmitEmpty(w, "listener_name", ListenerName);
    FieldOmitEmpty(w, "nodes", Nodes);
    FieldOmitEmpty(w, "endpoints", Endpoints);
    w.EndObject();
}

void DbConnectionData::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "address", Address);
    FieldOmitEmpty(w, "port", Port);
    FieldOmitEmpty(w, "database", Database);
    FieldOmitEmpty(w, "instance", Instance);
    FieldOmitEmpty(w, "domain", Domain);
    FieldOmitEmpty(w, "cluster", Cluster);
    w.EndObject();
}

// The three look-ups share FindByName and hand back the stored pointer, so a change made through
// the result changes the record itself.
std::shared_ptr<DbServiceData> DataBaseData::FindService(const std::string& name) const {
    return FindByName(Services, name);
}

std::shared_ptr<DbProtocolData> DataBaseData::FindProtocol(const std::string& name) const {
    return FindByName(Protocols, name);
}

std::shared_ptr<DbProductsData> DataBaseData::FindProduct(const std::string& name) const {
    return FindByName(Products, name);
}

void DataBaseData::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "name", Name);
    FieldOmitEmpty(w, "type", Type);
    FieldOmitEmpty(w, "services", Services);
    FieldOmitEmpty(w, "protocols", Protocols);
    FieldOmitEmpty(w, "products", Products);
    FieldOmitEmpty(w, "instances", Instances);
    FieldOmitEmpty(w, "cluster", Cluster);
    // Each instance's group becomes an inner array, for example [[{...}]] for one group with one
    // endpoint; ProcessAllConnStrings is never written.
    FieldOmitEmpty(w, "connection_data", ConnectionData);
    // Written after the database lists, with the file maps last of all.
    FieldOmitEmpty(w, "all_services", AllServices);
    FieldOmitEmpty(w, "xml_config_files", XMLConfigFiles);
    FieldOmitEmpty(w, "text_config_files", TextConfigFiles);
    w.EndObject();
}

}  // namespace quillet::types
