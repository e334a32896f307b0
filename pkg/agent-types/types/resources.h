// Resource records of third-level discovery: database instances, databases,
// database files and tablespaces, with their relations, endpoints and the
// client connections seen on them. Every key is omitted when empty.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pkg/agent-types/types/time.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::types {

struct Relation {
    std::string Name;                      // "name"
    bool Cascade = false;                  // "cascade"
    std::vector<std::string> Identifiers;  // "identifiers"
    std::string RelatedType;               // "related_type"
    void WriteJson(json::Writer& w) const;
};

struct DeviceRelation {
    int64_t DeviceID = 0;        // "device_id"
    std::string Relation;        // "relation"
    bool CascadeDelete = false;  // "cascade_delete"
    void WriteJson(json::Writer& w) const;
};

struct AppCompRelation {
    int64_t AppCompID = 0;       // "appcomp_id"
    std::string Relation;        // "relation"
    bool CascadeDelete = false;  // "cascade_delete"
    void WriteJson(json::Writer& w) const;
};

struct Endpoint {
    std::string IP;                                // "ip"
    int64_t Port = 0;                              // "port"
    std::string Protocol;                          // "protocol"
    std::string FQDN;                              // "fqdn"
    std::map<std::string, std::string> ExtraInfo;  // "extra_info"
    void WriteJson(json::Writer& w) const;
};

struct SessionDetails {
    std::string LoginName;     // "login_name"
    int64_t NumReads = 0;      // "num_reads"
    int64_t NumWrites = 0;     // "num_writes"
    std::string ConnectionID;  // "connection_id"
    void WriteJson(json::Writer& w) const;
};

struct Connection {
    std::string IP;                        // "ip"
    std::string ListenerIP;                // "local_ip"
    std::string ListenerFQDN;              // "local_fqdn"
    int64_t Port = 0;                      // "port"
    std::string Protocol;                  // "protocol"
    bool Listener = false;                 // "listener"
    int64_t Count = 0;                     // "count"
    std::string FQDN;                      // "fqdn"
    std::string ProgramName;               // "service_name"
    std::optional<int64_t> DatabaseID;     // never written
    std::vector<SessionDetails> Sessions;  // "sessions"
    void WriteJson(json::Writer& w) const;
};

// What a PostgreSQL inventory reads of a database and its record shows as
// it is: the inventory's row and the database's record share these.
struct PostgresDatabaseFacts {
    std::string Owner;
    std::string LC_CType;
    bool IsTemplate = false;
    bool AllowConnections = false;
    int64_t ConnectionLimit = 0;
    int64_t LastSystemOID = 0;
    std::string FrozenIDS;
    std::string MultixactIDS;
    std::string Privileges;
};

struct ResourceInside : PostgresDatabaseFacts {
    std::string Identifier;
    std::string RootResourceIdentifier;
    std::string Name;
    std::vector<std::string> Category;
    std::string VendorDefineType;
    std::string NetworkAddress;
    std::string Version;
    int64_t AppCompID = 0;
    int64_t InstanceID = 0;
    std::string DatabaseType;
    std::optional<bool> DefaultInstance;
    std::optional<int64_t> DatabaseID;
    std::vector<types::Relation> Relations;
    std::optional<Time> CreationDate;
    std::string Collate;
    std::string CompatibilityLevel;
    std::string RecoveryModel;
    std::string Type;
    std::optional<int64_t> Size;
    std::string Path;
    int64_t CPUCount = 0;
    int64_t HyperthreadRatio = 0;
    int64_t PhysicalMemoryKb = 0;
    int64_t VirtualMemoryKb = 0;
    std::optional<Time> SQLServerStartTime;
    int64_t AvailablePhysicalMemoryKb = 0;
    std::string SystemMemoryStateDesc;
    std::string Tablespace;
    std::string Username;
    std::string Location;
    std::string OracleDatbaseName;
    void WriteJson(json::Writer& w) const;
};

struct ResourceOutside {
    std::shared_ptr<ResourceInside> Resource;       // "resource"
    std::vector<types::Connection> Connections;     // "connections"
    std::vector<Endpoint> Endpoints;                // "endpoints"
    std::vector<DeviceRelation> DeviceRelations;    // "device_relations"
    std::vector<AppCompRelation> AppCompRelations;  // "appcomp_relations"
    void WriteJson(json::Writer& w) const;
};

}  // namespace quillet::types
