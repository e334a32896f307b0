/*
 * Serializes the task's database and configuration-file targets, and the database details learned
 * about them, as JSON. Each struct writes its own keys in a fixed order. The nesting follows the
 * structs: LevelData holds State, which holds Discoveries with its database and file lists.
 * DBConfigEntry embeds a ConnectionStringData and a VServerCredential.
 */
#include "pkg/agent-types/settings/leveldata.h"

#include "pkg/agent-types/settings/json_util.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::settings {

void ConnectionStringData::WriteJson(json::Writer& w) const {
    w.BeginObject();
    json::FieldOmitEmpty(w, "address", Address);
    json::FieldOmitEmpty(w, "port", Port);
    json::FieldOmitEmpty(w, "database", Database);
    json::FieldOmitEmpty(w, "instance", Instance);
    json::FieldOmitEmpty(w, "domain", Domain);
    json::FieldOmitEmpty(w, "cluster", Cluster);
    // Last is always written, so false appears explicitly. Timeout has no key, so it never appears
    // in this output.
    json::Field(w, "Last", Last);
    w.EndObject();
}

void VServerCredential::WriteJson(json::Writer& w) const {
    w.BeginObject();
    json::Field(w, "un_id", UserID);
    json::Field(w, "un", Username);
    // The password is written as plain text. MaskedDump masks it only when the same value is among
    // the fields that QuotedSecrets collects.
    json::Field(w, "pwd", Password);
    // Key() followed by WriteBytes is used instead of a Field helper, so an empty key becomes null
    // and a non-empty one becomes Base64 text.
    w.Key("ssh_key");
    WriteBytes(w, SSHKey);
    w.EndObject();
}

void LevelDataDiscoveryDB::WriteJson(json::Writer& w) const {
    w.BeginObject();
    json::FieldOmitEmpty(w, "type", DBType);
    json::FieldOmitEmpty(w, "appcomp_id", AppCompID);
    json::FieldOmitEmpty(w, "instance_id", InstanceID);
    json::FieldOmitEmpty(w, "device_id", DeviceID);
    json::FieldOmitEmpty(w, "stop_on_success", StopOnSuccess);
    // conn_string_data is a list of lists of ConnectionStringData, written as nested JSON arrays.
    json::FieldOmitEmpty(w, "conn_string_data", ConnStringData);
    w.EndObject();
}

void LevelDataDiscoveryAppCompCfg::WriteJson(json::Writer& w) const {
    w.BeginObject();
    json::Field(w, "appcomp_id", AppCompId);
    json::Field(w, "directory", Directory);
    json::Field(w, "file", File);
    json::Field(w, "recursion", Recursion);
    w.EndObject();
}

void LevelDataDiscovery::WriteJson(json::Writer& w) const {
    w.BeginObject();
    // With both lists empty this writes {}, which LevelDataState still emits under "discover".
    json::FieldOmitEmpty(w, "db", DBs);
    json::FieldOmitEmpty(w, "appcomp_cfg", AppCompCfgs);
    w.EndObject();
}

void LevelDataState::WriteJson(json::Writer& w) const {
    w.BeginObject();
    json::FieldOmitEmpty(w, "level", Level);
    // A record is never empty, so "discover" is always written.
    json::Field(w, "discover", Discoveries);
    w.EndObject();
}

void LevelData::WriteJson(json::Writer& w) const {
    w.BeginObject();
    // State is always written, so the output has a state object even when nothing is to be
    // discovered.
    json::Field(w, "state", State);
    w.EndObject();
}

void DBConfigEntry::WriteJson(json::Writer& w) const {
    w.BeginObject();
    json::FieldOmitEmpty(w, "conn_str", ConnectionStr);
    // conn_data is always present. For an empty ConnectionStringData only "Last" remains, giving
    // {"Last":false}.
    json::Field(w, "conn_data", DatabaseConnData);
    json::FieldOmitEmpty(w, "db_user_id", UserID);
    // The credential is always present. An empty one writes
    // {"un_id":0,"un":"","pwd":"","ssh_key":null}.
    json::Field(w, "db_credential", Credential);
    json::FieldOmitEmpty(w, "db_instance_identifier", InstanceIdentifier);
    w.EndObject();
}

void ResolvedDBConfig::WriteJson(json::Writer& w) const {
    w.BeginObject();
    json::FieldOmitEmpty(w, "app_comp_id", AppCompId);
    json::FieldOmitEmpty(w, "sync_id", SyncID);
    json::FieldOmitEmpty(w, "device_name", DeviceName);
    json::FieldOmitEmpty(w, "type", Type);
    json::FieldOmitEmpty(w, "ignore_login_names", IgnoreLoginNames);
    json::FieldOmitEmpty(w, "collect_db_users", CollectDBUsers);
    // An empty entry list is dropped, so a component with no reached instances writes no
    // config_entries key.
    json::FieldOmitEmpty(w, "config_entries", ConfigEntries);
    w.EndObject();
}

}  // namespace quillet::settings
