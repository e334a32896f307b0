// The run sequence and each of its endings, with fakes behind every step.
#include "cmd/quillet/run.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "cmd/quillet/result_line.h"
#include "cmd/quillet/stdlog.h"
#include "pkg/nvx-shared/json/writer.h"
#include "pkg/nvx-shared/nvxlogger/global_config.h"
#include "pkg/nvx-shared/nvxlogger/output.h"
#include "pkg/nvx-shared/nvxlogger/secret_texts.h"
#include "test/support/testsupport.h"

namespace quillet::cmd {
namespace {

using remote_tools::UpdateOutcome;

// The expected standard output of an ending that prints no result line. Quiet runs and the early
// endings without a line compare against it.
const std::string kNone = "";
// Result lines as ResultLine writes them, without a trailing newline. kFalse is the all-false line
// of the endings before the server's lists arrive, and kTrue is the line of a full delivery.
const std::string kFalse =
    R"({"data_collected":false,"job_queued":false,"nvx_connection":false, "payload": regular})";
const std::string kTrue =
    R"({"data_collected":true,"job_queued":true,"nvx_connection":true, "payload": regular})";
// The host payload was not delivered: the server was reached and data collected, but no job was
// queued.
const std::string kHostFailed =
    R"({"data_collected":true,"job_queued":false,"nvx_connection":true, "payload": regular})";
// The same flags as kHostFailed, with cluster in the payload field, for a cluster node whose
// delivery failed.
const std::string kClusterFailed =
    R"({"data_collected":true,"job_queued":false,"nvx_connection":true, "payload": cluster})";

// Payloads are opaque to the run; the fake hands out distinct addresses.
struct FakePayload {
    // The fake hands out the address of this member as the payload pointer.
    int tag = 0;
};
// Uses the shared_ptr aliasing constructor: the result owns the FakePayload but points at its tag.
// Each call therefore yields a distinct address that lives as long as any copy, and the fake steps
// only ever compare these addresses.
std::shared_ptr<types::Payload> MakePayload() {
    auto holder = std::make_shared<FakePayload>();
    return std::shared_ptr<types::Payload>(holder, reinterpret_cast<types::Payload*>(&holder->tag));
}

// A scripted RunSteps: the public flags set before a run pick each step's outcome, and the fields
// after them record what the run passed in. Only the steps that mark progress append to calls.
// Getenv, the file reads, CurrentUserName and Now leave no entry, so call lists stay comparable
// across cases.
class FakeSteps : public RunSteps {
  public:
    // Behaviour.
    bool urlKeyFound = false;
    // ParseURLKey writes these only when urlKeyFound is set. A blockTag of agent_config keeps the
    // update check from being asked.
    std::string blockUrl = "https://block.example";
    std::string blockKey = "BLOCK KEY";
    std::string blockTag = "windows";
    // The in-memory environment and files that Getenv, ReadKeyFile and ReadBoundedFile answer
    // from.
    std::map<std::string, std::string> env;
    std::map<std::string, std::string> files;
    bool checkInOk = true;
    // By default the server answers 204, which the run logs as no update before going on.
    remote_tools::UpdateResult update{UpdateOutcome::ServerAnswered, 204};
    bool identityFails = false;
    // AgentIdentity returns this as a success even when it is empty, so the run itself must turn
    // an empty identity into an ending.
    std::string identity = "agent-id";
    bool jobIdFails = false;
    // CurrentUserName returns this; an empty name reaches TargetFields as Unknown.
    std::string userName = "HOST\\agent";
    bool havePayload = true;
    bool haveCluster = false;
    bool hostPostOk = true;
    bool clusterPostOk = true;
    // Server lists received at check-in.
    std::vector<std::string> serviceNames{"svc"};
    // FetchServerLists copies both lists into the ignore settings. When either list is empty, the
    // run sets filterServices.
    std::vector<std::string> serviceArgs{"arg"};
    // Becomes Ignore.UseSoftwareFile at check-in, unless the command line gives its own value.
    bool serverSoftwareSwitch = false;
    // Runs when the discovery is built: what the collectors would write.
    std::function<void(RunContext&)> duringDiscovery;

    // What happened.
    std::vector<std::string> calls;
    nvxlogger::Options loggerOptions;
    TargetFields fields;
    // Copies of the settings and the level data as BuildDiscovery saw them: everything the run
    // prepared from the options, the environment, the check-in and the level data before
    // discovery.
    settings::Settings seenAtBuild;
    std::optional<settings::LevelData> levelAtBuild;
    // BaseURL at the moment of check-in, to show that a -host override is already applied.
    std::string urlAtCheckIn;
    std::shared_ptr<types::Payload> host;
    std::shared_ptr<types::Payload> cluster;
    // Payload addresses in the order PostPayload received them.
    std::vector<types::Payload*> posted;

