#include "pkg/agent-types/types/command_command.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet::types {
namespace {

TEST(CommandCommand, RecordingFileNames) {
    EXPECT_EQ(makeFileName("exec__Services__sc query"), "exec_Services_sc_query");
    EXPECT_EQ(makeFileName("wmi__k__$FormatEnumerationLimit=-1;Get-X | Out-String -Width 4096"),
              "wmi_k_Get_X");
    EXPECT_EQ(makeFileName("__a__"), "a");
    std::string longText(300, 'a');
    std::string name = makeFileName(longText);
    EXPECT_EQ(name.size(), 36u);
    EXPECT_EQ(name.substr(32), ".cmd");
}

TEST(CommandCommand, RunTimeOuts) {
    struct Case {
        bool legacy, first, longRun;
        size_t count;
        int seconds;
    } cases[] = {
        {false, true, true, 10, 15},  {true, true, false, 1, 180},  {true, false, false, 6, 3600},
        {true, false, false, 5, 600}, {true, false, true, 5, 3600},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunTimeoutSeconds(c.legacy, c.first, c.longRun, c.count), c.seconds);
    }
}

}  // namespace
}  // namespace quillet::types
