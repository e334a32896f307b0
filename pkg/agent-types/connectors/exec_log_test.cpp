#include "pkg/agent-types/connectors/exec_log.h"

#include <gtest/gtest.h>

namespace quillet::connectors {
namespace {

// Which code pages captured output is written and read in: UTF-8 and the
// console's read through the console's, and, where the ANSI code page
// differs, each of the two read through the other; never one pair twice nor
// UTF-8 read as UTF-8.
TEST(OutputCodePageReads, EachPairOfCodePagesOnce) {
    struct Case {
        unsigned console, ansi;
        std::vector<CodePageRead> want;
    };
    const Case cases[] = {
        {850, 1252, {{65001, 850}, {850, 850}, {1252, 850}, {850, 1252}}},
        {437, 1252, {{65001, 437}, {437, 437}, {1252, 437}, {437, 1252}}},
        {1252, 1252, {{65001, 1252}, {1252, 1252}}},
        {65001, 1252, {{1252, 65001}, {65001, 1252}}},
        {65001, 65001, {}},
    };
    for (const Case& c : cases) {
        const std::vector<CodePageRead> got = OutputCodePageReads(c.console, c.ansi);
        ASSERT_EQ(got.size(), c.want.size()) << c.console << "/" << c.ansi;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].written, c.want[i].written) << c.console << "/" << c.ansi << " #" << i;
            EXPECT_EQ(got[i].read, c.want[i].read) << c.console << "/" << c.ansi << " #" << i;
        }
    }
}

}  // namespace
}  // namespace quillet::connectors
