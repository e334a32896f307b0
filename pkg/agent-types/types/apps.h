// Records of discovered applications: database servers, generic
// applications, web servers and application-component configurations.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pkg/agent-types/types/base_data.h"
#include "pkg/agent-types/types/services.h"
#include "pkg/nvx-shared/json/value.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::types {

// Kind of database: 1 SQL Server, 2 Oracle, 0 the others.
using DbType = int64_t;

// Holds only BaseData's config files plus an id; its encoder writes the files first and the id
// after them, and writes the id even when it is 0.
struct AppCompCfgData : BaseData {
    int64_t AppCompId = 0;

    void WriteJson(json::Writer& w) const;
};

// Record of one database service. Its encoder does not write UserName or Device as they are: it
// splits UserName into separate "user" and "domain" keys, and Device supplies the domain when the
// account names none or names ".".
struct DbServiceData : BaseData {
    std::string Name;
    std::string Description;
    std::string DisplayName;
    std::string HostName;
    std::string Version;
    std::string ServicePack;
    std::string Clustered;
    std::string DataPath;
    std::string Instance;
    std::string UserName;
    // Names of config files, written as a plain list under "config_files", apart from the
    // name-to-content maps kept by BaseData.
    std::vector<std::string> ConfigFiles;
    std::string Device;  // the device name, used for a "." domain
    std::vector<std::string> Databases;
    // Written only when true, as the last key after the file maps.
    bool Ignored = false;

    void WriteJson(json::Writer& w) const;
};

// Not a BaseData, so it carries no config files. Its encoder writes name, version, file version,
// status and install path only; VersionYear and Edition are never written, and ProductName reaches
// the output only inside FullName.
struct DbProductsData {
    std::string Name;
    std::string Version;
    std::string VersionYear;
    std::string FileVersion;
    std::string ProductName;
    std::string Status;
    std::string InstallPath;
    std::string Edition;

    // Name, or "Name - ProductName" when the product name is not blank.
    std::string FullName() const;
    void WriteJson(json::Writer& w) const;
};

struct DbProtocolData {
    std::string Name;
    std::string DisplayName;
    std::string Version;
    std::string Order;
    std::string Default;
    std::string Address;
    std::string Host;
    std::string Instance;

    void WriteJson(json::Writer& w) const;
};

// Type follows DbType; an instance of type 0 gets no "type" key, as the encoder omits zero.
struct DbInstanceData {
    std::string Name;
    DbType Type = 0;
    std::string Domain;
    std::string Database;

    void WriteJson(json::Writer& w) const;
};

struct DbClusterNode {
    std::string Name;
    std::string Host;
    std::string Id;
    std::string Status;

    void WriteJson(json::Writer& w) const;
};

struct DbClusterEndpoint {
    std::string Name;
    std::string GroupName;
    std::string Ip;
    int64_t Port = 0;

    void WriteJson(json::Writer& w) const;
};

// ClusterName is written under "name". LocalNode is a nested object of its own, apart from Nodes,
// and is left out when null; each list is left out when empty.
struct DbClusterData {
    std::string ClusterName;
    std::string Type;
    std::shared_ptr<DbClusterNode> LocalNode;
    std::string ListenerName;
    std::vector<std::shared_ptr<DbClusterNode>> Nodes;
    std::vector<std::shared_ptr<DbClusterEndpoint>> Endpoints;

    void WriteJson(json::Writer& w) const;
};

// Port 0 and Cluster false are left out of the output like empty texts.
struct DbConnectionData {
    std::string Address;
    int64_t Port = 0;
    std::string Database;
    std::string Instance;
    std::string Domain;
    bool Cluster = false;

    void WriteJson(json::Writer& w) const;
};

struct DataBaseData : BaseData {
    std::string Name;
    DbType Type = 0;
    bool ProcessAllConnStrings = false;  // not written
    // AllServices holds plain service records, Services the database services that FindService
    // searches; AllServices is written after connection data, not where it is declared.
    std::vector<std::shared_ptr<ServiceData>> AllServices;
    std::vector<std::shared_ptr<DbServiceData>> Services;
    std::vector<std::shared_ptr<DbProtocolData>> Protocols;
    std::vector<std::shared_ptr<DbProductsData>> Products;
    std::vector<std::shared_ptr<DbInstanceData>> Instances;
    std::shared_ptr<DbClusterData> Cluster;
    // One group of endpoints per instance.
    std::vector<std::vector<std::shared_ptr<DbConnectionData>>> ConnectionData;

    // The first entry whose Name equals `name` ignoring letter case; none
    // when there is no such entry.
    std::shared_ptr<DbServiceData> FindService(const std::string& name) const;
    // Same rule as FindService, over Protocols and then Products; null entries are skipped.
    std::shared_ptr<DbProtocolData> FindProtocol(const std::string& name) const;
    std::shared_ptr<DbProductsData> FindProduct(const std::string& name) const;
    void WriteJson(json::Writer& w) const;
};

struct GenericApplicationData : BaseData {
    std::string Name;
    std::vector<std::shared_ptr<ServiceData>> Services;
    // A sorted map, so properties are written in byte order of their keys, for example "VERSION"
    // before "info".
    std::map<std::string, json::Value> Properties;

    // Stores the value under the exact name, replacing any earlier one; neither part is trimmed.
    void AddProperty(const std::string& name, const json::Value& value);
    bool HasProperty(const std::string& name) const;
    // Adds a text to a property: trimmed, ignored when blank, joined to the
    // stored text by a blank unless that text already contains it.
    void AddAppend(const std::string& name, const std::string& value);
    void WriteJson(json::Writer& w) const;
};

struct WebBindingData {
    std::string Binding;
    std::string Certificate;
    std::string CertificateKey;
    std::string Host;
    std::string Protocol;

    void WriteJson(json::Writer& w) const;
};

struct WebDbConnection {
    std::string Name;
    std::string Connection;
    std::string Provider;

    void WriteJson(json::Writer& w) const;
};

struct WebVirtualData : BaseData {
    std::string WebPath;
    std::string LogonMethod;
    std::string PhysicalPath;
    std::string UserName;

    void WriteJson(json::Writer& w) const;
};

struct WebAppData {
    std::string WebPath;
    std::string EnabledProtocols;
    std::string PoolName;
    // Virtual directories are BaseData records, so each may carry its own config files; the
    // application itself has none.
    std::vector<std::shared_ptr<WebVirtualData>> Virts;
    std::vector<std::shared_ptr<WebDbConnection>> DBs;

    void WriteJson(json::Writer& w) const;
};

struct WebSiteData {
    std::string Name;
    std::string Description;
    std::string ServerAdmin;
    std::string PoolName;
    std::string Domain;
    // Site-level bindings; the same binding object may also sit in the server's Bindings and is
    // then written in both places.
    std::vector<std::shared_ptr<WebBindingData>> Bindings;
    std::vector<std::shared_ptr<WebAppData>> Apps;

    void WriteJson(json::Writer& w) const;
};

// Top of the web tree: server, then sites, apps and virtual directories, with the server's config
// files written last.
struct WebServerData : BaseData {
    std::string Name;
    std::vector<std::shared_ptr<ServiceData>> Services;
    std::vector<std::shared_ptr<WebSiteData>> Sites;
    std::vector<std::shared_ptr<WebBindingData>> Bindings;

    void WriteJson(json::Writer& w) const;
};

}  // namespace quillet::types
