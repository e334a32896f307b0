#include "cmd/quillet/run.h"

#include "cmd/quillet/apply_options.h"
#include "cmd/quillet/output_secrets.h"
#include "cmd/quillet/result_line.h"
#include "cmd/quillet/run_end.h"
#include "cmd/quillet/stdlog.h"
#include "pkg/agent-types/settings/leveldata_read.h"
#include "pkg/agent-types/utils/regex.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"

namespace quillet::cmd {

namespace {

// Ends the file logger on every way out of the run once it exists.
class LoggerEnd {
  public:
    explicit LoggerEnd(nvxlogger::Logger logger) : logger_(std::move(logger)) {}
    ~LoggerEnd() {
        if (logger_) logger_->EndLogger();
    }
    LoggerEnd(const LoggerEnd&) = delete;
    LoggerEnd& operator=(const LoggerEnd&) = delete;

  private:
    nvxlogger::Logger logger_;
};

// The third-level work of a task supplier, from the file that kLevelDataVariable
// names: the task becomes a third-level one. A file that cannot be read or
// does not parse is refused with its error and the pass goes on at level 2.
void LoadLevelData(RunContext& ctx, RunSteps& steps) {
    const std::string path = steps.Getenv(kLevelDataVariable).value_or("");
    if (path.empty()) return;
    auto text = steps.ReadBoundedFile(path, settings::kMaxLevelDataBytes);
    auto parsed = text.ok() ? settings::ParseLevelDataTask(text.value())
                            : result::Result<settings::LevelDataTask>(text.error());
    if (!parsed.ok()) {
        const std::string message = std::string("level data refused (") + kLevelDataVariable + "=" +
                                    path + "): " + parsed.error().Text();
        ctx.logger()->Errorf("%s", message);
        StdLog(ctx.console, message);
        return;
    }
    settings::LevelDataTask& t = parsed.value();
    settings::VServerTask& task = ctx.settings.VServerTask;
    task.Level = 3;
    task.CollectDBInfo = t.CollectDBInfo;
    task.CollectDBUsers = t.CollectDBUsers;
    task.IgnoreLoginNames = t.IgnoreLoginNames;
    task.MaxTimeout = t.MaxTimeout;
    task.DBCredentials = std::move(t.DBCredentials);
    ctx.levelData = std::move(t.Data);
    ctx.logger()->Infof("level data read from %s: %d database specs, %d file specs", path,
                        ctx.levelData->State.Discoveries.DBs.size(),
                        ctx.levelData->State.Discoveries.AppCompCfgs.size());
}

// What the pass does without (an option value it does not take), in the log
// and on standard error.
void Warn(RunContext& ctx, const std::string& message) {
    ctx.logger()->Warningf("%s", message);
    StdLog(ctx.console, "WARNING: " + message);
}

// A step's answer: nothing to go on with the pass, or the way it ends.
using Step = std::optional<RunEnd>;

// The file logger, or the silent one with the quiet option; the returned
// owner ends the file logger when the pass is over.
std::unique_ptr<LoggerEnd> StartLogger(RunContext& ctx, RunSteps& steps) {
    settings::Settings& s = ctx.settings;
    const Options& o = ctx.options();
    if (o.quiet) {
        s.Logger = steps.NewNoLogger();
        ctx.console.Silence();
        return nullptr;
    }
    if (o.extendedLogs || o.debug) s.Log.Level = "debug";
    nvxlogger::Options lo;
    lo.debug = unicode::AsciiEqualFold(s.Log.Level, "debug");
    lo.unifiedLogFile = true;
    lo.displayName = "Quillet";
    lo.version = ctx.version;
    s.Logger = steps.NewLogger(lo);
    return std::make_unique<LoggerEnd>(s.Logger);
}

// The sudo password is known from the command line on: no later line carries
// it. Pattern failures of the shared regular-expression wrapper go to the log.
void GuardOutput(RunContext& ctx) {
    settings::Settings& s = ctx.settings;
    MaskSecretsInOutput(s, {ctx.options().sudoPassword});
    utils::SetRegexErrorHandler(
        [weak = std::weak_ptr<nvxlogger::NvxLogger>(s.Logger)](const std::string& message) {
            if (auto logger = weak.lock()) logger->Errorf("%s", message);
        });
}

// The server address and public key from the configuration, else from the
// environment; the host option replaces an address that was found.
Step ReadAddressAndKey(RunContext& ctx, RunSteps& steps) {
    settings::Settings& s = ctx.settings;
    s.DeveloperMode = false;
    if (!steps.ParseURLKey(ctx)) {
        s.Norvane.BaseURL = steps.Getenv("NVX_URL").value_or("");
        auto key = steps.ReadKeyFile(steps.Getenv("NVX_KEY").value_or(""));
        if (!key.ok()) {
            if (!key.error().Text().empty()) StdLog(ctx.console, key.error().Text());
            StdLog(ctx.console, "NVX KEY is not a valid file");
        } else {
            s.Norvane.PublicKey = key.value();
            s.DeveloperMode = true;
        }
    }
    if (s.Norvane.BaseURL.empty() || s.Norvane.PublicKey.empty()) {
        StdLog(ctx.console, "NVX URL is not set");
        return RunEnd::NoAddressOrKey;
    }
    if (!ctx.options().host.empty()) s.Norvane.BaseURL = ctx.options().host;
    return std::nullopt;
}

// The check-in for the server's lists; the offline mode does without.
Step CheckIn(RunContext& ctx, RunSteps& steps) {
    if (ctx.options().offline || steps.FetchServerLists(ctx)) return std::nullopt;
    StdLog(ctx.console, "NVX server is not available: " + ctx.settings.Norvane.BaseURL);
    return RunEnd::CheckInFailed;
}

// The update check, unless offline, configured from the environment, or for
// the configuration platform. An applied or refused update ends the pass.
Step AskForUpdate(RunContext& ctx, RunSteps& steps) {
    const settings::Settings& s = ctx.settings;
    steps.ParsePublicKey(ctx);
    if (ctx.options().offline || s.DeveloperMode || ctx.platformTag == "agent_config")
        return std::nullopt;
    using remote_tools::UpdateOutcome;
    const remote_tools::UpdateResult update = steps.CheckForUpdate(ctx);
    switch (update.outcome) {
        case UpdateOutcome::Applied:
            s.Logger->Info("Update Complete");
            return RunEnd::UpdateApplied;
        case UpdateOutcome::SignatureMissing:
        case UpdateOutcome::SignatureInvalid:
            return RunEnd::UpdateRefused;
        default:
            s.Logger->Infof("No Update, continuing to discover - code [%d]", update.Code());
            return std::nullopt;
    }
}

// The explicit options, the logged settings and the task's identity and
// level (a task supplier's level data makes it a third-level one).
Step SetUpTask(RunContext& ctx, RunSteps& steps) {
    settings::Settings& s = ctx.settings;
    const nvxlogger::Logger& log = s.Logger;
    ApplyExplicitOptions(ctx.commandLine, s);

    s.PrintToLog();
    s.SetOverrideOptions();
    result::Result<std::string> jobId = steps.NewJobId();
    if (!jobId.ok()) {
        log->Errorf("cannot make the job identifier: %v", jobId.error());
        StdLog(ctx.console, "cannot make the job identifier: " + jobId.error().Text());
        return RunEnd::NoJobId;
    }
    s.VServerTask.JobID = jobId.value();
    s.VServerTask.Level = 2;
    s.VServerTask.Platform = "windows";
    LoadLevelData(ctx, steps);
    // The task's database logins are known now too.
    MaskSecretsInOutput(s, {ctx.options().sudoPassword});
    return std::nullopt;
}

// The host's payload, then the cluster node's with the host's target data.
RunEnd Deliver(RunContext& ctx, RunSteps& steps, types::Payload& payload) {
    if (!steps.PostPayload(ctx, payload)) return RunEnd::HostDeliveryFailed;
    if (std::shared_ptr<types::Payload> cluster = steps.ClusterPayload(payload)) {
        steps.PropagateTargetData(payload, *cluster);
        if (!steps.PostPayload(ctx, *cluster)) return RunEnd::ClusterDeliveryFailed;
    }
    return ctx.options().offline ? RunEnd::DeliveredOffline : RunEnd::Delivered;
}

// Discovery, preparation and delivery under the agent identity.
RunEnd Discover(RunContext& ctx, RunSteps& steps, const std::string& agentId) {
    const settings::Settings& s = ctx.settings;
    steps.BuildDiscovery(ctx);

    TargetFields fields;
    fields.userName = steps.CurrentUserName();
    if (fields.userName.empty()) fields.userName = "Unknown";
    fields.startTime = steps.Now();

    std::shared_ptr<types::Payload> payload = steps.GetPayload(ctx);
    if (!payload) return RunEnd::NoPayload;

    fields.jobId = agentId;
    fields.filterServices =
        s.Ignore.IgnoredServiceNames.empty() || s.Ignore.IgnoredServiceCmdArgs.empty();
    fields.filterSoftware = ctx.options().offline;
    steps.PreparePayload(ctx, *payload, fields);
    return Deliver(ctx, steps, *payload);
}

// The pass from the options on, with the logger in place.
RunEnd Sequence(RunContext& ctx, RunSteps& steps) {
    GuardOutput(ctx);
    for (const std::string& warning : ApplyOptions(ctx.options(), ctx.settings)) Warn(ctx, warning);
    if (Step end = ReadAddressAndKey(ctx, steps)) return *end;
    if (Step end = CheckIn(ctx, steps)) return *end;
    if (Step end = AskForUpdate(ctx, steps)) return *end;

    result::Result<std::string> agentId = steps.AgentIdentity(ctx);
    if (agentId.ok() && agentId.value().empty()) agentId = result::Error("the identity is empty");
    if (!agentId.ok()) {
        // Without an identity the payload cannot be attributed; nothing is sent.
        ctx.logger()->Errorf("cannot make the agent identity: %v", agentId.error());
        StdLog(ctx.console, "cannot make the agent identity: " + agentId.error().Text());
        return RunEnd::NoIdentity;
    }
    if (Step end = SetUpTask(ctx, steps)) return *end;
    return Discover(ctx, steps, agentId.value());
}

// Steps 2 onwards, once the command line has been parsed: the pass, then the
// result line its ending calls for, before the logger ends.
RunEnd Pass(RunContext& ctx, RunSteps& steps) {
    ctx.settings.Init();
    std::unique_ptr<LoggerEnd> loggerEnd = StartLogger(ctx, steps);
    const RunEnd end = Sequence(ctx, steps);
    const EndLine line = EndLineOf(end);
    if (line.printed) PrintResult(ctx, line.connection, line.collected, line.queued, line.extra);
    return end;
}

}  // namespace

void PrintResult(RunContext& ctx, bool connection, bool collected, bool queued,
                 const std::vector<std::string>& extra) {
    if (ctx.options().quiet) return;
    ctx.console.Out(ResultLine(connection, collected, queued, extra));
}

int Run(const std::vector<std::string>& args, RunSteps& steps, Console& console,
        const std::string& version) {
    CommandLine cl(args.empty() ? std::string("quillet") : args[0]);
    std::vector<std::string> rest;
    if (args.size() > 1) rest.assign(args.begin() + 1, args.end());
    switch (cl.Parse(rest)) {
        case FlagSet::Outcome::Error:
            console.Err(cl.Flags().Diagnostic());
            return 2;
        case FlagSet::Outcome::Help:
            console.Err(cl.Flags().Diagnostic());
            return 0;
        case FlagSet::Outcome::Ok:
            break;
    }
    if (cl.Get().version) {
        console.Out(version + "\n");
        return 0;
    }
    settings::Settings s;
    RunContext ctx{s, cl, console, version, "", {}};
    Pass(ctx, steps);
    return 0;
}

}  // namespace quillet::cmd
