/*
 * Writes the resource records of discovery as JSON objects, each member of a struct going out
 * under its own key in the order of the calls. FieldOmitEmpty drops empty members, while OptField
 * writes an optional whenever it holds a value, even false or zero. ResourceOutside nests a
 * ResourceInside with its connections, endpoints and relations, and each nested record writes
 * itself through its own WriteJson.
 */
#include "pkg/agent-types/types/resources.h"

namespace quillet::types {

using json::FieldOmitEmpty;

void Relation::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "name", Name);
    FieldOmitEmpty(w, "cascade", Cascade);
    FieldOmitEmpty(w, "identifiers", Identifiers);
    FieldOmitEmpty(w, "related_type", RelatedType);
    w.EndObject();
}

// The relation text is written under "relation" beside the numeric device id.
void DeviceRelation::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "device_id", DeviceID);
    FieldOmitEmpty(w, "relation", Relation);
    FieldOmitEmpty(w, "cascade_delete", CascadeDelete);
    w.EndObject();
}

void AppCompRelation::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "appcomp_id", AppCompID);
    FieldOmitEmpty(w, "relation", Relation);
    FieldOmitEmpty(w, "cascade_delete", CascadeDelete);
    w.EndObject();
}

void Endpoint::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "ip", IP);
    FieldOmitEmpty(w, "port", Port);
    FieldOmitEmpty(w, "protocol", Protocol);
    FieldOmitEmpty(w, "fqdn", FQDN);
    FieldOmitEmpty(w, "extra_info", ExtraInfo);
    w.EndObject();
}

void SessionDetails::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "login_name", LoginName);
    FieldOmitEmpty(w, "num_reads", NumReads);
    FieldOmitEmpty(w, "num_writes", NumWrites);
    FieldOmitEmpty(w, "connection_id", ConnectionID);
    w.EndObject();
}

// ListenerIP goes out as "local_ip", ListenerFQDN as "local_fqdn" and ProgramName as
// "service_name"; DatabaseID is never written.
void Connection::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "ip", IP);
    FieldOmitEmpty(w, "local_ip", ListenerIP);
    FieldOmitEmpty(w, "local_fqdn", ListenerFQDN);
    FieldOmitEmpty(w, "port", Port);
    FieldOmitEmpty(w, "protocol", Protocol);
    FieldOmitEmpty(w, "listener", Listener);
    FieldOmitEmpty(w, "count", Count);
    FieldOmitEmpty(w, "fqdn", FQDN);
    FieldOmitEmpty(w, "service_name", ProgramName);
    FieldOmitEmpty(w, "sessions", Sessions);
    w.EndObject();
}

namespace {
// Writes the key only when the optional holds a value, so a set false or zero is still written,
// which FieldOmitEmpty would drop.
template <class T>
void OptField(json::Writer& w, std::string_view key, const std::optional<T>& v) {
    if (v) json::Field(w, key, *v);
}
}  // namespace

void ResourceInside::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "identifier", Identifier);
    FieldOmitEmpty(w, "root_resource_identifier", RootResourceIdentifier);
    FieldOmitEmpty(w, "name", Name);
    FieldOmitEmpty(w, "category", Category);
    FieldOmitEmpty(w, "vendor_define_type", VendorDefineType);
    FieldOmitEmpty(w, "network_address", NetworkAddress);
    FieldOmitEmpty(w, "version", Version);
    FieldOmitEmpty(w, "appcomp_id", AppCompID);
    FieldOmitEmpty(w, "instance_id", InstanceID);
    FieldOmitEmpty(w, "database_type", DatabaseType);
    // DefaultInstance, DatabaseID, CreationDate, Size and SQLServerStartTime use OptField, so an
    // explicit false or 0 is kept.
    OptField(w, "default_instance", DefaultInstance);
    OptField(w, "database_id", DatabaseID);
    FieldOmitEmpty(w, "relations", Relations);
    OptField(w, "creation_date", CreationDate);
    FieldOmitEmpty(w, "collate", Collate);
    FieldOmitEmpty(w, "compatibility_level", CompatibilityLevel);
    FieldOmitEmpty(w, "recovery_model_desc", RecoveryModel);
    FieldOmitEmpty(w, "type", Type);
    OptField(w, "size", Size);
    FieldOmitEmpty(w, "path", Path);
    FieldOmitEmpty(w, "server_cpu_count", CPUCount);
    FieldOmitEmpty(w, "server_hyperthread_ratio", HyperthreadRatio);
    FieldOmitEmpty(w, "server_physical_memory_kb", PhysicalMemoryKb);
    FieldOmitEmpty(w, "server_virtual_memory_kb", VirtualMemoryKb);
    OptField(w, "sqlserver_start_time", SQLServerStartTime);
    FieldOmitEmpty(w, "server_available_physical_memory_kb", AvailablePhysicalMemoryKb);
    FieldOmitEmpty(w, "server_system_memory_state_desc", SystemMemoryStateDesc);
    // From here Owner through Privileges come from the PostgresDatabaseFacts base, with Tablespace
    // written in between; key order follows these calls, not the field layout.
    FieldOmitEmpty(w, "owner", Owner);
    FieldOmitEmpty(w, "lc_ctype", LC_CType);
    FieldOmitEmpty(w, "is_template", IsTemplate);
    FieldOmitEmpty(w, "allow_connections", AllowConnections);
    FieldOmitEmpty(w, "connection_limit", ConnectionLimit);
    FieldOmitEmpty(w, "last_system_oid", LastSystemOID);
    FieldOmitEmpty(w, "frozen_ids", FrozenIDS);
    FieldOmitEmpty(w, "multixact_ids", MultixactIDS);
    FieldOmitEmpty(w, "tablespace", Tablespace);
    FieldOmitEmpty(w, "privileges", Privileges);
    FieldOmitEmpty(w, "username", Username);
    FieldOmitEmpty(w, "location", Location);
    // The field OracleDatbaseName is written under the key "oracle_database_name".
    FieldOmitEmpty(w, "oracle_database_name", OracleDatbaseName);
    w.EndObject();
}

void ResourceOutside::WriteJson(json::Writer& w) const {
    w.BeginObject();
    // The nested resource record is written first, ahead of connections, endpoints and the two
    // relation lists.
    FieldOmitEmpty(w, "resource", Resource);
    FieldOmitEmpty(w, "connections", Connections);
    FieldOmitEmpty(w, "endpoints", Endpoints);
    FieldOmitEmpty(w, "device_relations", DeviceRelations);
    FieldOmitEmpty(w, "appcomp_relations", AppCompRelations);
    w.EndObject();
}

}  // namespace quillet::types
