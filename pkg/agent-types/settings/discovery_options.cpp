/*
 * Writes the discovery options as one JSON object whose keys appear in the order of the calls
 * below. Reordering the calls changes the output text but not its JSON meaning. Only job_id, level
 * and enable_resources_monitoring go through json::Field; every other scalar goes through
 * FieldOmitEmpty. The details map goes through WriteDetails, which drops it when the shared
 * pointer is null or the map has no entries.
 */
#include "pkg/agent-types/settings/discovery_options.h"

#include "pkg/agent-types/settings/json_util.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::settings {

void VServerDiscoveryOptions::WriteJson(json::Writer& w) const {
    using json::FieldOmitEmpty;
    // Every field must be written between BeginObject and EndObject, so any new key belongs inside
    // this bracket.
    w.BeginObject();
    json::Field(w, "job_id", JobID);
    json::Field(w, "level", Level);
    FieldOmitEmpty(w, "debug_level", DebugLevel);
    FieldOmitEmpty(w, "platform", Platform);
    FieldOmitEmpty(w, "platform_id", PlatformID);
    // The key keeps its mixed-case spelling "URL_Prefix" unlike the lower-case keys around it.
    // Changing it changes what readers of the JSON receive.
    FieldOmitEmpty(w, "URL_Prefix", URLPrefix);
    FieldOmitEmpty(w, "service_level_id", ServiceLevelId);
    FieldOmitEmpty(w, "service_level", ServiceLevel);
    FieldOmitEmpty(w, "service_level_vm_id", ServiceLevelVMId);
    FieldOmitEmpty(w, "object_category_id", ObjectCategoryId);
    FieldOmitEmpty(w, "new_object_category_id", NewObjectCategoryId);
    FieldOmitEmpty(w, "category_id", CategoryId);
    FieldOmitEmpty(w, "new_category_id", NewCategoryId);
    FieldOmitEmpty(w, "vrf_group_id", VRFGroupId);
    FieldOmitEmpty(w, "customer_id", CustomerID);
    FieldOmitEmpty(w, "clear_customer", ClearCustomer);
    FieldOmitEmpty(w, "overwrite_device_categories", OverwriteDeviceCategories);
    FieldOmitEmpty(w, "hostname_precedence", HostnamePrecedence);
    FieldOmitEmpty(w, "strip_domain_suffix", StripDomainSuffix);
    FieldOmitEmpty(w, "add_suffix", AddSuffix);
    FieldOmitEmpty(w, "prepend_vmhostname", PrependVmhostname);
    FieldOmitEmpty(w, "append_to", AppendTo);
    FieldOmitEmpty(w, "ignore_powered_off", IgnorePoweredOff);
    FieldOmitEmpty(w, "vm_name_to_use", VMNameToUse);
    FieldOmitEmpty(w, "add_multiple_vm_names_as_alias", AddMultipleVMNamesAsAlias);
    FieldOmitEmpty(w, "toggle_service_level_on_vm_power_state", ToggleServiceLevelOnVMPowerState);
    FieldOmitEmpty(w, "ignore_guest_uuid", IgnoreGuestUUID);
    FieldOmitEmpty(w, "vm_not_found", VMNotFound);
    FieldOmitEmpty(w, "track_vm_name_change", TrackVMNameChange);
    FieldOmitEmpty(w, "vm_add_disk", VMAddDisk);
    FieldOmitEmpty(w, "host_allow_duplicate_serials", HostAllowDuplicateSerials);
    FieldOmitEmpty(w, "ignore_host_serial", IgnoreHostSerial);
    FieldOmitEmpty(w, "ignore_host_uuid", IgnoreHostUUID);
    // Because this key uses json::Field, false is emitted explicitly rather than left out.
    json::Field(w, "enable_resources_monitoring", EnableResourcesMonitoring);
    FieldOmitEmpty(w, "remote_collector_zwp", RemoteCollectorZWP);
    FieldOmitEmpty(w, "use_telnet", UseTelnet);
    // A TelnetPort of 0 is omitted, so the output cannot tell an unset port apart from port 0.
    FieldOmitEmpty(w, "telnet_port", TelnetPort);
    // Keys and field names do not always match (use_ssh_cmd versus UseSSHCmdLine), so trace JSON
    // keys by the key text, not by the member name.
    FieldOmitEmpty(w, "use_ssh_cmd", UseSSHCmdLine);
    FieldOmitEmpty(w, "use_legacy_ssh", UseLegacySSH);
    FieldOmitEmpty(w, "use_winrm", UseWinRM);
    FieldOmitEmpty(w, "use_winrm_zwp", UseWinRMWithZWP);
    FieldOmitEmpty(w, "service_port_only", ServicePortOnly);
    FieldOmitEmpty(w, "job_card", JobCard);
    FieldOmitEmpty(w, "share_spec", ShareSpec);
    FieldOmitEmpty(w, "collect_db_info", CollectDBInfo);
    FieldOmitEmpty(w, "collect_db_users", CollectDBUsers);
    // ExtraDetails is shared with the task. Writing only reads through the pointer, and a null
    // pointer simply means no "details" key.
    WriteDetails(w, "details", ExtraDetails);
    w.EndObject();
}

}  // namespace quillet::settings
