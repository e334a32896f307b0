/*
 * Tests the Windows module's collectors of services, SID lookups, network shares, last logins and
 * processes. They run through a harness that stages WMI rows and canned script output, records
 * each script run, and exposes scores by key. Service builds a full Win32_Service row with a
 * padded, upper-case path, so that trimming and lower-casing can be checked.
 */
#include <gtest/gtest.h>

#include "pkg/agent-types/modules/windows/module_harness_test.h"
#include "pkg/agent-types/modules/windows/sid_lookup.h"

namespace quillet::windows {
namespace {

using testing::Harness;
using testing::Stage;

// The Caption and DisplayName values differ, so a test can tell which one was chosen; pid defaults
// to "0".
windata::WMIRow Service(const std::string& name, const std::string& account,
                        const std::string& pid = "0") {
    return {{"Name", name},
            {"StartName", account},
            {"Caption", name + " caption"},
            {"DisplayName", name + " display"},
            {"State", "Running"},
            {"StartMode", "Auto"},
            {"ProcessId", pid},
            {"PathName", "  C:\\Program Files\\X\\X.EXE -k  "},
            {"Description", "d"}};
}

// Traced: the domain SID is translated by the batch script, and S-1-5-18 becomes "System (or
// LocalSystem)". The row with an empty caption falls back to its display name. The pid "bogus"
// reads as 0, and plain account names pass through unchanged.
TEST(CollectServices, NamesAccountsAndTranslatesDomainSids) {
    Harness h;
    Stage st;
    windata::WMIRow noCaption = Service("Spooler", "LocalSystem", "1234");
    noCaption["Caption"] = "";
    st.wmi["Win32_Service"] = {Service("Sql", "S-1-5-21-9-9-9-1105", "2048"),
                               Service("Svc", "S-1-5-18"), noCaption,
                               Service("Local", ".\\svc", "bogus")};
    // The same canned output answers every script. Lines for SIDs that were not in the batch, and
    // lines with no separator, are ignored.
    h.connector->answer = [](const std::string&) {
        // A warning line and a SID that did not ask to be resolved shift nothing.
        return "WARNING: something odd\r\nS-1-5-21-1-1-1-1|EVIL\\x\r\n"
               "S-1-5-21-9-9-9-1105|CORP\\svc_sql\r\n";
    };
    auto& m = h.Load(st);
    std::vector<types::ServiceData> out = m.CollectServices(false);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].User, "CORP\\svc_sql");
    EXPECT_EQ(out[0].PID, 2048);
    EXPECT_EQ(out[0].Path, "c:\\program files\\x\\x.exe -k");
    EXPECT_EQ(out[0].DisplayName, "Sql caption");
    EXPECT_EQ(out[1].User, "System (or LocalSystem)");
    EXPECT_EQ(out[2].User, "LocalSystem");
    EXPECT_EQ(out[2].DisplayName, "Spooler display");
    EXPECT_EQ(out[3].User, ".\\svc");
    EXPECT_EQ(out[3].PID, 0);
    // The module's list keeps the untranslated SID.
    ASSERT_EQ(m.Services.size(), 4u);
    EXPECT_EQ(m.Services[0].User, "S-1-5-21-9-9-9-1105");
    EXPECT_EQ(h.Score("services.list"), "ok");
    EXPECT_EQ(h.Score("user.loopup"), "ok");
    // A single batch script ran, and it quotes the domain SID.
    ASSERT_EQ(h.connector->scripts.size(), 1u);
    EXPECT_NE(h.connector->scripts[0].find("('S-1-5-21-9-9-9-1105')"), std::string::npos);
}

// An empty table scores partial. With nothing staged, the result is empty and the score is
// "failed".
TEST(CollectServices, NoRowsIsPartialAndAMissingTableFailed) {
    Harness h;
    Stage st;
    st.wmi["Win32_Service"] = {};
    h.Load(st).CollectServices(false);
    EXPECT_EQ(h.Score("services.list"), "partial");
    Harness missing;
    EXPECT_TRUE(missing.Load({}).CollectServices(false).empty());
    EXPECT_EQ(missing.Score("services.list"), "failed");
}

