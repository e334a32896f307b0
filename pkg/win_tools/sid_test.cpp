/*
 * Checks the SID test against whole-text and ASCII-only cases, the size and sample entries of the
 * well-known table, and the order in which the two account functions consult the table, the
 * pending set and the resolved names.
 */
#include "pkg/win_tools/sid.h"

#include <gtest/gtest.h>

namespace quillet::win_tools {
namespace {

TEST(IsSid, AcceptsOnlyWholeSidTexts) {
    struct Case {
        const char* text;
        bool sid;
    } cases[] = {
        {"S-1-5-18", true},         {"S-1-5-21-3623811015-3361044348-30300820-1013", true},
        {"S-1-5", false},            // only two numbers
        {"S-1-5-", false},           // trailing dash
        {"S-1-5-1a", false},         // a letter among the numbers
        {"S-12-5-18", false},        // the revision is one digit
        {"s-1-5-18", false},         // upper-case S only
        {" S-1-5-18", false},        // the whole text
        {"S-1-5-18\n", false},       // no line feed at the end
        {"S-1-5-1\xd9\xa3", false},  // no Arabic-Indic digits
        {"LocalSystem", false},     {"", false},
    };
    // Streaming the text names the failing case in the report.
    for (const Case& c : cases) EXPECT_EQ(isSID(c.text), c.sid) << c.text;
}

TEST(WellKnownSids, HoldsTheSixtyThreeSidsAndOnlySids) {
    const auto& table = WellKnownSids();
    // The count pins the table, so adding or dropping an entry fails here; every key must also
    // pass isSID itself.
    EXPECT_EQ(table.size(), 63u);
    for (const auto& [sid, name] : table) {
        EXPECT_TRUE(isSID(sid)) << sid;
        EXPECT_FALSE(name.empty()) << sid;
    }
    EXPECT_EQ(table.at("S-1-5-18"), "System (or LocalSystem)");
    EXPECT_EQ(table.at("S-1-5-19"), "NT Authority (LocalService)");
    EXPECT_EQ(table.at("S-1-5-32-544"), "Administrators");
    EXPECT_EQ(table.at("S-1-5-32-568"), "Builtin\\IIS_IUSRS");
    EXPECT_EQ(table.at("S-1-5-83-0"), "NT VIRTUAL MACHINE\\Virtual Machines");
    EXPECT_EQ(table.at("S-1-5-114"), "Local account and member of Administrators group");
    // S-1-5-16 sits between the listed S-1-5-15 and S-1-5-17 and must stay unknown.
    EXPECT_EQ(table.count("S-1-5-16"), 0u);
}

TEST(ProcessWindowsUser, NamesKnownSidsAndCollectsTheOthers) {
    SidSet sids;
    EXPECT_EQ(ProcessWindowsUser("S-1-5-18", sids), "System (or LocalSystem)");
    EXPECT_EQ(ProcessWindowsUser("LocalSystem", sids), "LocalSystem");
    EXPECT_EQ(ProcessWindowsUser(".\\svc", sids), ".\\svc");
    EXPECT_EQ(ProcessWindowsUser("S-1-5-21-1-2-3-1001", sids), "S-1-5-21-1-2-3-1001");
    // Only the one SID that is neither well known nor plain text lands in the set; S-1-5-18 and
    // the account names do not.
    EXPECT_TRUE(sids.empty() == false);
    EXPECT_EQ(sids.size(), 1u);
    EXPECT_EQ(sids.count("S-1-5-21-1-2-3-1001"), 1u);
}

TEST(ProcessWindowsSidUser, UsesTheTableThenTheResolvedNames) {
    SidNames names = {{"S-1-5-21-1-2-3-1001", "CORP\\svc_sql"}, {"S-1-5-18", "not used"}};
    // The table wins over names: the "not used" entry for S-1-5-18 is never returned.
    EXPECT_EQ(ProcessWindowsSidUser("S-1-5-18", names), "System (or LocalSystem)");
    EXPECT_EQ(ProcessWindowsSidUser("S-1-5-21-1-2-3-1001", names), "CORP\\svc_sql");
    // A SID absent from both comes back as it was.
    EXPECT_EQ(ProcessWindowsSidUser("S-1-5-21-1-2-3-1002", names), "S-1-5-21-1-2-3-1002");
    EXPECT_EQ(ProcessWindowsSidUser("NT AUTHORITY\\LocalService", names),
              "NT AUTHORITY\\LocalService");
}

}  // namespace
}  // namespace quillet::win_tools
