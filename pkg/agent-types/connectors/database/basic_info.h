// What one database inventory gathers about an instance; carried from the
// inventory readers to the resource records and then dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pkg/agent-types/types/resources.h"
#include "pkg/agent-types/types/time.h"

namespace quillet::database {

// A database; a PostgreSQL one with the facts its record shows as they are.
struct DBInfo : types::PostgresDatabaseFacts {
    std::optional<int64_t> ID;
    std::string Name;
    std::string Collate;
    types::Time CreationDate;
    std::string CompatibilityLevel;
    std::string RecoveryModel;
    // The name of the database's tablespace, which its record relates to.
    std::string Tablespace;
    std::string OracleDatbaseName;
};

struct DBConnection {
    std::string ConnectionID;
    int64_t SessionID = 0;
    types::Time ConnectTime;
    std::string ClientAddress;
    int64_t ClientPort = 0;
    std::string LocalAddress;
    int64_t LocalPort = 0;
    std::string HostName;
    std::string Transport;
    std::string ProgramName;
    std::string LoginName;
    std::optional<int64_t> DatabaseID;
    std::string DatabaseName;
    int64_t NumReads = 0;
    int64_t NumWrites = 0;
};

struct DBSize {
    std::string Name;
    std::string DatabaseName;
    std::optional<int64_t> DatabaseID;
    std::string Type;
    std::optional<int64_t> Size;  // bytes
    std::string Path;
    types::Time CreateDate;
};

struct DBTablespace {
    int64_t Oid = 0;
    std::string Name;
    std::string Username;
    std::string Location;
    std::optional<int64_t> Size;
};

struct DBTablespaceContainer {
    std::string Name;
    std::string Type;
};

struct CommonInfo {
    std::vector<DBInfo> Databases;
    std::vector<DBConnection> Connections;
    std::vector<DBSize> DBSizes;
    std::vector<DBTablespace> Tablespaces;
    std::vector<DBTablespaceContainer> TablespaceContainers;
};

struct Table {
    std::string Name;
    std::string TypeDesc;
    types::Time CreateDate;
    types::Time ModifyDate;
};

struct SysInfo {
    int64_t CPUCount = 0;
    int64_t HyperthreadRatio = 0;
    int64_t PhysicalMemoryKb = 0;
    int64_t VirtualMemoryKb = 0;
    types::Time SQLServerStartTime;
};

struct SysMemory {
    int64_t TotalPhysicalMemoryKb = 0;
    int64_t AvailablePhysicalMemoryKb = 0;
    std::string SystemMemoryStateDesc;
};

struct ExtraInfo {
    std::vector<Table> Tables;
    database::SysInfo SysInfo;
    database::SysMemory SysMemory;
};

struct BasicInfo {
    std::string IPAddress;
    int64_t AppCompID = 0;
    int64_t InstanceID = 0;
    int DBType = 0;
    std::string Instance;
    database::CommonInfo CommonInfo;
    std::shared_ptr<database::ExtraInfo> ExtraInfo;  // SQL Server only
    std::string Hostname;
    std::string Version;
};

}  // namespace quillet::database
