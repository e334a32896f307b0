// The product table of an Oracle home through sqlplus, its query script in a
// private directory that is removed afterwards.
#include "pkg/agent-types/modules/windows/oracle.h"
#include "pkg/platform/program_trust.h"

namespace quillet::windows {

using platform::CmdArg;
using types::DiscoveryScoreStatus;

namespace {

// The script selects every row of product_component_version and then exits, so sqlplus returns
// after the one query instead of waiting for more input.
constexpr char kScript[] =
    "select PRODUCT, VERSION, STATUS from product_component_version;\r\nexit;";

// Copies the run's output into the caller's string even when it is empty; an empty output scores
// partial and any other output scores ok.
DiscoveryScoreStatus Keep(std::string& into, const std::string& out) {
    into = out;
    return out.empty() ? types::DiscoveryScorePartial : types::DiscoveryScoreOK;
}

}  // namespace

DiscoveryScoreStatus OracleProducts(AppDiscovery& d, std::string& output) {
    windowsModule& m = d.m;
    // Only a connector that supports local access gets this far, so a remote run returns Nop
    // without scoring, making a directory or running sqlplus.
    if (!m.Connector || !m.Connector->DoesSupport(connectors::SupportLocal)) {
        // The remote form would write the script where others may change it.
        if (m.Logger) m.Logger->Info("Oracle products not read: no local machine access");
        return types::DiscoveryScoreNop;
    }
    auto program = d.ProgramToRun("sqlplus");
    if (!program.ok()) return types::DiscoveryScoreFailed;
    // Each call makes a new directory, so the script path differs on every run and an earlier
    // run's file is never reused.
    auto dir = platform::MakePrivateDirectory("quillet-oracle");
    if (!dir.ok()) {
        if (m.Logger) m.Logger->Errorf("%s: no script directory: %s", d.Key(), dir.error().Text());
        d.Score(types::DiscoveryScoreFailed);
        return types::DiscoveryScoreFailed;
    }
    std::string script = dir.value() + "\\nvx_oracle_sql.txt";
    // Starts as failed, so a script that cannot be written gives failed both as the recorded score
    // and as the return value.
    DiscoveryScoreStatus status = types::DiscoveryScoreFailed;
    if (auto err = platform::WriteNewFile(script, kScript)) {
        if (m.Logger) m.Logger->Errorf("%s: script not written: %s", d.Key(), err.Text());
        d.Score(status);
    } else {
        // The output reaches `output` only through Keep; "-M \"HTML ON\"" makes sqlplus print the
        // HTML table that OracleParseProducts reads, and the script is passed after "@".
        status = d.Exec(
            std::string(),
            {CmdArg::Value(program.value()), CmdArg::Literal("-L"), CmdArg::Literal("-S"),
             CmdArg::Literal("-M"), CmdArg::Literal("\"HTML ON\""), CmdArg::Literal("/"),
             CmdArg::Literal("AS"), CmdArg::Literal("SYSDBA"), CmdArg::Value("@" + script)},
            [&](const std::string& out) { return Keep(output, out); }, false);
    }
    // The directory is removed after both the failed-write path and the run; a failed removal is
    // only logged and does not change the returned status.
    if (auto err = platform::RemovePrivateDirectory(dir.value()); err && m.Logger)
        m.Logger->Errorf("%s: script directory not removed: %s", d.Key(), err.Text());
    return status;
}

}  // namespace quillet::windows