// 91 valid SIDs split into scripts holding 40, 40 and 11. The extra key fails isSID, so it never
// reaches a script.
TEST(LookupSids, RunsBatchesOfForty) {
    Harness h;
    win_tools::SidSet sids;
    for (int i = 0; i < 91; ++i) sids["S-1-5-21-7-7-7-" + std::to_string(1000 + i)] = true;
    sids["S-1-5-21-1'); Remove-Item C:\\ -Recurse #-1"] = true;  // no SID: never scripted
    h.connector->answer = [](const std::string&) { return std::string(); };
    h.Load({}).lookupSids(sids);
    ASSERT_EQ(h.connector->scripts.size(), 3u);
    auto count = [](const std::string& s) {
        size_t n = 0;
        // Counts quoted SIDs by each occurrence of "'S-".
        for (size_t at = s.find("'S-"); at != std::string::npos; at = s.find("'S-", at + 1)) n++;
        return n;
    };
    EXPECT_EQ(count(h.connector->scripts[0]), 40u);
    EXPECT_EQ(count(h.connector->scripts[1]), 40u);
    EXPECT_EQ(count(h.connector->scripts[2]), 11u);
    for (const auto& s : h.connector->scripts) EXPECT_EQ(s.find("Remove-Item"), std::string::npos);
}

// Traced: the line for 5 is kept, and the warning has no separator. 6 has an empty name, and
// "|B\\x" has an empty SID that is not in the batch. 7 is trimmed on both sides, so two names
// remain.
TEST(SidLookupOutput, PairsBySeparatorNotByPosition) {
    win_tools::SidNames names;
    ReadSidLookup(
        "S-1-5-21-1-1-1-5|A\\one\nWarning without separator\n"
        "S-1-5-21-1-1-1-6|\n|B\\x\nS-1-5-21-1-1-1-7 | B\\seven \n",
        {"S-1-5-21-1-1-1-5", "S-1-5-21-1-1-1-6", "S-1-5-21-1-1-1-7"}, names);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(names["S-1-5-21-1-1-1-5"], "A\\one");
    EXPECT_EQ(names["S-1-5-21-1-1-1-7"], "B\\seven");
    EXPECT_EQ(SidLookupScript({"not a sid"}), "");
}

// Traced: 2147483648 loses its high bit and reads as 0, "Disk Drive". The caption-only row uses
// its caption everywhere, and IPC$'s path falls back to its name. 7 is out of range, "1.0" reads
// as 1, and "1e300" is too large. The description-only row is skipped, leaving 6 shares.
TEST(CollectNetworkShares, FillsPathsNamesAndTypes) {
    Harness h;
    Stage st;
    st.wmi["Win32_Share"] = {
        {{"Name", "ADMIN$"},
         {"Path", "C:\\Windows"},
         {"Caption", "Remote Admin"},
         {"Type", "2147483648"}},
        {{"Caption", "only caption"}},
        {{"Name", "IPC$"}, {"Type", "2147483651"}},
        {{"Name", "odd"}, {"Type", "7"}},
        {{"Name", "float"}, {"Type", "1.0"}},
        {{"Name", "huge"}, {"Type", "1e300"}},
        {{"Description", "nothing to name it"}},
    };
    auto shares = h.Load(st).CollectNetworkShares();
    ASSERT_EQ(shares.size(), 6u);
    EXPECT_EQ(shares[0].Type, "Disk Drive");
    EXPECT_EQ(shares[0].Path, "C:\\Windows");
    EXPECT_EQ(shares[1].Path, "only caption");
    EXPECT_EQ(shares[1].Name, "only caption");
    EXPECT_EQ(shares[1].Caption, "only caption");
    EXPECT_EQ(shares[2].Type, "IPC");
    EXPECT_EQ(shares[2].Path, "IPC$");
    EXPECT_EQ(shares[3].Type, "");
    EXPECT_EQ(shares[4].Type, "Print Queue");
    EXPECT_EQ(shares[5].Type, "");
    EXPECT_EQ(h.Score("networkshares.list"), "ok");
}