    // Records the options the run chose and returns a real logger, so tests can read the log it
    // wrote.
    nvxlogger::Logger NewLogger(const nvxlogger::Options& o) override {
        calls.push_back("NewLogger");
        loggerOptions = o;
        return Logger();
    }
    nvxlogger::Logger NewNoLogger() override {
        calls.push_back("NewNoLogger");
        return Logger();
    }
    // Without urlKeyFound the settings stay untouched, and the run falls back to NVX_URL and the
    // key file named by NVX_KEY.
    bool ParseURLKey(RunContext& ctx) override {
        calls.push_back("ParseURLKey");
        if (!urlKeyFound) return false;
        ctx.settings.Norvane.BaseURL = blockUrl;
        ctx.settings.Norvane.PublicKey = blockKey;
        ctx.platformTag = blockTag;
        return true;
    }
    std::optional<std::string> Getenv(const std::string& name) override {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    }
    // Follows the RunSteps contract. A missing file is an error with empty text, which the run
    // does not print. huge.pem yields a text that the run writes to standard error ahead of its
    // own messages.
    result::Result<std::string> ReadKeyFile(const std::string& path) override {
        if (path == "huge.pem") return result::Error("read huge.pem: too large");
        auto it = files.find(path);
        if (it == files.end()) return result::Error("");
        return it->second;
    }
    // Serves the level-data file. Its error texts begin with open or read and the path, and the
    // run quotes them after its level data refused prefix.
    result::Result<std::string> ReadBoundedFile(const std::string& path, size_t limit) override {
        auto it = files.find(path);
        if (it == files.end()) return result::Error("open " + path + ": cannot open the file");
        if (it->second.size() > limit) return result::Error("read " + path + ": too large");
        return it->second;
    }
    // Writes the fake server lists even when checkInOk is false, and only then reports the
    // outcome.
    bool FetchServerLists(RunContext& ctx) override {
        calls.push_back("FetchServerLists");
        urlAtCheckIn = ctx.settings.Norvane.BaseURL;
        ctx.settings.Ignore.IgnoredServiceNames = serviceNames;
        ctx.settings.Ignore.IgnoredServiceCmdArgs = serviceArgs;
        ctx.settings.Ignore.UseSoftwareFile = serverSoftwareSwitch;
        return checkInOk;
    }
    void ParsePublicKey(RunContext&) override { calls.push_back("ParsePublicKey"); }
    remote_tools::UpdateResult CheckForUpdate(RunContext&) override {
        calls.push_back("CheckForUpdate");
        return update;
    }
    result::Result<std::string> AgentIdentity(RunContext&) override {
        calls.push_back("AgentIdentity");
        if (identityFails) return result::Error("no random");
        return identity;
    }
    result::Result<std::string> NewJobId() override {
        calls.push_back("NewJobId");
        if (jobIdFails) return result::Error("no random");
        return std::string("job-id");
    }
    // Snapshots the settings before duringDiscovery runs, so the snapshot holds only what the run
    // prepared. The hook then logs the way collectors would, once the run's secrets are known.
    void BuildDiscovery(RunContext& ctx) override {
        calls.push_back("BuildDiscovery");
        seenAtBuild = ctx.settings;
        levelAtBuild = ctx.levelData;
        if (duringDiscovery) duringDiscovery(ctx);
    }
    std::string CurrentUserName() override { return userName; }
    // A fixed clock at one thousand seconds after the epoch, so startTime can be compared exactly.
    std::chrono::system_clock::time_point Now() override {
        return std::chrono::system_clock::time_point(std::chrono::seconds(1000));
    }
    // Makes a fresh payload on each call and keeps it in host, so later steps can check that they
    // got the same one.
    std::shared_ptr<types::Payload> GetPayload(RunContext&) override {
        calls.push_back("GetPayload");
        if (!havePayload) return nullptr;
        host = MakePayload();
        return host;
    }
    void PreparePayload(RunContext&, types::Payload& p, const TargetFields& f) override {
        calls.push_back("PreparePayload");
        // The run must prepare the very payload that GetPayload returned.
        EXPECT_EQ(&p, host.get());
        fields = f;
    }
    std::shared_ptr<types::Payload> ClusterPayload(types::Payload& h) override {
        calls.push_back("ClusterPayload");
        EXPECT_EQ(&h, host.get());
        // Makes a new cluster payload only when haveCluster is set. Otherwise it returns null, and
        // the pass ends without a second post.
        if (haveCluster) cluster = MakePayload();
        return haveCluster ? cluster : nullptr;
    }
    void PropagateTargetData(types::Payload& h, types::Payload& c) override {
        calls.push_back("PropagateTargetData");
        EXPECT_EQ(&h, host.get());
        EXPECT_EQ(&c, cluster.get());
    }
    bool PostPayload(RunContext&, types::Payload& p) override {
        posted.push_back(&p);
        // Tells the two payloads apart by address; any payload other than host counts as the
        // cluster node's.
        bool isHost = &p == host.get();
        calls.push_back(isHost ? "PostPayload(host)" : "PostPayload(cluster)");
        return isHost ? hostPostOk : clusterPostOk;
    }

