// Test tool: one pass of the agent's run sequence that leaves two workers
// blocked for good, as a pass does whose WMI query outlived the WMI time-out
// and whose database call was given up after its grace. The pass runs with
// the agent's own options, logger, console and result line; the server, the
// identity and the discovery are left out (nothing leaves the machine), and
// the payload step does only this:
//  - a WMI query through the local connector whose COM work never ends (the
//    query hook holds the worker thread inside it, after COM and the WMI
//    connection are set up), answered "timeout" after -wmi-timeout, and a
//    WMI method call queued behind it, answered "timeout" as well;
//  - a database session call that never returns and whose cancel does
//    nothing, given up after its limit and grace.
// It logs what each one gave and then returns from the pass, so the process
// ends with both threads still blocked. The end-to-end test checks that it
// ends, with its result line and its log lines written.
//
// With QUILLET_BLOCKED_RELEASE set, the WMI worker is let go once the pass
// (and its logger) has ended, and the process ends when the worker is done
// with the query and the method call: what a worker that outlives the pass
// does then (with -debug, a query's trace) must reach neither the log nor
// standard error.
#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "cmd/quillet/agent_steps.h"
#include "cmd/quillet/console.h"
#include "cmd/quillet/run.h"
#include "pkg/agent-types/connectors/database/session_worker.h"
#include "pkg/agent-types/connectors/local_operations.h"
#include "pkg/agent-types/connectors/wmi_client.h"
#include "pkg/agent-types/connectors/wmi_connector.h"
#include "pkg/agent-types/types/payload.h"
#include "pkg/platform/env_text.h"
#include "pkg/platform/utf16.h"

namespace {

using namespace quillet;

// Never set: a wait on it never ends.
HANDLE Never() {
    static HANDLE never = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return never;
}

// Set once the pass is over when the WMI worker is to be let go.
HANDLE Release() {
    static HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return release;
}

class BlockedSteps : public cmd::AgentSteps {
  public:
    bool ParseURLKey(cmd::RunContext& ctx) override {
        ctx.settings.Norvane.BaseURL = "https://127.0.0.1:9";
        ctx.settings.Norvane.PublicKey = "not used";
        return true;
    }
    bool FetchServerLists(cmd::RunContext&) override { return true; }
    void ParsePublicKey(cmd::RunContext&) override {}
    remote_tools::UpdateResult CheckForUpdate(cmd::RunContext&) override {
        return {remote_tools::UpdateOutcome::ServerAnswered, 204};
    }
    result::Result<std::string> AgentIdentity(cmd::RunContext&) override {
        return std::string("blocked-exit-test");
    }
    void BuildDiscovery(cmd::RunContext&) override {}

    std::shared_ptr<types::Payload> GetPayload(cmd::RunContext& ctx) override {
        const nvxlogger::Logger& log = ctx.logger();

        // Set once the worker is inside the query's COM work.
        static HANDLE inside = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        connectors::SetQueryHookForTesting([](const std::string&) {
            ::SetEvent(inside);
            ::WaitForSingleObject(Release(), INFINITE);
        });
        connectors::WMIConnector wmi(&ctx.settings, connectors::NewLocalOperations());
        windata::WMIQuery query;
        query.Key = "bios";
        query.Table = "Win32_BIOS";
        query.Columns = {"Name"};
        auto rows = wmi.getWMIData(query);
        log->Infof("blocked WMI query: %v", rows.error());
        // The worker's first start (COM and the WMI connection) may take
        // longer than the time-out: the pass ends once it is held inside.
        log->Infof("WMI worker held inside the query: %t",
                   ::WaitForSingleObject(inside, 60000) == WAIT_OBJECT_0);
        // A method call waits behind it and is answered "timeout" too.
        windata::WMIQuery methods;
        methods.Key = "volumes";
        methods.Table = "Win32_EncryptableVolume";
        methods.Namespace = R"(cimv2\Security\MicrosoftVolumeEncryption)";
        methods.Columns = {"DeviceID"};
        methods.Methods = {
            windata::MethodInvocation{"GetProtectionStatus", {}, "ProtectionStatus"}};
        log->Infof("blocked WMI method call: %v", wmi.getWMIData(methods).error());

        database::SessionWorker worker(std::chrono::milliseconds(500));
        const database::JobEnd end = worker.Run(
            [](database::CallWatch& watch) {
                watch.Arm(std::chrono::milliseconds(500), [] {});
                ::WaitForSingleObject(Never(), INFINITE);
            },
            std::chrono::milliseconds(500));
        log->Infof("blocked database call given up: %t", end == database::JobEnd::GivenUp);
        return std::make_shared<types::Payload>();
    }
    void PreparePayload(cmd::RunContext&, types::Payload&, const cmd::TargetFields&) override {}
    std::shared_ptr<types::Payload> ClusterPayload(types::Payload&) override { return nullptr; }
    void PropagateTargetData(types::Payload&, types::Payload&) override {}
    bool PostPayload(cmd::RunContext&, types::Payload&) override { return true; }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(platform::Narrow(argv[i]));
    BlockedSteps steps;
    const int code = cmd::Run(args, steps, cmd::ProcessConsole(), "blocked-exit-test");
    if (platform::EnvironmentVariable("QUILLET_BLOCKED_RELEASE").value_or("").empty()) return code;
    ::SetEvent(Release());
    // A query without a limit runs once the worker is done with all before it.
    connectors::Client after;
    (void)after
        .Query("select * from Win32_OperatingSystem ", {"Caption"}, {},
               std::chrono::nanoseconds::zero(), {})
        .err;
    return code;
}