// Names come from Win32_UserAccount, using Domain or else the part of Caption before the
// backslash. Failing that they come from a SID lookup, as for 1003; otherwise the SID serves as
// username with an empty domain. The profile with an unreadable LastUseTime is not listed.
TEST(GetLastLogin, NamesProfilesFromAccountsAndLookups) {
    Harness h;
    h.connector->supported = connectors::SupportLocal;
    h.connector->answer = [](const std::string& script) {
        return script.find("S-1-5-21-1-1-1-1003") != std::string::npos
                   ? std::string("S-1-5-21-1-1-1-1003|CORP\\jdoe")
                   : std::string();
    };
    Stage st;
    st.wmi["Win32_UserProfile"] = {
        {{"SID", "S-1-5-21-1-1-1-1001"}, {"LastUseTime", "20240102030405.000000+000"}},
        {{"SID", "S-1-5-21-1-1-1-1002"}, {"LastUseTime", "20240102030405.000000+000"}},
        {{"SID", "S-1-5-21-1-1-1-1003"}, {"LastUseTime", "20240102030405.000000+000"}},
        {{"SID", "S-1-5-21-1-1-1-1004"}, {"LastUseTime", "20240102030405.000000+000"}},
        {{"SID", "S-1-5-21-1-1-1-1005"}, {"LastUseTime", "yesterday-ish"}},
    };
    st.wmi["Win32_UserAccount"] = {
        {{"SID", "S-1-5-21-1-1-1-1001"}, {"Name", "alice"}, {"Domain", "WS1"}},
        {{"SID", "S-1-5-21-1-1-1-1002"}, {"Name", "bob"}, {"Caption", "HOST7\\bob"}},
    };
    types::Payload p;
    p.Device.Name = "ws1";
    h.Load(st).GetLastLogin(p);
    ASSERT_EQ(p.LastLogins.size(), 4u);
    EXPECT_EQ(p.LastLogins[0].Username, "alice");
    EXPECT_EQ(p.LastLogins[0].Domain, "WS1");
    EXPECT_EQ(p.LastLogins[1].Username, "bob");
    EXPECT_EQ(p.LastLogins[1].Domain, "HOST7");
    EXPECT_EQ(p.LastLogins[2].Username, "jdoe");
    EXPECT_EQ(p.LastLogins[2].Domain, "CORP");
    EXPECT_EQ(p.LastLogins[3].Username, "S-1-5-21-1-1-1-1004");
    EXPECT_EQ(p.LastLogins[3].Domain, "");
    EXPECT_EQ(h.Score("device.last_login.list"), "partial");
}

// Pid 0 and the out-of-range "4e12" are dropped. Caption takes the whole command line, and the
// path is cut at its first space, keeping the opening quote.
TEST(GetProcesses, FillsCaptionsAndPathsFromTheCommandLine) {
    Harness h;
    Stage st;
    st.wmi["Win32_Process"] = {
        {{"ProcessId", "0"}, {"Name", "System Idle Process"}},
        {{"ProcessId", "4321"},
         {"Name", "app.exe"},
         {"Caption", "app.exe"},
         {"CommandLine", "\"C:\\Program Files\\App\\app.exe\" --serve"}},
        {{"ProcessId", "4e12"}, {"Name", "too big"}},
    };
    auto& m = h.Load(st);
    auto list = m.getProcesses();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].PID, 4321);
    EXPECT_EQ(list[0].Caption, "\"C:\\Program Files\\App\\app.exe\" --serve");
    EXPECT_EQ(list[0].ExecutablePath, "\"C:\\Program");
    EXPECT_EQ(m.Processes.size(), 1u);
}

}  // namespace
}  // namespace quillet::windows
