// The discovery options sent with every delivery record; made from the task
// by VServerTask::GetVSDO.
#pragma once

#include <cstdint>
#include <string>

#include "pkg/agent-types/settings/details.h"

namespace quillet::json {
class Writer;
}

namespace quillet::settings {

// JSON keys in field order; all but job_id, level and
// enable_resources_monitoring are omitted when false, zero or empty.
struct VServerDiscoveryOptions {
    std::string JobID;                              // job_id
    int Level = 0;                                  // level
    int DebugLevel = 0;                             // debug_level
    std::string Platform;                           // platform
    int64_t PlatformID = 0;                         // platform_id
    std::string URLPrefix;                          // URL_Prefix
    int64_t ServiceLevelId = 0;                     // service_level_id
    int64_t ServiceLevel = 0;                       // service_level
    int64_t ServiceLevelVMId = 0;                   // service_level_vm_id
    int64_t ObjectCategoryId = 0;                   // object_category_id
    int64_t NewObjectCategoryId = 0;                // new_object_category_id
    std::string CategoryId;                         // category_id
    std::string NewCategoryId;                      // new_category_id
    int64_t VRFGroupId = 0;                         // vrf_group_id
    int64_t CustomerID = 0;                         // customer_id
    bool ClearCustomer = false;                     // clear_customer
    bool OverwriteDeviceCategories = false;         // overwrite_device_categories
    bool HostnamePrecedence = false;                // hostname_precedence
    bool StripDomainSuffix = false;                 // strip_domain_suffix
    std::string AddSuffix;                          // add_suffix
    bool PrependVmhostname = false;                 // prepend_vmhostname
    int AppendTo = 0;                               // append_to
    bool IgnorePoweredOff = false;                  // ignore_powered_off
    int VMNameToUse = 0;                            // vm_name_to_use
    bool AddMultipleVMNamesAsAlias = false;         // add_multiple_vm_names_as_alias
    bool ToggleServiceLevelOnVMPowerState = false;  // toggle_service_level_on_vm_power_state
    bool IgnoreGuestUUID = false;                   // ignore_guest_uuid
    int VMNotFound = 0;                             // vm_not_found
    bool TrackVMNameChange = false;                 // track_vm_name_change
    bool VMAddDisk = false;                         // vm_add_disk
    bool HostAllowDuplicateSerials = false;         // host_allow_duplicate_serials
    bool IgnoreHostSerial = false;                  // ignore_host_serial
    bool IgnoreHostUUID = false;                    // ignore_host_uuid
    bool EnableResourcesMonitoring = false;         // enable_resources_monitoring (always)
    std::string RemoteCollectorZWP;                 // remote_collector_zwp
    bool UseTelnet = false;                         // use_telnet
    int TelnetPort = 0;                             // telnet_port
    bool UseSSHCmdLine = false;                     // use_ssh_cmd
    bool UseLegacySSH = false;                      // use_legacy_ssh
    bool UseWinRM = false;                          // use_winrm
    bool UseWinRMWithZWP = false;                   // use_winrm_zwp
    bool ServicePortOnly = false;                   // service_port_only
    std::string JobCard;                            // job_card
    std::string ShareSpec;                          // share_spec
    bool CollectDBInfo = false;                     // collect_db_info
    bool CollectDBUsers = false;                    // collect_db_users
    DetailsRef ExtraDetails;                        // details (omitted when absent or empty)

    void WriteJson(json::Writer& w) const;
};

}  // namespace quillet::settings
