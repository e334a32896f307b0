/*
 * Turns the numeric codes that processor, memory and Fibre Channel rows carry as text into
 * readable names, and builds the starting part that most part readers fill in. Each table is a
 * function-local static map built once on first call and searched through Lookup, which returns a
 * caller-chosen fallback for codes the table lacks. The processor and memory-form tables fall back
 * to "Unknown" and the three port tables to an empty text, so an unnamed port field stays blank in
 * the part.
 */
#include "pkg/agent-types/modules/windows/part_tables.h"

#include <map>

#include "pkg/agent-types/modules/windows/windows_module.h"

namespace quillet::windows {

namespace {

using Table = std::map<std::string, std::string>;

// Matching is on the exact text, so " 1" or "01" is not the code "1" and gets the fallback.
std::string Lookup(const Table& table, const std::string& code, const char* fallback) {
    auto it = table.find(code);
    return it == table.end() ? fallback : it->second;
}

}  // namespace

// Only Assignment, Type and ModelNumber are set here; each reader fills the rest from its rows, as
// DevicePart("HDD", "storage") does for every disk.
types::Part DevicePart(const char* type, const char* model) {
    types::Part p;
    p.Assignment = "device";
    p.Type = type;
    p.ModelNumber = model;
    return p;
}

std::string CpuStatusName(const std::string& code) {
    // Codes outside 0–7, such as "8", give "Unknown", the same text as code "0".
    static const Table t = {{"0", "Unknown"},
                            {"1", "CPU Enabled"},
                            {"2", "CPU Disabled by User via BIOS Setup"},
                            {"3", "CPU Disabled by BIOS (POST Error)"},
                            {"4", "CPU is Idle (Waiting for Work)"},
                            {"5", "Reserved"},
                            {"6", "Reserved"},
                            {"7", "Other"}};
    return Lookup(t, code, "Unknown");
}

std::string CpuArchitectureName(const std::string& code) {
    // The codes are not contiguous: "4", "7" or "10" also give "Unknown".
    static const Table t = {{"0", "x86 (32-bit)"}, {"1", "MIPS"},  {"2", "Alpha"},
                            {"3", "PowerPC"},      {"5", "ARM"},   {"6", "ia64"},
                            {"9", "x64 (64-bit)"}, {"12", "ARM64"}};
    return Lookup(t, code, "Unknown");
}

// Used for the memory modules' form_factor field; "8" gives "DIMM", and codes above "23" give
// "Unknown".
std::string getFormFactorName(const std::string& code) {
    static const Table t = {{"0", "Unknown"}, {"1", "Other"},  {"2", "SIP"},         {"3", "DIP"},
                            {"4", "ZIP"},     {"5", "SOJ"},    {"6", "Proprietary"}, {"7", "SIMM"},
                            {"8", "DIMM"},    {"9", "TSOP"},   {"10", "PGA"},        {"11", "RIMM"},
                            {"12", "SODIMM"}, {"13", "SRIMM"}, {"14", "SMD"},        {"15", "SSMP"},
                            {"16", "QFP"},    {"17", "TQFP"},  {"18", "SOIC"},       {"19", "LCC"},
                            {"20", "PLCC"},   {"21", "BGA"},   {"22", "FPBGA"},      {"23", "LGA"}};
    return Lookup(t, code, "Unknown");
}

std::string HbaPortTypeName(const std::string& code) {
    static const Table t = {{"1", "Unknown port type"}, {"2", "Value that is not a port type"},
                            {"3", "Port not present"},  {"5", "Fabric"},
                            {"6", "Public loop"},       {"7", "Fabric on a loop"},
                            {"8", "Fabric port"},       {"9", "Fabric expansion port"},
                            {"10", "Generic Fabric"},   {"20", "Private loop port"},
                            {"21", "Point to point"}};
    // The fallback is empty, unlike the processor tables, so a port with an unlisted type shows no
    // type instead of "Unknown".
    return Lookup(t, code, "");
}

std::string HbaPortStateName(const std::string& code) {
    static const Table t = {{"1", "Unknown"},
                            {"2", "Operational"},
                            {"3", "User Offline"},
                            {"4", "Bypassed"},
                            {"5", "In diagnostics mode"},
                            {"6", "Link Down"},
                            {"7", "Port Error"},
                            {"8", "Loopback"}};
    return Lookup(t, code, "");
}

std::string HbaPortSpeedName(const std::string& code) {
    static const Table t = {{"1", "1 Gbit"}, {"2", "2 Gbit"}, {"4", "10 Gbit"}, {"8", "4 Gbit"}};
    return Lookup(t, code, "");
}

}  // namespace quillet::windows