  private:
    // Every fake logger writes a unified quillet log into the run-log scratch directory that
    // LastLog reads after the run.
    nvxlogger::Logger Logger() {
        nvxlogger::Options o;
        o.unifiedLogFile = true;
        std::string dir = testsupport::ScratchDir("run-log");
        // Keep the logger's switch file out of the host's /opt.
        nvxlogger::SetGlobalConfigPath(dir + "/nvxlogger.json");
        return nvxlogger::NvxLogger::NewLogger(dir, "quillet", o);
    }
};

// The log of the last run (its logger has ended when Run returns).
std::string LastLog() {
    return testsupport::ReadFile("scratch/run-log/quillet.log");
}

// A fake whose configuration comes from the environment (NVX_URL and NVX_KEY).
FakeSteps EnvSteps() {
    // urlKeyFound stays false, so ParseURLKey fails. The run then takes the address from NVX_URL
    // and the key text PEM from key.pem. The platform tag stays empty, and the update check is
    // never asked.
    FakeSteps f;
    f.env = {{"NVX_URL", "https://env.example"}, {"NVX_KEY", "key.pem"}};
    f.files = {{"key.pem", "PEM"}};
    return f;
}

// What one run left behind: its exit code and the console's standard output and standard error.
struct Outcome {
    int code = 0;
    std::string out;
    std::string err;
};

Outcome RunWith(FakeSteps& steps, std::vector<std::string> args) {
    // Run expects the program path first, as in argv; the usage text shows it as quillet.exe.
    args.insert(args.begin(), "quillet.exe");
    CaptureConsole console;
    Outcome o;
    // The version text that -version prints and that the logger options carry.
    o.code = Run(args, steps, console, "19.07.10.1756835544");
    o.out = console.out;
    o.err = console.err;
    // The run's secrets stay masked for the rest of the process; the next
    // test starts without them.
    nvxlogger::SetSecretTexts({});
    return o;
}

// The standard error logger's lines without their date and time stamps.
std::vector<std::string> StdErrMessages(const std::string& err) {
    // Splits the text on newlines. A trailing newline adds no empty entry, because the loop stops
    // once start reaches the end. Each line loses its first twenty characters, the YYYY/MM/DD
    // HH:MM:SS stamp and its space, which StdErrLinesCarryDateAndTime checks.
    std::vector<std::string> out;
    size_t start = 0;
    while (start < err.size()) {
        size_t nl = err.find('\n', start);
        // With no newline left, npos as the length takes the rest of the text.
        std::string line = err.substr(start, nl == std::string::npos ? nl : nl - start);
        EXPECT_GE(line.size(), 20u) << line;
        // A line too short to hold a stamp is kept whole, so the failed check above shows it.
        out.push_back(line.size() >= 20 ? line.substr(20) : line);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

TEST(Run, ParserEndings) {
    // One FakeSteps serves all parser cases. calls must stay empty throughout, because an ending
    // decided by the parser comes before even the logger.
    FakeSteps steps;
    // -version wins over -quiet: the version still goes to standard output, with exit code 0.
    Outcome version = RunWith(steps, {"-version", "-quiet"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "19.07.10.1756835544\n");
    EXPECT_EQ(version.err, "");
    EXPECT_TRUE(steps.calls.empty());

    // An undefined flag gives exit code 2 and nothing on standard output. Standard error gets the
    // error followed by the full usage text, which lists -wmi-timeout.
    Outcome unknown = RunWith(steps, {"-quiet", "-nosuch"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(
        unknown.err.rfind("flag provided but not defined: -nosuch\nUsage of quillet.exe:\n", 0),
        0u);
    EXPECT_NE(unknown.err.find("  -wmi-timeout string\n"), std::string::npos);

    // A value the flag cannot parse also exits with 2, and the message names both the value and
    // the flag.
    Outcome bad = RunWith(steps, {"-device-name-format=two"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_EQ(bad.err.rfind("invalid value \"two\" for flag -device-name-format: parse error\n", 0),
              0u);

    // Asking for help is not an error: it exits with 0 and writes the usage on standard error
    // only.
    for (const char* h : {"-h", "--help"}) {
        Outcome help = RunWith(steps, {h});
        EXPECT_EQ(help.code, 0);
        EXPECT_EQ(help.out, "");
        EXPECT_EQ(help.err.rfind("Usage of quillet.exe:\n", 0), 0u);
    }
    EXPECT_TRUE(steps.calls.empty());
}

// Every case ends right after ParseURLKey, with the all-false line and exit code 0. The messages,
// in the order the run writes them, show what was missing.
TEST(Run, NoAddressOrKey) {
    struct Case {
        std::string name;
        std::map<std::string, std::string> env;
        std::map<std::string, std::string> files;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"nothing set", {}, {}, {"NVX KEY is not a valid file", "NVX URL is not set"}},
        {"key file unreadable",
         {{"NVX_URL", "https://x"}, {"NVX_KEY", "missing.pem"}},
         {},
         {"NVX KEY is not a valid file", "NVX URL is not set"}},
        {"address empty", {{"NVX_KEY", "k.pem"}}, {{"k.pem", "PEM"}}, {"NVX URL is not set"}},
        {"key file too large",
         {{"NVX_URL", "https://x"}, {"NVX_KEY", "huge.pem"}},
         {},
         {"read huge.pem: too large", "NVX KEY is not a valid file", "NVX URL is not set"}},
        {"key file empty",
         {{"NVX_URL", "https://x"}, {"NVX_KEY", "k.pem"}},
         {{"k.pem", ""}},
         {"NVX URL is not set"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSteps steps;
        steps.env = c.env;
        steps.files = c.files;
        // The host option does not stand in for a missing address.
        Outcome o = RunWith(steps, {"-host", "https://override"});
        EXPECT_EQ(o.code, 0);
        EXPECT_EQ(o.out, kFalse);
        EXPECT_EQ(StdErrMessages(o.err), c.messages);
        // No check-in or later step runs without both an address and a key.
        EXPECT_EQ(steps.calls, (std::vector<std::string>{"NewLogger", "ParseURLKey"}));
    }
}

TEST(Run, StdErrLinesCarryDateAndTime) {
    FakeSteps steps;
    // The default fake has no configuration and no environment, so the run must write its missing
    // address or key messages to standard error.
    Outcome o = RunWith(steps, {});
    ASSERT_FALSE(o.err.empty());
    // "YYYY/MM/DD HH:MM:SS message"
    const std::string line = o.err.substr(0, o.err.find('\n'));
    ASSERT_GE(line.size(), 20u);
    // The digit positions of the stamp; the separators checked below sit at indices 4, 7, 10, 13,
    // 16 and 19.
    for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u, 11u, 12u, 14u, 15u, 17u, 18u})
        EXPECT_TRUE(line[i] >= '0' && line[i] <= '9') << line;
    EXPECT_EQ(line[4], '/');
    EXPECT_EQ(line[7], '/');
    EXPECT_EQ(line[10], ' ');
    EXPECT_EQ(line[13], ':');
    EXPECT_EQ(line[16], ':');
    EXPECT_EQ(line[19], ' ');
}

TEST(Run, CheckInFailed) {
    FakeSteps steps = EnvSteps();
    steps.checkInOk = false;
    // -host replaces the address from NVX_URL before check-in, and both the message and
    // urlAtCheckIn show the override.
    Outcome o = RunWith(steps, {"-host=https://override"});
    EXPECT_EQ(o.out, kFalse);
    EXPECT_EQ(StdErrMessages(o.err),
              std::vector<std::string>{"NVX server is not available: https://override"});
    EXPECT_EQ(steps.urlAtCheckIn, "https://override");
    // A failed check-in stops the pass before the public key is parsed or an update is asked for.
    EXPECT_EQ(steps.calls,
              (std::vector<std::string>{"NewLogger", "ParseURLKey", "FetchServerLists"}));
}

// What the run makes of each way the update check ends: an applied update
// ends it, a refused signature ends it silently, every other outcome is
// logged with its code and the pass goes on.
TEST(Run, UpdateOutcomes) {
    struct Case {
        std::string name;
        remote_tools::UpdateResult update;
        bool goesOn;
        std::string logged;
    };
    // The code in each text is what the run logs for that outcome. Applied and refused outcomes
    // log no No Update line.
    const Case cases[] = {
        {"applied", {UpdateOutcome::Applied}, false, "Update Complete"},
        {"signature missing", {UpdateOutcome::SignatureMissing}, false, ""},
        {"signature invalid", {UpdateOutcome::SignatureInvalid}, false, ""},
        {"no update",
         {UpdateOutcome::ServerAnswered, 204},
         true,
         "No Update, continuing to discover - code [204]"},
        {"too many requests",
         {UpdateOutcome::ServerAnswered, 503},
         true,
         "No Update, continuing to discover - code [503]"},
        {"server error",
         {UpdateOutcome::ServerAnswered, 500},
         true,
         "No Update, continuing to discover - code [500]"},
        {"request not built",
         {UpdateOutcome::RequestNotBuilt},
         true,
         "No Update, continuing to discover - code [-1]"},
        {"no answer",
         {UpdateOutcome::NoAnswer},
         true,
         "No Update, continuing to discover - code [-3]"},
        {"not replaced",
         {UpdateOutcome::ReplaceFailed},
         true,
         "No Update, continuing to discover - code [-5]"},
        {"restart failed",
         {UpdateOutcome::RestartFailed},
         true,
         "No Update, continuing to discover - code [-8]"},
        {"same version",
         {UpdateOutcome::SameVersion},
         true,
         "No Update, continuing to discover - code [-9]"},
        {"body too short",
         {UpdateOutcome::BodyTooShort},
         true,
         "No Update, continuing to discover - code [2000]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSteps steps;
        // The configuration comes from the appended block with the windows tag, so the update
        // check is asked.
        steps.urlKeyFound = true;
        steps.update = c.update;
        Outcome o = RunWith(steps, {});
        // No update outcome writes to standard error.
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.out, c.goesOn ? kTrue : kNone);
        std::vector<std::string> upToUpdate{"NewLogger", "ParseURLKey", "FetchServerLists",
                                            "ParsePublicKey", "CheckForUpdate"};
        // Compares only as many leading calls as actually ran, so a run that stopped early fails
        // the comparison instead of reading past the end.
        std::vector<std::string> prefix(
            steps.calls.begin(),
            steps.calls.begin() + std::min(steps.calls.size(), upToUpdate.size()));
        EXPECT_EQ(prefix, upToUpdate);
        // A pass that goes on runs at least one step after CheckForUpdate.
        EXPECT_EQ(steps.calls.size() > upToUpdate.size(), c.goesOn);
        std::string log = LastLog();
        if (!c.logged.empty()) {
            EXPECT_NE(log.find(": " + c.logged + "\n"), std::string::npos) << log;
        }
        // Update Complete appears only for an applied update, and No Update only when the pass
        // goes on.
        EXPECT_EQ(log.find("Update Complete") != std::string::npos,
                  c.update.outcome == UpdateOutcome::Applied)
            << log;
        EXPECT_EQ(log.find("No Update") != std::string::npos, c.goesOn) << log;
    }
}

// Each case is one reason the update check is not asked: the offline option, an address and key
// taken from the environment, or the agent_config platform tag.
TEST(Run, UpdateCheckIsSkipped) {
    struct Case {
        std::string name;
        bool fromEnv;
        std::string tag;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"offline", false, "windows", {"-offline"}},
        {"configured from the environment", true, "", {}},
        {"agent_config platform tag", false, "agent_config", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSteps steps = c.fromEnv ? EnvSteps() : FakeSteps();
        steps.urlKeyFound = !c.fromEnv;
        steps.blockTag = c.tag;
        steps.update = {UpdateOutcome::Applied};  // would end the run if asked
        RunWith(steps, c.args);
        // The public key is still parsed once and the host payload is posted, so the pass
        // continued past the skipped check.
        EXPECT_EQ(std::count(steps.calls.begin(), steps.calls.end(), "CheckForUpdate"), 0);
        EXPECT_EQ(std::count(steps.calls.begin(), steps.calls.end(), "ParsePublicKey"), 1);
        EXPECT_EQ(std::count(steps.calls.begin(), steps.calls.end(), "PostPayload(host)"), 1);
    }
}

TEST(Run, DeliveredPassInOrder) {
    FakeSteps steps = EnvSteps();
    // -debug, a sudo password and an ignored local port, to see each of them reach the settings.
    Outcome o = RunWith(steps, {"-debug", "-sudo-password=pw", "-ignore-local-ports=80"});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, kTrue);
    // The full step order without a cluster node: ClusterPayload comes after the host post, and
    // PropagateTargetData is never called.
    EXPECT_EQ(steps.calls, (std::vector<std::string>{
                               "NewLogger", "ParseURLKey", "FetchServerLists", "ParsePublicKey",
                               "AgentIdentity", "NewJobId", "BuildDiscovery", "GetPayload",
                               "PreparePayload", "PostPayload(host)", "ClusterPayload"}));
    EXPECT_TRUE(steps.loggerOptions.debug);
    EXPECT_TRUE(steps.loggerOptions.unifiedLogFile);
    EXPECT_EQ(steps.loggerOptions.displayName, "Quillet");
    EXPECT_EQ(steps.loggerOptions.version, "19.07.10.1756835544");

    const settings::Settings& s = steps.seenAtBuild;
    // -debug turns on developer mode and the debug log level, besides the logger's debug option.
    EXPECT_TRUE(s.DeveloperMode);
    EXPECT_EQ(s.Norvane.BaseURL, "https://env.example");
    EXPECT_EQ(s.Norvane.PublicKey, "PEM");
    EXPECT_EQ(s.Log.Level, "debug");
    EXPECT_EQ(s.AccessSettings.AlternativeSudoPassword, "pw");
    EXPECT_EQ(s.Ignore.IgnoreLocalPorts, std::vector<int>{80});
    // The settings' JobID is the fresh NewJobId value, while the target's jobId field below
    // carries the agent identity. A pass without level data is level 2.
    EXPECT_EQ(s.VServerTask.JobID, "job-id");
    EXPECT_EQ(s.VServerTask.Level, 2);
    EXPECT_EQ(s.VServerTask.Platform, "windows");

    EXPECT_EQ(steps.fields.jobId, "agent-id");
    EXPECT_EQ(steps.fields.userName, "HOST\\agent");
    EXPECT_FALSE(steps.fields.filterServices);
    EXPECT_FALSE(steps.fields.filterSoftware);
    EXPECT_EQ(steps.fields.startTime,
              std::chrono::system_clock::time_point(std::chrono::seconds(1000)));
}

TEST(Run, LevelDataFileMakesAThirdLevelTask) {
    FakeSteps steps = EnvSteps();
    steps.env[kLevelDataVariable] = "level.json";
    // The top-level keys fill the task (collect_db_info, max_timeout, db_unpwd), while
    // level_data.state becomes the level data handed to the discovery.
    steps.files["level.json"] =
        R"({"level_data":{"state":{"level":3,"discover":{"appcomp_cfg":[{"appcomp_id":4}]}}},)"
        R"("collect_db_info":true,"max_timeout":9,"db_unpwd":[{"un_id":2,"un":"u","pwd":"p"}]})";
    Outcome o = RunWith(steps, {});
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, kTrue);
    const settings::VServerTask& task = steps.seenAtBuild.VServerTask;
    EXPECT_EQ(task.Level, 3);
    EXPECT_TRUE(task.CollectDBInfo);
    EXPECT_EQ(task.MaxTimeout, 9);
    ASSERT_EQ(task.DBCredentials.size(), 1u);
    EXPECT_EQ(task.DBCredentials[0].Password, "p");
    ASSERT_TRUE(steps.levelAtBuild.has_value());
    EXPECT_EQ(steps.levelAtBuild->State.Level, 3);
    ASSERT_EQ(steps.levelAtBuild->State.Discoveries.AppCompCfgs.size(), 1u);
    EXPECT_EQ(steps.levelAtBuild->State.Discoveries.AppCompCfgs[0].AppCompId, 4);
}

TEST(Run, RefusedLevelDataLeavesASecondLevelPass) {
    struct Case {
        const char* content;  // null: no such file
        const char* error;
    };
    // Each refusal names the variable and the file, then the reader's error. open fails for a
    // missing file, the cut-off text is not JSON, and db_unpwd must be a list.
    const Case cases[] = {
        {nullptr, "level data refused (QUILLET_LEVEL_DATA=level.json): open level.json"},
        {"{\"level_data\":",
         "level data refused (QUILLET_LEVEL_DATA=level.json): level data: "
         "not JSON"},
        {"{\"db_unpwd\":{}}",
         "level data refused (QUILLET_LEVEL_DATA=level.json): level "
         "data.db_unpwd: not a list"},
    };
    for (const Case& c : cases) {
        FakeSteps steps = EnvSteps();
        steps.env[kLevelDataVariable] = "level.json";
        // A null content leaves the file out, so ReadBoundedFile answers with its open error.
        if (c.content) steps.files["level.json"] = c.content;
        Outcome o = RunWith(steps, {});
        std::vector<std::string> lines = StdErrMessages(o.err);
        // A refused file costs one standard error line and nothing more: the pass still delivers
        // at level 2 with no level data, and the log carries the same text.
        ASSERT_EQ(lines.size(), 1u) << o.err;
        EXPECT_EQ(lines[0].substr(0, std::string(c.error).size()), c.error);
        EXPECT_EQ(o.out, kTrue);
        EXPECT_EQ(steps.seenAtBuild.VServerTask.Level, 2);
        EXPECT_FALSE(steps.levelAtBuild.has_value());
        EXPECT_NE(LastLog().find(c.error), std::string::npos);
    }
}

// A level-data file that is not JSON is refused with where it breaks: the
// password it holds, with a raw tab or a stray backslash where the reader
// stopped, reaches neither standard error nor the log.
TEST(Run, LevelDataThatIsNotJsonLeavesNoPasswordInTheOutput) {
    // In the C++ text, the first password holds a real tab character and the second a backslash
    // followed by x. Neither may appear that way inside a JSON string.
    const std::string files[] = {
        "{\"db_unpwd\":[{\"un\":\"sa\",\"pwd\":\"Sekr1t\tx\"}]}",
        "{\"db_unpwd\":[{\"un\":\"sa\",\"pwd\":\"Sekr1t\\x\"}]}",
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        FakeSteps steps = EnvSteps();
        steps.env[kLevelDataVariable] = "level.json";
        steps.files["level.json"] = file;
        Outcome o = RunWith(steps, {});
        const std::string log = LastLog();
        const std::string want =
            "level data refused (QUILLET_LEVEL_DATA=level.json): level data: not JSON: syntax "
            "error at offset ";
        EXPECT_EQ(StdErrMessages(o.err).at(0).substr(0, want.size()), want) << o.err;
        // The error gives the path of the value where reading stopped, never the value's text.
        EXPECT_NE(o.err.find(", near level data.db_unpwd[0].pwd\n"), std::string::npos) << o.err;
        EXPECT_NE(log.find(want), std::string::npos) << log;
        EXPECT_EQ(o.err.find("Sekr1t"), std::string::npos) << o.err;
        EXPECT_EQ(log.find("Sekr1t"), std::string::npos) << log;
        EXPECT_EQ(steps.seenAtBuild.VServerTask.Level, 2);
    }
}

// Once the run knows its secrets (the sudo password from the command line,
// the database logins from the level data), every later line of the log and
// of standard error has them masked, whatever code wrote it, in their escaped
// forms too.
TEST(Run, TheRunsSecretsAreMaskedInEveryLaterLine) {
    // A password with a quote and a backslash, so that its JSON-escaped form differs from the raw
    // one.
    const std::string db = "Db\"Pa55\\w";
    FakeSteps steps = EnvSteps();
    steps.env[kLevelDataVariable] = "level.json";
    steps.files["level.json"] =
        R"({"level_data":{"state":{"level":3}},"db_unpwd":[{"un":"u","pwd":"Db\"Pa55\\w"}]})";
    steps.duringDiscovery = [&db](RunContext& ctx) {
        // (The fake's logger writes no DEBUG lines: the line goes at INFO.)
        ctx.logger()->Infof("no config files found for appcomp id: %d. (dir: %s - filter: %s)", 4,
                            "C:\\apps\\" + db, "*.conf");
        // The sudo password inside single quotes; the expected log line has the quoted form
        // replaced whole by <secret>.
        ctx.logger()->Errorf("login refused: sudo -S <<< 'Sudo Pa55'");
        ctx.logger()->Infof("record {\"pwd\":%s}", json::Quoted(db));
        // These two lines go to the process's standard error, not to the CaptureConsole that
        // RunWith passes.
        nvxlogger::WriteStderr("direct: Sudo Pa55 " + db + "\n");
        StdLog(ProcessConsole(), "console: Sudo Pa55");
    };
    ::testing::internal::CaptureStderr();
    Outcome o = RunWith(steps, {"-debug", "-sudo-password=Sudo Pa55"});
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(std::count(steps.calls.begin(), steps.calls.end(), "BuildDiscovery"), 1);
    EXPECT_EQ(steps.seenAtBuild.VServerTask.Level, 3);
    const std::string log = LastLog();
    // The raw password inside a path, the quoted sudo password and the JSON-quoted password each
    // become <secret> in the log.
    for (const char* masked :
         {": no config files found for appcomp id: 4. (dir: C:\\apps\\<secret> - filter: "
          "*.conf)\n",
          ": login refused: sudo -S <<< <secret>\n", ": record {\"pwd\":\"<secret>\"}\n"}) {
        EXPECT_NE(log.find(masked), std::string::npos) << masked << "\n" << log;
    }
    EXPECT_NE(err.find("direct: <secret> <secret>\n"), std::string::npos) << err;
    EXPECT_NE(err.find(" console: <secret>\n"), std::string::npos) << err;
    // No fragment of either secret survives in the log, the process's standard error or the
    // console's standard error.
    for (const std::string& text : {log, err, o.err}) {
        EXPECT_EQ(text.find("Pa55"), std::string::npos) << text;
    }
}

TEST(Run, TargetFieldsFromTheRun) {
    FakeSteps steps = EnvSteps();
    steps.serviceArgs.clear();  // one empty server list turns service filtering on
    steps.userName = "";
    // Offline skips the check-in. The prepared target still has both filters on and Unknown in
    // place of the empty account name.
    RunWith(steps, {"-offline"});
    EXPECT_TRUE(steps.fields.filterServices);
    EXPECT_TRUE(steps.fields.filterSoftware);
    EXPECT_EQ(steps.fields.userName, "Unknown");
    // Offline: no check-in.
    EXPECT_EQ(std::count(steps.calls.begin(), steps.calls.end(), "FetchServerLists"), 0);
}

TEST(Run, ServiceListsEmptyBothWays) {
    FakeSteps steps = EnvSteps();
    // An empty names list alongside non-empty arguments is enough to turn on service filtering.
    steps.serviceNames.clear();
    RunWith(steps, {});
    EXPECT_TRUE(steps.fields.filterServices);
}

TEST(Run, ExplicitIgnoreSwitchOverridesCheckIn) {
    FakeSteps given = EnvSteps();
    given.serverSoftwareSwitch = true;
    // An explicit false on the command line beats the server's true. With the option absent, the
    // server's value stands.
    RunWith(given, {"-use-global-ignore-software-file=false"});
    EXPECT_FALSE(given.seenAtBuild.Ignore.UseSoftwareFile);

    FakeSteps absent = EnvSteps();
    absent.serverSoftwareSwitch = true;
    RunWith(absent, {});
    EXPECT_TRUE(absent.seenAtBuild.Ignore.UseSoftwareFile);
}

TEST(Run, ServicePortsOnlyNarrowsTheSwitches) {
    FakeSteps steps = EnvSteps();
    // -service-ports-only drops software collection, keeps service ports and ignores subnets.
    RunWith(steps, {"-service-ports-only"});
    EXPECT_FALSE(steps.seenAtBuild.GetElements.SoftwareInfo);
    EXPECT_TRUE(steps.seenAtBuild.GetElements.ServicePortsInfo);
    EXPECT_TRUE(steps.seenAtBuild.Ignore.IgnoreSubnets);
}

TEST(Run, DeliveryEndings) {
    struct Case {
        std::string name;
        bool payload;
        bool cluster;
        bool hostOk;
        bool clusterOk;
        std::vector<std::string> args;
        std::string out;
        size_t posts;
    };
    // posts counts PostPayload calls. A failed host post stops before the cluster node, the
    // dry-run case has no cluster node, and offline posts both but prints no result line.
    const Case cases[] = {
        {"no payload", false, false, true, true, {}, kNone, 0},
        {"host delivery failed", true, true, false, true, {}, kHostFailed, 1},
        {"cluster delivery failed", true, true, true, false, {}, kClusterFailed, 2},
        {"host and cluster delivered", true, true, true, true, {}, kTrue, 2},
        {"dry run", true, false, true, true, {"-dry-run"}, kTrue, 1},
        {"offline", true, true, true, true, {"-offline"}, kNone, 2},
        {"quiet", true, false, true, true, {"-quiet"}, kNone, 1},
        {"quiet failure", true, false, false, true, {"-quiet"}, kNone, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSteps steps = EnvSteps();
        steps.havePayload = c.payload;
        steps.haveCluster = c.cluster;
        steps.hostPostOk = c.hostOk;
        steps.clusterPostOk = c.clusterOk;
        Outcome o = RunWith(steps, c.args);
        // Every delivery ending exits with 0 and writes nothing on standard error.
        EXPECT_EQ(o.code, 0);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(steps.posted.size(), c.posts);
        bool propagated =
            std::count(steps.calls.begin(), steps.calls.end(), "PropagateTargetData") == 1;
        // The cluster's target data is propagated exactly when both payloads were posted.
        EXPECT_EQ(propagated, c.posts == 2);
        if (c.posts == 2) {
            // The cluster's target is filled from the host's before it is posted.
            auto prop = std::find(steps.calls.begin(), steps.calls.end(), "PropagateTargetData");
            auto post = std::find(steps.calls.begin(), steps.calls.end(), "PostPayload(cluster)");
            EXPECT_LT(prop, post);
            // The host's payload goes first, the cluster's after it.
            EXPECT_EQ(steps.posted[0], steps.host.get());
            EXPECT_EQ(steps.posted[1], steps.cluster.get());
        }
    }
}

TEST(Run, IdentityFailureEndsWithoutDelivery) {
    FakeSteps steps = EnvSteps();
    steps.identityFails = true;
    // A failing identity step writes its reason to standard error, prints no result line and asks
    // for no payload.
    Outcome o = RunWith(steps, {});
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(StdErrMessages(o.err),
              std::vector<std::string>{"cannot make the agent identity: no random"});
    EXPECT_EQ(std::count(steps.calls.begin(), steps.calls.end(), "GetPayload"), 0);
}

// A payload whose job_id is empty names no agent: it is never sent.
TEST(Run, EmptyIdentityEndsWithoutDelivery) {
    FakeSteps steps = EnvSteps();
    steps.identity = "";
    // An empty identity is refused with its own message before GetPayload is called.
    Outcome o = RunWith(steps, {});
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(StdErrMessages(o.err),
              std::vector<std::string>{"cannot make the agent identity: the identity is empty"});
    EXPECT_EQ(std::count(steps.calls.begin(), steps.calls.end(), "GetPayload"), 0);
    EXPECT_TRUE(steps.posted.empty());
}

// A -wmi-timeout that is no duration leaves the bound at its default and says
// so on standard error (never on standard output, which carries the result
// line only) and in the log, before anything else of the pass.
TEST(Run, WmiTimeoutThatIsNoDurationIsWarnedAbout) {
    // The warning names the rejected text, gives example forms and the time-out that stays.
    const std::string warning =
        "-wmi-timeout \"10S\" is not a valid duration (such as 90s, 2m or 1h30m, at most "
        "2562047h): the WMI time-out stays 120s";
    FakeSteps steps = EnvSteps();
    Outcome o = RunWith(steps, {"-wmi-timeout", "10S"});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, kTrue);
    // On standard error the warning carries a WARNING: prefix after the stamp.
    EXPECT_EQ(StdErrMessages(o.err), std::vector<std::string>{"WARNING: " + warning});
    EXPECT_EQ(steps.seenAtBuild.DiscoveryOptions.WMITimeout, std::chrono::seconds(120));
    const std::string log = LastLog();
    const size_t at = log.find(warning);
    ASSERT_NE(at, std::string::npos) << log;
    // In the log, the same text sits on a line that begins with [WARNING].
    EXPECT_EQ(log.rfind("[WARNING] ", at), log.rfind('\n', at) + 1) << log;
    // The warning does not stop the pass.
    EXPECT_EQ(std::count(steps.calls.begin(), steps.calls.end(), "PostPayload(host)"), 1);

    // A zero asks for no limit: no warning.
    FakeSteps zero = EnvSteps();
    Outcome z = RunWith(zero, {"-wmi-timeout=0"});
    EXPECT_EQ(z.err, "");
    EXPECT_EQ(zero.seenAtBuild.DiscoveryOptions.WMITimeout, std::chrono::seconds(0));

    FakeSteps quiet = EnvSteps();
    // -quiet silences the warning on standard error along with the result line.
    Outcome q = RunWith(quiet, {"-quiet", "-wmi-timeout", "10S"});
    EXPECT_EQ(q.out, "");
    EXPECT_EQ(q.err, "");
}

// Every ending of a pass, driven through the run: where it stopped and the
// result line it printed. The endings that print none are the offline mode,
// an applied update, an update refused for its signature (missing, not
// verifying, or no key to verify it with), and no payload; an identity or job
// identifier that cannot be made ends the pass before anything is sent,
// without one either. The quiet option silences each of them.
TEST(Run, EveryEndingPrintsTheResultLineItCallsFor) {
    struct Case {
        std::string name;
        std::function<void(FakeSteps&)> arrange;
        std::vector<std::string> args;
        std::string lastStep;  // the step the pass ended after
        std::string out;
    };
    // Resets to a fresh fake configured from the appended block, because a configuration from the
    // environment never asks for an update.
    auto updateFrom = [](FakeSteps& f, remote_tools::UpdateResult u) {
        f = FakeSteps();
        f.urlKeyFound = true;
        f.update = u;
    };
    const Case cases[] = {
        {"no address or key", [](FakeSteps& f) { f = FakeSteps(); }, {}, "ParseURLKey", kFalse},
        {"check-in failed",
         [](FakeSteps& f) { f.checkInOk = false; },
         {},
         "FetchServerLists",
         kFalse},
        {"update applied",
         [&](FakeSteps& f) { updateFrom(f, {UpdateOutcome::Applied}); },
         {},
         "CheckForUpdate",
         kNone},
        {"update without a signature",
         [&](FakeSteps& f) { updateFrom(f, {UpdateOutcome::SignatureMissing}); },
         {},
         "CheckForUpdate",
         kNone},
        {"update whose signature does not verify, or no usable key",
         [&](FakeSteps& f) { updateFrom(f, {UpdateOutcome::SignatureInvalid}); },
         {},
         "CheckForUpdate",
         kNone},
        {"no identity", [](FakeSteps& f) { f.identityFails = true; }, {}, "AgentIdentity", kNone},
        {"no job identifier", [](FakeSteps& f) { f.jobIdFails = true; }, {}, "NewJobId", kNone},
        {"no payload", [](FakeSteps& f) { f.havePayload = false; }, {}, "GetPayload", kNone},
        {"host delivery failed",
         [](FakeSteps& f) { f.hostPostOk = false; },
         {},
         "PostPayload(host)",
         kHostFailed},
        {"cluster delivery failed",
         [](FakeSteps& f) {
             // A cluster node whose post fails after the host's post succeeded.
             f.haveCluster = true;
             f.clusterPostOk = false;
         },
         {},
         "PostPayload(cluster)",
         kClusterFailed},
        {"delivered", [](FakeSteps&) {}, {}, "ClusterPayload", kTrue},
        {"dry run", [](FakeSteps&) {}, {"-dry-run"}, "ClusterPayload", kTrue},
        {"offline",
         [](FakeSteps& f) { f.haveCluster = true; },
         {"-offline"},
         "PostPayload(cluster)",
         kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSteps steps = EnvSteps();
        // arrange starts from an environment-configured fake; some cases replace it whole.
        c.arrange(steps);
        Outcome o = RunWith(steps, c.args);
        EXPECT_EQ(o.code, 0);
        EXPECT_EQ(o.out, c.out);
        ASSERT_FALSE(steps.calls.empty());
        // The last recorded step shows where the pass stopped.
        EXPECT_EQ(steps.calls.back(), c.lastStep);

        // The same case again with -quiet appended: nothing on either stream, and the exit code is
        // still 0.
        FakeSteps quiet = EnvSteps();
        c.arrange(quiet);
        std::vector<std::string> args = c.args;
        args.push_back("-quiet");
        Outcome q = RunWith(quiet, args);
        EXPECT_EQ(q.code, 0);
        EXPECT_EQ(q.out, kNone);
        EXPECT_EQ(q.err, kNone);
        // The same steps ran, quiet or not, with the silent logger in place
        // of the file logger.
        std::vector<std::string> loud = steps.calls;
        // Quiet swaps only the logger: NewNoLogger stands first instead of NewLogger, and every
        // later call is the same.
        loud.front() = "NewNoLogger";
        EXPECT_EQ(quiet.calls, loud);
    }
}

TEST(ResultLine, Forms) {
    // ResultLine takes connection, collected and queued in that order, then the extra texts for
    // the payload field. The output keys come as data_collected, job_queued, nvx_connection.
    EXPECT_EQ(ResultLine(false, false, false), kFalse);
    EXPECT_EQ(ResultLine(true, true, true), kTrue);
    EXPECT_EQ(
        ResultLine(true, false, true, {"cluster"}),
        R"({"data_collected":false,"job_queued":true,"nvx_connection":true, "payload": cluster})");
}

}  // namespace
}  // namespace quillet::cmd
