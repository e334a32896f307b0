/*
 * Drives the connector's batch check, keyed caches, failure rule and direct reads through
 * WMIConnector, with FixedOperations answering from fixed texts. Batches go in through
 * FillCacheForCommands, whose result is an error only when the batch is refused, and are then read
 * back by key. After each step the tests check both the returned status and the totalCmds,
 * totalCmdErrors and totalCmdNotFound counters. A failing item is counted as an error once when
 * the batch is filled, and again, by the failure rule, on every lookup of it.
 */
#include <gtest/gtest.h>

#include "pkg/agent-types/connectors/wmi_connector.h"
#include "pkg/agent-types/types/target.h"

namespace quillet::connectors {
namespace {

using windata::Request;

TEST(FailureRuleTest, NotFoundTextsAreNopEverythingElseFails) {
    struct Case {
        const char* text;
        const char* status;
        bool notFound;
    };
    // Bracketed prefixes match in any case and with any text after them; unbracketed or unknown
    // texts fail.
    const Case cases[] = {
        {"[The system cannot find the file specified.]", "nop", true},
        {"[Invalid namespace] COM error 0x8004100e (Invalid namespace)", "nop", true},
        {"[INVALID NAMESPACE ] x", "nop", true},
        {"[Not supported] x", "nop", true},
        {"[ERROR_FILE_NOT_FOUND]", "nop", true},
        {"[error_file_not_found: x]", "nop", true},
        {"[Access denied] COM error 0x80041003 (Access denied)", "failed", false},
        {"Invalid namespace", "failed", false},  // not bracketed
        {"[timeout]", "failed", false},
    };
    for (const auto& c : cases) {
        // A fresh connector for each case, so every counter ends at exactly zero or one.
        WMIConnector conn(nullptr, nullptr);
        EXPECT_EQ(conn.unsupportErrorMessage(result::Error(c.text)), c.status) << c.text;
        EXPECT_EQ(conn.totalCmdNotFound, c.notFound ? 1 : 0) << c.text;
        EXPECT_EQ(conn.totalCmdErrors, c.notFound ? 0 : 1) << c.text;
    }
    WMIConnector conn(nullptr, nullptr);
    EXPECT_EQ(conn.unsupportErrorMessage(result::Error()), "nop");
    EXPECT_EQ(conn.totalCmdNotFound + conn.totalCmdErrors, 0);
}

TEST(BatchCheckTest, ItemsNeedOneUniqueKey) {
    WMIConnector conn(nullptr, nullptr);
    auto q = std::make_shared<windata::WMIQuery>();
    q->Key = "bios";
    q->Table = "Win32_BIOS";
    auto e = std::make_shared<windata::WinExec>();
    e->Key = "bios";
    e->Command = "ver";
    auto r = std::make_shared<windata::RegistryRequest>();
    r->Command = "HKLM\\SOFTWARE";

    // A lone keyed item passes: the check's empty error converts to false.
    EXPECT_FALSE(conn.initCacheForCommands({Request(q)}));
    // The registry request has no Key; the message prints the whole item with %+v, empty fields
    // shown as "Key:".
    EXPECT_EQ(conn.initCacheForCommands({Request(q), Request(r)}).Text(),
              "No Key on &{Key: Command:HKLM\\SOFTWARE LinkedKey: LinkedIgnore: Depth:0 "
              "Properties:[] IgnoreSubtrees:[]}");
    // Duplicates are found across kinds: the command reuses the query's key "bios" and is the item
    // named in the message.
    EXPECT_EQ(conn.initCacheForCommands({Request(q), Request(e)}).Text(),
              "Duplicate Key bios on &{Key:bios LinkedKey: LinkedIgnore: Command:ver Args:[] "
              "NonSystem:false}");
    // A null request has no key and prints as <nil>.
    EXPECT_EQ(conn.initCacheForCommands({Request(std::shared_ptr<windata::WinExec>())}).Text(),
              "No Key on <nil>");
}

// Operations that answer from fixed texts, counting like the real ones.
class FixedOperations : public LocalOperations {
  public:
    // Counts like the real runner; "missing" fails with a not-found text and no output, "denied"
    // with partial output and a plain error, and any other command answers padded output.
    result::Result<std::string> getExecData(WMIConnector& c, const windata::WinExec& e) override {
        c.totalCmds++;
        if (e.Command == "missing") {
            return {"", result::Error("[The system cannot find the file specified.]")};
        }
        if (e.Command == "denied") return {"partial output", result::Error("[Access is denied.]")};
        return std::string("  out of " + e.Command + "\r\n");
    }
    result::Result<std::string> getUrlData(WMIConnector& c, const std::string& url,
                                           const std::string&,
                                           const utils::SimpleHeader*) override {
        c.totalCmds++;
        return std::string("body");
    }
    // Leaves totalCmds untouched.
    result::Result<windata::WMIRows> getWmiObjectDispatchList(WMIConnector&,
                                                              const windata::WMIQuery&) override {
        return windata::WMIRows{{{"Owner", "me"}}};
    }
    result::Result<windata::NetRegistryData> getRegistryTree(
        WMIConnector& c, const windata::RegistryRequest& r) override {
        c.totalCmds++;
        if (r.Command == "HKLM\\missing") {
            return {windata::NetRegistryData{"missing", r.Command, {}, {}},
                    result::Error("[The system cannot find the file specified.]")};
        }
        return windata::NetRegistryData{"k", r.Command, {{"V", "1"}}, {}};
    }
    result::Result<windata::NetRegistryData> getRegistryData(
        WMIConnector& c, const windata::RegistryRequest& r) override {
        // Delegates, so direct and cached registry reads give the same answers and counts.
        return getRegistryTree(c, r);
    }
    result::Result<windata::NetRegistryData> readRegistryKeyTree(WMIConnector&,
                                                                 const std::string& path,
                                                                 const std::vector<std::string>&,
                                                                 int) override {
        return windata::NetRegistryData{"k", path, {}, {}};
    }
    // Keeps an absent error absent and brackets any other text; checked below through the
    // connector's formatError slot.
    result::Error formatError(const result::Error& err) override {
        return err ? result::Error("[" + err.Text() + "]") : err;
    }
};

std::shared_ptr<windata::WinExec> Exec(const std::string& key, const std::string& command) {
    auto e = std::make_shared<windata::WinExec>();
    e->Key = key;
    e->Command = command;
    return e;
}

std::shared_ptr<windata::RegistryRequest> Reg(const std::string& key, const std::string& path) {
    auto r = std::make_shared<windata::RegistryRequest>();
    r->Key = key;
    r->Command = path;
    return r;
}

TEST(BatchTest, StoresEveryResultAndCountsByTheRule) {
    WMIConnector conn(nullptr, std::make_shared<FixedOperations>());
    EXPECT_TRUE(conn.DoesSupport(4));
    EXPECT_FALSE(conn.DoesSupport(2 | 1));

    // Five items, three of which fail; the fill still returns no error, because only a refused
    // batch is one.
    EXPECT_FALSE(conn.FillCacheForCommands(
        {Exec("ver", "ver"), Exec("denied", "denied"), Exec("missing", "missing"),
         Reg("soft", "HKLM\\SOFTWARE"), Reg("nokey", "HKLM\\missing")},
        true));
    // One count per item, one more inside each command and registry read.
    EXPECT_EQ(conn.totalCmds, 10);
    EXPECT_EQ(conn.totalCmdErrors, 3);  // the three failed items at fill time
    // Two of the failures carry not-found texts yet were counted as errors; the not-found count
    // grows only when a lookup applies the rule.
    EXPECT_EQ(conn.totalCmdNotFound, 0);

    std::string seen;
    auto keep = [&](const std::string& s) {
        seen = s;
        return std::string("ok");
    };
    EXPECT_EQ(conn.CachedExecData("ver", false, keep), "ok");
    EXPECT_EQ(seen, "  out of ver\r\n");  // stored as the runner gave it
    // A stored failure is classified on every lookup and never reaches the callback.
    seen.clear();
    // Each lookup of the stored failure counts again, taking the errors from 3 to 5.
    EXPECT_EQ(conn.CachedExecData("denied", false, keep), "failed");
    EXPECT_EQ(conn.CachedExecData("denied", false, keep), "failed");
    EXPECT_EQ(seen, "");
    EXPECT_EQ(conn.totalCmdErrors, 5);
    // The stored not-found text answers nop and gives the first not-found count.
    EXPECT_EQ(conn.CachedExecData("missing", false, keep), "nop");
    EXPECT_EQ(conn.totalCmdNotFound, 1);

    std::string path;
    auto tree = [&](const windata::NetRegistryData& t) {
        path = t.Path + "=" + t.Properties.at("V");
        return std::string("partial");
    };
    // The callback's return value is the lookup's status.
    EXPECT_EQ(conn.CachedRegistryData("soft", false, tree), "partial");
    EXPECT_EQ(path, "HKLM\\SOFTWARE=1");
    // "nokey" stored both a tree and an error; the error is checked first, so the rule answers and
    // the tree is not handed over.
    EXPECT_EQ(conn.CachedRegistryData("nokey", false, tree), "nop");
    EXPECT_EQ(conn.totalCmdNotFound, 2);

    // Keys of another kind, or not declared: "failed" without counting.
    int64_t errors = conn.totalCmdErrors;
    // "ver" lives only in the command cache, so the WMI lookup misses it.
    EXPECT_EQ(conn.CachedWMIData("ver", false, [](const windata::WMIRows&) { return "ok"; }),
              "failed");
    EXPECT_EQ(conn.CachedExecData("soft", false, keep), "failed");
    EXPECT_EQ(conn.totalCmdErrors, errors);

    types::DiscoveryTarget target;
    target.TotalCmds = 99;
    // Overwrites the target's counters, replacing the 99 set above.
    conn.FillCommandCounts(target);
    EXPECT_EQ(target.TotalCmds, conn.totalCmds);
    EXPECT_EQ(target.TotalCmdErrors, conn.totalCmdErrors);
    EXPECT_EQ(target.TotalCmdNotFound, conn.totalCmdNotFound);
}

TEST(BatchTest, EachBatchReplacesTheLastAndARefusedOneChangesNothing) {
    WMIConnector conn(nullptr, std::make_shared<FixedOperations>());
    auto ok = [](const std::string&) { return std::string("ok"); };
    // The base batch; false means accepted, since the call returns an error value.
    ASSERT_FALSE(conn.FillCacheForCommands({Exec("base", "ver")}, true));
    ASSERT_EQ(conn.CachedExecData("base", false, ok), "ok");

    int64_t cmds = conn.totalCmds;
    // A duplicate key and an empty key are each refused (true is an error); the unchanged
    // totalCmds shows that nothing ran.
    EXPECT_TRUE(conn.FillCacheForCommands({Exec("a", "x"), Exec("a", "y")}, false));
    EXPECT_TRUE(conn.FillCacheForCommands({Exec("b", "x"), Exec("", "y")}, false));
    EXPECT_EQ(conn.totalCmds, cmds);  // nothing ran
    // The refused batches left the first batch's results readable.
    EXPECT_EQ(conn.CachedExecData("base", false, ok), "ok");

    ASSERT_FALSE(conn.FillCacheForCommands({Exec("detail", "ver")}, false));
    EXPECT_EQ(conn.CachedExecData("detail", false, ok), "ok");
    // An accepted batch empties the caches first, so the earlier key is gone.
    EXPECT_EQ(conn.CachedExecData("base", false, ok), "failed");
}

TEST(BatchTest, AReleasedKeyIsGoneAndTheOthersStay) {
    WMIConnector conn(nullptr, std::make_shared<FixedOperations>());
    ASSERT_FALSE(
        conn.FillCacheForCommands({Exec("ver", "ver"), Exec("denied", "denied"),
                                   Reg("soft", "HKLM\\SOFTWARE"), Reg("other", "HKLM\\SOFTWARE")},
                                  false));
    auto ok = [](const std::string&) { return std::string("ok"); };
    conn.ReleaseCached("ver");
    conn.ReleaseCached("denied");
    // Releasing a key never stored has no visible effect.
    conn.ReleaseCached("never stored");
    int64_t errors = conn.totalCmdErrors;
    // Gone: "failed" as for a key never declared, and nothing counted.
    EXPECT_EQ(conn.CachedExecData("ver", false, ok), "failed");
    EXPECT_EQ(conn.CachedExecData("denied", false, ok), "failed");
    EXPECT_EQ(conn.totalCmdErrors, errors);
    // Releasing command keys leaves registry entries alone.
    EXPECT_TRUE(conn.CachedRegistry.Has("soft"));

    // Taking a tree hands it over once, to be changed; then it is gone.
    std::string taken;
    // The take callback gets a mutable tree and may move values out of it.
    auto take = [&](windata::NetRegistryData& t) {
        taken = std::move(t.Properties.at("V"));
        return std::string("partial");
    };
    EXPECT_EQ(conn.TakeCachedRegistryData("soft", false, take), "partial");
    EXPECT_EQ(taken, "1");
    EXPECT_FALSE(conn.CachedRegistry.Has("soft"));
    EXPECT_EQ(conn.TakeCachedRegistryData("soft", false, take), "failed");
    // "other" has the same path but its own entry, untouched by taking "soft".
    EXPECT_EQ(conn.CachedRegistryData("other", false,
                                      [](const windata::NetRegistryData& t) {
                                          return t.Properties.at("V") == "1" ? "ok" : "failed";
                                      }),
              "ok");
}

TEST(BatchTest, TakingAStoredFailureAnswersTheRule) {
    WMIConnector conn(nullptr, std::make_shared<FixedOperations>());
    ASSERT_FALSE(conn.FillCacheForCommands({Reg("nokey", "HKLM\\missing")}, false));
    int64_t notFound = conn.totalCmdNotFound;
    // The stored error is classified and counted as not found; the callback is never reached.
    EXPECT_EQ(
        conn.TakeCachedRegistryData("nokey", false, [](windata::NetRegistryData&) { return "ok"; }),
        "nop");
    EXPECT_EQ(conn.totalCmdNotFound, notFound + 1);
    // Taking removes the entry even when it held an error.
    EXPECT_FALSE(conn.CachedRegistry.Has("nokey"));
}

TEST(DirectReadTest, AnswersTheCallbackOrTheRule) {
    WMIConnector conn(nullptr, std::make_shared<FixedOperations>());
    std::string seen;
    auto keep = [&](const std::string& s) {
        seen = s;
        return std::string("ok");
    };
    // Direct reads skip the batch check, so an empty key is accepted; the output arrives trimmed,
    // unlike the cached copy.
    EXPECT_EQ(conn.GetExecData(*Exec("", "ver"), false, keep), "ok");
    EXPECT_EQ(seen, "out of ver");  // surrounding white space removed
    // The fixed runner echoes the command it was given, which here is powershell.exe rather than
    // the script text.
    EXPECT_EQ(conn.GetPowerShellData("Get-Date", false, keep), "ok");
    EXPECT_EQ(seen, "out of powershell.exe");
    // Partial output does not rescue a read that also returned an error.
    EXPECT_EQ(conn.GetExecData(*Exec("", "denied"), false, keep), "failed");
    EXPECT_EQ(conn.GetUrlData("http://x", "", nullptr, false, keep), "ok");
    EXPECT_EQ(seen, "body");
    EXPECT_EQ(conn.GetRegistryData(*Reg("", "HKLM\\missing"), false,
                                   [](const windata::NetRegistryData&) { return "ok"; }),
              "nop");
    // The connector's registry slots are bound to the operations: the key-tree reader answers with
    // the path it was given, and formatError brackets the text.
    ASSERT_TRUE(conn.getRegistryDataImpl);
    EXPECT_EQ(conn.getRegistryDataImpl("HKLM\\x", {}, 0).value().Path, "HKLM\\x");
    EXPECT_EQ(conn.formatError(result::Error("x")).Text(), "[x]");

    int calls = 0;
    // The callback runs exactly once; its answer "partial" shows it got empty output and empty
    // error text.
    EXPECT_EQ(conn.Execute(0, std::any(), true,
                           [&](const std::string& out, const std::string& err) {
                               calls++;
                               return out.empty() && err.empty() ? "partial" : "ok";
                           }),
              "partial");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(conn.RunMSSQLQuery("server=x", "SELECT 1").error().Text(), "not implemented");
}

TEST(DirectReadTest, WithoutOperationsEveryNonWmiReadFails) {
    // Without operations, command and URL reads fail without calling the callback, and a batch of
    // commands is still accepted, but its key then reads as failed.
    WMIConnector conn(nullptr, nullptr);
    auto never = [](const std::string&) -> std::string {
        ADD_FAILURE() << "callback called";
        return "ok";
    };
    EXPECT_EQ(conn.GetExecData(*Exec("", "ver"), false, never), "failed");
    EXPECT_EQ(conn.GetUrlData("http://x", "GET", nullptr, false, never), "failed");
    EXPECT_FALSE(conn.FillCacheForCommands({Exec("e", "ver")}, false));
    EXPECT_EQ(conn.CachedExecData("e", false, never), "failed");
}

}  // namespace
}  // namespace quillet::connectors
