// Third-level task data: the database and configuration-file targets a task
// may name, the database logins, and what discovery reports back about them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillet::json {
class Writer;
}

namespace quillet::settings {

// Key material as raw bytes; written to JSON as Base64 text (null when empty).
using Bytes = std::vector<uint8_t>;

// Where one database server is reached.
struct ConnectionStringData {
    std::string Address;   // "address", omitted when empty
    int Port = 0;          // "port", omitted when 0
    std::string Database;  // "database", omitted when empty
    std::string Instance;  // "instance", omitted when empty; "DEFAULT" = default instance
    std::string Domain;    // "domain", omitted when empty
    bool Cluster = false;  // "cluster", omitted when false
    bool Last = false;     // "Last", always written
    int Timeout = 0;       // seconds; never read from or written to JSON

    void WriteJson(json::Writer& w) const;
};

// One database login of a task; every key is always written.
struct VServerCredential {
    int64_t UserID = 0;    // "un_id"
    std::string Username;  // "un"
    std::string Password;  // "pwd"
    Bytes SSHKey;          // "ssh_key"

    void WriteJson(json::Writer& w) const;
};

// One database spec of the level data.
struct LevelDataDiscoveryDB {
    int DBType = 0;                                                 // "type"
    int64_t AppCompID = 0;                                          // "appcomp_id"
    int64_t InstanceID = 0;                                         // "instance_id"
    int64_t DeviceID = 0;                                           // "device_id"
    bool StopOnSuccess = false;                                     // "stop_on_success"
    std::vector<std::vector<ConnectionStringData>> ConnStringData;  // "conn_string_data"

    void WriteJson(json::Writer& w) const;
};

// One configuration-file spec of the level data; every key is always written.
struct LevelDataDiscoveryAppCompCfg {
    int64_t AppCompId = 0;   // "appcomp_id"
    std::string Directory;   // "directory"
    std::string File;        // "file"
    bool Recursion = false;  // "recursion"

    void WriteJson(json::Writer& w) const;
};

struct LevelDataDiscovery {
    std::vector<LevelDataDiscoveryDB> DBs;                  // "db", omitted when empty
    std::vector<LevelDataDiscoveryAppCompCfg> AppCompCfgs;  // "appcomp_cfg", omitted when empty

    void WriteJson(json::Writer& w) const;
};

struct LevelDataState {
    int Level = 0;                   // "level", omitted when 0
    LevelDataDiscovery Discoveries;  // "discover"

    void WriteJson(json::Writer& w) const;
};

struct LevelData {
    LevelDataState State;  // "state"

    void WriteJson(json::Writer& w) const;
};

// One reached database instance of an application component.
struct DBConfigEntry {
    std::string ConnectionStr;              // "conn_str", omitted when empty
    ConnectionStringData DatabaseConnData;  // "conn_data", always written
    int64_t UserID = 0;                     // "db_user_id", omitted when empty
    VServerCredential Credential;           // "db_credential", always written
    std::string InstanceIdentifier;         // "db_instance_identifier", omitted when empty

    void WriteJson(json::Writer& w) const;
};

// What was learned about one application component's databases; every key is
// omitted when empty.
struct ResolvedDBConfig {
    int64_t AppCompId = 0;                     // "app_comp_id"
    std::string SyncID;                        // "sync_id"
    std::string DeviceName;                    // "device_name"
    int Type = 0;                              // "type"
    bool IgnoreLoginNames = false;             // "ignore_login_names"
    bool CollectDBUsers = false;               // "collect_db_users"
    std::vector<DBConfigEntry> ConfigEntries;  // "config_entries"

    void WriteJson(json::Writer& w) const;
};

}  // namespace quillet::settings
