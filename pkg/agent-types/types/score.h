// Discovery scores: the outcome of reading one data source, and the score
// keys under which the outcomes are recorded on the discovery target.
#pragma once

#include <string>

namespace quillet::types {

// "ok" (read), "partial" (read in part, or some of its items failed), "failed"
// (not read) or "nop" (the source does not apply; records nothing).
using DiscoveryScoreStatus = std::string;

// Status texts are plain character arrays that convert to DiscoveryScoreStatus. Being inline
// constexpr, each one has a single definition across translation units.
inline constexpr char DiscoveryScoreOK[] = "ok";
inline constexpr char DiscoveryScorePartial[] = "partial";
inline constexpr char DiscoveryScoreFailed[] = "failed";
// Of the four statuses, only "nop" records nothing for its source.
inline constexpr char DiscoveryScoreNop[] = "nop";

// A score key: lower-case words joined by dots.
using DiscoveryQualityField = std::string;

// Every score key of the system.
inline constexpr char ScoreKeyAppDbMongodb[] = "app.db.mongodb";
// Keys with the app prefix score application discovery, grouped as database, generic server or web
// server.
inline constexpr char ScoreKeyAppDbMssql[] = "app.db.mssql";
inline constexpr char ScoreKeyAppDbMysql[] = "app.db.mysql";
inline constexpr char ScoreKeyAppDbOracle[] = "app.db.oracle";
inline constexpr char ScoreKeyAppGenericColdfusion[] = "app.generic.coldfusion";
inline constexpr char ScoreKeyAppGenericJboss[] = "app.generic.jboss";
inline constexpr char ScoreKeyAppGenericTomcat[] = "app.generic.tomcat";
inline constexpr char ScoreKeyAppWebserverApache[] = "app.webserver.apache";
inline constexpr char ScoreKeyAppWebserverIis6[] = "app.webserver.iis6";
// This key text holds a plus sign after the version number, so comparisons must use the text
// exactly as written.
inline constexpr char ScoreKeyAppWebserverIis7Plus[] = "app.webserver.iis7+";
inline constexpr char ScoreKeyContainersHypervList[] = "containers.hyperv.list";
inline constexpr char ScoreKeyDatabaseConnections[] = "database.connections";
// Keys with the database prefix score separate reads against one database instance, so some may
// succeed while others fail.
inline constexpr char ScoreKeyDatabaseCreationDate[] = "database.creation_date";
inline constexpr char ScoreKeyDatabaseDiscovery[] = "database.discovery";
inline constexpr char ScoreKeyDatabaseInformation[] = "database.information";
inline constexpr char ScoreKeyDatabaseInstanceName[] = "database.instance_name";
inline constexpr char ScoreKeyDatabaseInstanceVersion[] = "database.instance_version";
inline constexpr char ScoreKeyDatabaseList[] = "database.list";
inline constexpr char ScoreKeyDatabaseMemory[] = "database.memory";
inline constexpr char ScoreKeyDatabaseSizes[] = "database.sizes";
inline constexpr char ScoreKeyDatabaseTableSpaces[] = "database.table_spaces";
inline constexpr char ScoreKeyDatabaseTables[] = "database.tables";
inline constexpr char ScoreKeyDeviceAppcompCfgList[] = "device.appcomp_cfg.list";
// Keys with the device prefix score single host properties, one key per property.
inline constexpr char ScoreKeyDeviceBiosReleaseDate[] = "device.bios_release_date";
inline constexpr char ScoreKeyDeviceBiosVendor[] = "device.bios_vendor";
inline constexpr char ScoreKeyDeviceBiosVersion[] = "device.bios_version";
inline constexpr char ScoreKeyDeviceCloudInstance[] = "device.cloud_instance";
inline constexpr char ScoreKeyDeviceCluster[] = "device.cluster";
inline constexpr char ScoreKeyDeviceCorethread[] = "device.corethread";
inline constexpr char ScoreKeyDeviceCpucore[] = "device.cpucore";
inline constexpr char ScoreKeyDeviceCpucount[] = "device.cpucount";
inline constexpr char ScoreKeyDeviceCpupower[] = "device.cpupower";
inline constexpr char ScoreKeyDeviceDomain[] = "device.domain";
inline constexpr char ScoreKeyDeviceGpumodel[] = "device.gpumodel";
inline constexpr char ScoreKeyDeviceHardware[] = "device.hardware";
inline constexpr char ScoreKeyDeviceHostsList[] = "device.hosts.list";
inline constexpr char ScoreKeyDeviceInService[] = "device.in_service";
inline constexpr char ScoreKeyDeviceLastBootTime[] = "device.last_boot_time";
inline constexpr char ScoreKeyDeviceLastLoginList[] = "device.last_login.list";
inline constexpr char ScoreKeyDeviceManufacturer[] = "device.manufacturer";
inline constexpr char ScoreKeyDeviceMemory[] = "device.memory";
inline constexpr char ScoreKeyDeviceName[] = "device.name";
inline constexpr char ScoreKeyDeviceOs[] = "device.os";
inline constexpr char ScoreKeyDeviceOsmanufacturer[] = "device.osmanufacturer";
inline constexpr char ScoreKeyDeviceOsrverno[] = "device.osrverno";
inline constexpr char ScoreKeyDeviceOsserial[] = "device.osserial";
inline constexpr char ScoreKeyDeviceOstype[] = "device.ostype";
inline constexpr char ScoreKeyDeviceOsver[] = "device.osver";
inline constexpr char ScoreKeyDeviceSerialNo[] = "device.serial_no";
inline constexpr char ScoreKeyDeviceTpm[] = "device.tpm";
inline constexpr char ScoreKeyDeviceUuid[] = "device.uuid";
// This key is a single word without any dot.
inline constexpr char ScoreKeyMiscellaneous[] = "miscellaneous";
inline constexpr char ScoreKeyMonitoringHdds[] = "monitoring.hdds";
inline constexpr char ScoreKeyMonitoringNics[] = "monitoring.nics";
// Keys ending in ".list" score sources that produce a list of records rather than one value.
inline constexpr char ScoreKeyMountpointsList[] = "mountpoints.list";
inline constexpr char ScoreKeyNetworkList[] = "network.list";
inline constexpr char ScoreKeyNetworksharesList[] = "networkshares.list";
inline constexpr char ScoreKeyPartsHbaList[] = "parts.hba.list";
inline constexpr char ScoreKeyPartsHddList[] = "parts.hdd.list";
inline constexpr char ScoreKeyPartsList[] = "parts.list";
// Key for the scheduled tasks listing.
inline constexpr char ScoreKeySchedulesList[] = "schedules.list";
inline constexpr char ScoreKeyServiceportsList[] = "serviceports.list";
inline constexpr char ScoreKeyServicesList[] = "services.list";
inline constexpr char ScoreKeySoftwareList[] = "software.list";
// The key text is used as it stands and must match the recorded key exactly.
inline constexpr char ScoreKeyUserLoopup[] = "user.loopup";
}  // namespace quillet::types
