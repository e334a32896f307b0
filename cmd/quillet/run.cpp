#include "cmd/quillet/run.h"

#include <algorithm>
#include <cctype>

#include "cmd/quillet/apply_options.h"
#include "cmd/quillet/output_secrets.h"
#include "cmd/quillet/result_line.h"
#include "cmd/quillet/stdlog.h"
#include "pkg/agent-types/settings/leveldata_read.h"
#include "pkg/agent-types/utils/regex.h"

namespace quillet::cmd {

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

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

// Steps 2 onwards, once the command line has been parsed.
void Pass(RunContext& ctx, RunSteps& steps) {
    settings::Settings& s = ctx.settings;
    const Options& o = ctx.options();

    s.Init();

    std::unique_ptr<LoggerEnd> end;
    if (o.quiet) {
        s.Logger = steps.NewNoLogger();
        ctx.console.Silence();
    } else {
        if (o.extendedLogs || o.debug) s.Log.Level = "debug";
        nvxlogger::Options lo;
        lo.debug = Lower(s.Log.Level) == "debug";
        lo.unifiedLogFile = true;
        lo.displayName = "Quillet";
        lo.version = ctx.version;
        s.Logger = steps.NewLogger(lo);
        end = std::make_unique<LoggerEnd>(s.Logger);
    }
    const nvxlogger::Logger& log = s.Logger;
    // The sudo password is known from the command line on: no later line
    // carries it.
    MaskSecretsInOutput(s, {o.sudoPassword});
    // Pattern failures of the shared regular-expression wrapper go to this log.
    utils::SetRegexErrorHandler(
        [weak = std::weak_ptr<nvxlogger::NvxLogger>(s.Logger)](const std::string& message) {
            if (auto logger = weak.lock()) logger->Errorf("%s", message);
        });

    ApplyOptions(o, s);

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
        PrintResult(ctx, false, false, false);
        return;
    }
    if (!o.host.empty()) s.Norvane.BaseURL = o.host;

    if (!o.offline && !steps.FetchServerLists(ctx)) {
        StdLog(ctx.console, "NVX server is not available: " + s.Norvane.BaseURL);
        PrintResult(ctx, false, false, false);
        return;
    }

    steps.ParsePublicKey(ctx);
    if (!o.offline && !s.DeveloperMode && ctx.platformTag != "agent_config") {
        UpdateResult update = steps.CheckForUpdate(ctx);
        if (update.updated) {
            log->Info("Update Complete");
            return;
        }
        if (update.code == kUpdateSignatureMissing || update.code == kUpdateSignatureInvalid)
            return;
        log->Infof("No Update, continuing to discover - code [%d]", update.code);
    }

    result::Result<std::string> agentId = steps.AgentIdentity(ctx);
    if (!agentId.ok()) {
        // Without an identity the payload cannot be attributed; nothing is sent.
        log->Errorf("cannot make the agent identity: %v", agentId.error());
        StdLog(ctx.console, "cannot make the agent identity: " + agentId.error().Text());
        return;
    }

    ApplyExplicitOptions(ctx.commandLine, s);

    s.PrintToLog();
    s.SetOverrideOptions();
    result::Result<std::string> jobId = steps.NewJobId();
    if (!jobId.ok()) {
        log->Errorf("cannot make the job identifier: %v", jobId.error());
        StdLog(ctx.console, "cannot make the job identifier: " + jobId.error().Text());
        return;
    }
    s.VServerTask.JobID = jobId.value();
    s.VServerTask.Level = 2;
    s.VServerTask.Platform = "windows";
    LoadLevelData(ctx, steps);
    // The task's database logins are known now too.
    MaskSecretsInOutput(s, {o.sudoPassword});

    steps.BuildDiscovery(ctx);

    TargetFields fields;
    fields.userName = steps.CurrentUserName();
    if (fields.userName.empty()) fields.userName = "Unknown";
    fields.startTime = steps.Now();

    std::shared_ptr<types::Payload> payload = steps.GetPayload(ctx);
    if (!payload) return;

    fields.jobId = agentId.value();
    fields.filterServices =
        s.Ignore.IgnoredServiceNames.empty() || s.Ignore.IgnoredServiceCmdArgs.empty();
    fields.filterSoftware = o.offline;
    steps.PreparePayload(ctx, *payload, fields);

    if (!steps.PostPayload(ctx, *payload)) {
        PrintResult(ctx, true, true, false);
        return;
    }
    if (std::shared_ptr<types::Payload> cluster = steps.ClusterPayload(*payload)) {
        steps.PropagateTargetData(*payload, *cluster);
        if (!steps.PostPayload(ctx, *cluster)) {
            PrintResult(ctx, true, true, false, {"cluster"});
            return;
        }
    }
    if (!o.offline) PrintResult(ctx, true, true, true);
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
