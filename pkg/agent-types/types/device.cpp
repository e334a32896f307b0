/*
 * Writes the device record as one JSON object and stores its free-form extra fields. WriteJson
 * emits the members in a fixed order under wire names that often differ from the member names,
 * such as osver and cpucore. It leaves each member out when empty, except service_profile. The
 * payload fixtures compare the document byte for byte, so reordering or renaming a line here
 * changes them.
 */
#include "pkg/agent-types/types/device.h"

namespace quillet::types {

// A second call with the same name replaces the earlier value, and a null value is stored like any
// other.
void Device::SetExtraField(const std::string& name, json::Value value) {
    ExtraFields[name] = std::move(value);
}

void Device::WriteJson(json::Writer& w) const {
    using json::Field;
    using json::FieldOmitEmpty;
    w.BeginObject();
    // The joined string is written in place of Aliases, which has no line here, and neither does
    // VMName.
    FieldOmitEmpty(w, "aliases", AliasesString);
    FieldOmitEmpty(w, "bios_firmware_revision", BIOSFirmwareVersion);
    FieldOmitEmpty(w, "bios_release_date", BIOSReleaseDate);
    FieldOmitEmpty(w, "bios_revision", BIOSRevision);
    FieldOmitEmpty(w, "bios_vendor", BIOSVendor);
    FieldOmitEmpty(w, "bios_version", BIOSVersion);
    FieldOmitEmpty(w, "blade_host", BladeHost);
    FieldOmitEmpty(w, "chassis", Chassis);
    FieldOmitEmpty(w, "cloud_instance", CloudInst);
    FieldOmitEmpty(w, "contact", Contact);
    FieldOmitEmpty(w, "container_id", ContainerID);
    FieldOmitEmpty(w, "container_image", ContainerImage);
    FieldOmitEmpty(w, "container_image_id", ContainerImageID);
    FieldOmitEmpty(w, "corethread", CoreThread);
    FieldOmitEmpty(w, "cpucore", CPUCore);
    FieldOmitEmpty(w, "cpucount", CPUCount);
    FieldOmitEmpty(w, "cpumodel", CPUModel);
    FieldOmitEmpty(w, "cpupower", CPUPower);
    FieldOmitEmpty(w, "hddcount", HddCount);
    FieldOmitEmpty(w, "hddsize", HddSize);
    // The customer fields come after the disk fields and not in alphabetical order; the fixtures
    // hold this order.
    FieldOmitEmpty(w, "customer", Customer);
    FieldOmitEmpty(w, "customer_id", CustomerID);
    FieldOmitEmpty(w, "description", Description);
    FieldOmitEmpty(w, "devices_in_cluster", DevicesInCluster);
    FieldOmitEmpty(w, "domain", Domain);
    FieldOmitEmpty(w, "hardware", Hardware);
    FieldOmitEmpty(w, "in_service", InService);
    FieldOmitEmpty(w, "is_it_switch", IsItSwitch);
    FieldOmitEmpty(w, "is_it_virtual_host", IsItVirtualHost);
    FieldOmitEmpty(w, "is_it_blade_host", IsItBladeHost);
    FieldOmitEmpty(w, "is_rack", IsRack);
    FieldOmitEmpty(w, "manufacturer", Manufacturer);
    FieldOmitEmpty(w, "memory", Memory);
    FieldOmitEmpty(w, "name", Name);
    FieldOmitEmpty(w, "raw_name", RawName);
    FieldOmitEmpty(w, "raw_domain", RawDomain);
    FieldOmitEmpty(w, "new_name", NewName);
    FieldOmitEmpty(w, "object_category", ObjectCategory);
    FieldOmitEmpty(w, "object_category_id", ObjectCategoryId);
    FieldOmitEmpty(w, "new_object_category", NewObjectCategory);
    FieldOmitEmpty(w, "new_object_category_id", NewObjectCategoryId);
    FieldOmitEmpty(w, "os", OS);
    FieldOmitEmpty(w, "os_accuracy", OSAccuracy);
    FieldOmitEmpty(w, "os_manufacturer", OSManufacturer);
    FieldOmitEmpty(w, "os_serial", OSSerial);
    FieldOmitEmpty(w, "ostype", OSType);
    FieldOmitEmpty(w, "osver", OSVersion);
    FieldOmitEmpty(w, "osverno", OSVersionNumber);
    // The license key leaves under discovered_license_key, not under its member name.
    FieldOmitEmpty(w, "discovered_license_key", LicenseKey);
    FieldOmitEmpty(w, "ports", Ports);
    FieldOmitEmpty(w, "serial_no", SerialNumber);
    FieldOmitEmpty(w, "service_level", ServiceLevel);
    // service_profile is the only member written whatever its value, so it shows up even in an
    // empty record.
    Field(w, "service_profile", ServiceProfile);
    FieldOmitEmpty(w, "slot_no", SlotNumber);
    FieldOmitEmpty(w, "snmp_location", SnmpLocation);
    FieldOmitEmpty(w, "switch_partition_name", SwitchPartitionName);
    FieldOmitEmpty(w, "tags", Tags);
    FieldOmitEmpty(w, "type", Type);
    FieldOmitEmpty(w, "subtype", SubType);
    FieldOmitEmpty(w, "uuid", UUID);
    FieldOmitEmpty(w, "virtual_subtype", VirtualSubtype);
    FieldOmitEmpty(w, "physical_subtype", PhysicalSubtype);
    // All extra fields go out together as one nested object under extra_fields, and only when at
    // least one is set.
    FieldOmitEmpty(w, "extra_fields", ExtraFields);
    FieldOmitEmpty(w, "vm_manager_int_id", VMManagerIntID);
    w.EndObject();
}

}  // namespace quillet::types
