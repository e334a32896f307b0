/*
 * Table-driven checks of how SetTransport and SetRPM derive a disk's type and speed from its
 * interface text and model name. Further tests cover SetExtraField's handling of absent, text and
 * other values, and the NVIDIA version extraction with its two errors.
 */
#include <gtest/gtest.h>

#include "pkg/agent-types/types/hardware.h"

namespace quillet::types {
namespace {

TEST(PartTransport, InterfaceTypeAndSpindleSpeedFromTheModelName) {
    struct Case {
        std::string name, interface, type;
        int64_t rpm;
    };
    // The cases expect interface and brand words to match regardless of case, as "SCSI", "HITACHI"
    // and "KINGSTON" show, while the stored type keeps the spelling of the input.
    const std::vector<Case> cases = {
        {"Disk A", "SCSI", "SCSI", 0},
        {"Disk A", "IDE Controller", "IDE", 0},
        {"Disk A", "SCSI sata", "sata", 0},
        {"Disk A", "USB", "USB", 0},
        {"Disk A", "", "", 0},
        {"WDC WD5000AAKS-00V1A0", "IDE", "IDE", 7200},
        {"WDC WD10EZEX-08WN4A0", "IDE", "IDE", 7200},
        {"WDC WD40EFPX", "SCSI", "SCSI", 0},
        {"WD W", "SCSI", "SCSI", 0},
        {"Samsung SSD 860 EVO", "SCSI", "SSD", 0},
        {"KINGSTON SA400S37240G", "SCSI", "SSD", 0},
        {"SAMSUNG HD103HJ", "IDE", "IDE", 5400},
        {"HDS72 HITACHI", "IDE", "IDE", 7200},
        {"HDS7 hitachi", "IDE", "IDE", 0},
        {"FUJITSU MAX3073MAB", "SCSI", "SCSI", 15000},
        {"SK hynix PC300", "SCSI", "SCSI", 0},
    };
    for (const Case& c : cases) {
        // A fresh Part per case, since SetTransport keeps a type already set.
        Part p;
        p.Name = c.name;
        p.SetTransport(c.interface);
        EXPECT_EQ(p.HDDType, c.type) << c.name << " / " << c.interface;
        EXPECT_EQ(p.HDDRPM, c.rpm) << c.name;
    }
}

TEST(PartTransport, HitachiNameOfFourCharactersKeepsNoSpeed) {
    Part p;
    p.Name = "hitachi";  // "ac" at the fourth and fifth characters: not in the table
    p.SetRPM();
    EXPECT_EQ(p.HDDRPM, 0);
}

TEST(PartExtraField, FirstCallMarksDetailsEvenWithoutValue) {
    Part p;
    p.SetExtraField("absent", json::Value());
    EXPECT_TRUE(p.AddPartDetails);
    EXPECT_TRUE(p.ExtraInfo.empty());
    p.SetExtraField("text", json::Value("  x  "));
    p.SetExtraField("flag", json::Value(true));
    // The text value comes back trimmed; the boolean comes back as it was given.
    EXPECT_EQ(json::Encode(p.ExtraInfo.at("text")), R"("x")");
    EXPECT_EQ(json::Encode(p.ExtraInfo.at("flag")), "true");
}

TEST(NvidiaDriverVersion, FromTheWindowsDriverVersion) {
    auto v = ExtractNvidiaDriverVersion("31.0.15.3623");
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(v.value(), "536.23");
    // "5.362" has five characters, below the six needed; "1....2" has six but only two digits.
    EXPECT_FALSE(ExtractNvidiaDriverVersion("5.362").ok());
    EXPECT_EQ(ExtractNvidiaDriverVersion("5.362").error().Text(), "version string is too short");
    EXPECT_FALSE(ExtractNvidiaDriverVersion("1....2").ok());
}

}  // namespace
}  // namespace quillet::types
