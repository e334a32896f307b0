/*
 * Serialises a hardware part, and the Fibre Channel ports it holds, into one JSON object each
 * through the shared json::Writer. Part::WriteJson writes its Ports list under the "ports" key, so
 * each FCPort object is nested inside its part. Keys come out in the fixed order of the calls, and
 * most go through FieldOmitEmpty; the few written unconditionally or converted are marked below.
 */
#include "pkg/agent-types/types/hardware.h"

namespace quillet::types {

using json::Field;
using json::FieldOmitEmpty;

// Id and Path get no key here; SpeedCabable is written under the key "speedcapable".
void FCPort::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "port", Port);
    FieldOmitEmpty(w, "speed", Speed);
    FieldOmitEmpty(w, "speedcapable", SpeedCabable);
    FieldOmitEmpty(w, "physical_state", State);
    FieldOmitEmpty(w, "fctype", Type);
    FieldOmitEmpty(w, "wwn", WWN);
    w.EndObject();
}

void Part::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "assignment", Assignment);
    FieldOmitEmpty(w, "description", Description);
    FieldOmitEmpty(w, "firmware", Firmware);
    FieldOmitEmpty(w, "hwver", HardwareVersion);
    FieldOmitEmpty(w, "hddname", HDDName);
    // The server reads the spindle speed as a text of digits.
    if (HDDRPM != 0) Field(w, "hddrpm", std::to_string(HDDRPM));
    FieldOmitEmpty(w, "hddsize", HDDSize);
    FieldOmitEmpty(w, "hddtype", HDDType);
    FieldOmitEmpty(w, "manufacturer", Manufacturer);
    FieldOmitEmpty(w, "modelno", ModelNumber);
    // name and type use Field rather than FieldOmitEmpty, so both keys appear for every part even
    // when the text is empty.
    Field(w, "name", Name);
    FieldOmitEmpty(w, "ports", Ports);
    FieldOmitEmpty(w, "serial_no", SerialNumber);
    FieldOmitEmpty(w, "slot", Slot);
    Field(w, "type", Type);
    FieldOmitEmpty(w, "count", Count);
    FieldOmitEmpty(w, "partno", PartNumber);
    // Optional numbers: a present 0 is written.
    FieldOmitEmpty(w, "scsi_bus", SCSIBus);
    FieldOmitEmpty(w, "scsi_logical_unit", SCSILogicalUnit);
    FieldOmitEmpty(w, "scsi_port", SCSIPort);
    FieldOmitEmpty(w, "scsi_target_id", SCSITargetId);
    // PhysicalOnly has no key and is not serialised.
    FieldOmitEmpty(w, "add_part_details", AddPartDetails);
    FieldOmitEmpty(w, "is_hardware_id", IsHardwareID);
    FieldOmitEmpty(w, "total_threads", TotalThreads);
    FieldOmitEmpty(w, "threads", ThreadsPerCore);
    FieldOmitEmpty(w, "cores", CoresPerSocket);
    FieldOmitEmpty(w, "stepping", Stepping);
    FieldOmitEmpty(w, "cpuspeed", CPUSpeed);
    FieldOmitEmpty(w, "ramsize", RAMSize);
    FieldOmitEmpty(w, "ramtype", RamType);
    FieldOmitEmpty(w, "ramspeed", RamSpeed);
    FieldOmitEmpty(w, "extra_info", ExtraInfo);
    w.EndObject();
}

}  // namespace quillet::types
