/*
 * Tests for Trigger::IsTrigger. The Enabled text alone decides the result, and the StartBoundary
 * forms that are read, or left unread, each set StartBoundaryTime accordingly. An unreadable
 * boundary still yields true; it only leaves StartBoundaryTime empty.
 */
#include "pkg/agent-types/types/trigger.h"

#include <gtest/gtest.h>

namespace quillet::types {
namespace {

TEST(IsTrigger, EnabledFlag) {
    Trigger t;
    t.Enabled = "false";
    t.StartBoundary = "2023-10-15T08:00:00Z";
    EXPECT_FALSE(t.IsTrigger());
    // A disabled trigger returns before the boundary is read, so the time stays unset.
    EXPECT_FALSE(t.StartBoundaryTime.has_value());
    t.Enabled = "TRUE";  // only the exact text counts as enabled
    EXPECT_FALSE(t.IsTrigger());
    t.Enabled = "true";
    EXPECT_TRUE(t.IsTrigger());
    t.Enabled = "";
    // An empty Enabled counts as enabled, the same as "true".
    EXPECT_TRUE(t.IsTrigger());
}

// Forms that are read are shown through RFC3339Nano, so an offset without a colon comes back with
// one and a text with no zone comes back as "Z". A two-digit offset "+02" and "Z0200" fall through
// every parser.
TEST(IsTrigger, StartBoundaryForms) {
    struct Case {
        std::string text;
        std::string rfc3339;  // empty: not read
    } cases[] = {
        {"2023-10-15T08:00:00Z", "2023-10-15T08:00:00Z"},
        {"2023-10-15T08:00:00+02:00", "2023-10-15T08:00:00+02:00"},
        {"2023-10-15T08:00:00-05:00", "2023-10-15T08:00:00-05:00"},
        {"2024-05-01T08:00:00+0200", "2024-05-01T08:00:00+02:00"},  // offset without colon
        {"2024-05-01T08:00:00.5-0530", "2024-05-01T08:00:00.5-05:30"},
        {"2024-05-01T08:00:00+02", ""},
        {"2024-05-01T08:00:00Z0200", ""},
        {"2023-10-15T08:00:00", "2023-10-15T08:00:00Z"},  // no zone: UTC
        {"2023-10-15T08:00:00.250", "2023-10-15T08:00:00.25Z"},
        {"not a time", ""},
        {"2023-10-15", ""},
    };
    for (const auto& c : cases) {
        Trigger t;
        t.StartBoundary = c.text;
        // An unreadable boundary is reported on standard error but does not disable the trigger.
        EXPECT_TRUE(t.IsTrigger()) << c.text;  // an unreadable boundary still counts
        if (c.rfc3339.empty()) {
            EXPECT_FALSE(t.StartBoundaryTime.has_value()) << c.text;
        } else {
            ASSERT_TRUE(t.StartBoundaryTime.has_value()) << c.text;
            EXPECT_EQ(t.StartBoundaryTime->RFC3339Nano(), c.rfc3339);
        }
    }
    Trigger none;
    // A trigger with no boundary and no Enabled text counts and gets no time.
    EXPECT_TRUE(none.IsTrigger());
    EXPECT_FALSE(none.StartBoundaryTime.has_value());
}

}  // namespace
}  // namespace quillet::types
