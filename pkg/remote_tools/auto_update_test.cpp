/*
 * Tests AutoUpdate's update check against a Fixture whose http, stage, probe, swap, drop, restart
 * and restore hooks record each call in a vector instead of acting on the machine. Each test
 * arranges the fake answer and the errors, runs Check, and then inspects the outcome, its code and
 * which hooks ran with which arguments. Test data files supply a signed image, its hexadecimal
 * signatures and the public key. Some tests attach a synchronous logger that writes a single file
 * and compare the logged lines. One test runs the real staging, swap and drop functions against a
 * scratch folder.
 */
#include "pkg/remote_tools/auto_update.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "test/support/testsupport.h"

namespace quillet::remote_tools {

// Failures name the outcome by its code.
void PrintTo(const UpdateResult& r, std::ostream* os) {
    *os << "outcome with code " << r.Code();
}

namespace {

// The whole content of a file in the test data folder.
std::string Testdata(const std::string& name) {
    return testsupport::ReadFile(testsupport::SourcePath("pkg/remote_tools/testdata/" + name));
}

// Maps each signature name to its hex text; the file holds whitespace-separated name and hex
// pairs.
std::map<std::string, std::string> Signatures() {
    std::map<std::string, std::string> out;
    std::istringstream in(Testdata("signatures.txt"));
    // Reading stops at the first incomplete pair, and a name that appears twice keeps its last
    // hex.
    std::string name, hex;
    while (in >> name >> hex) out[name] = hex;
    return out;
}

// The key parsed from the DER of the first PEM block in the test data's public key file.
platform::crypto::RsaPublicKey Key() {
    std::string der;
    // EXPECT rather than ASSERT, since gtest's fatal assertions need a function that returns void.
    EXPECT_TRUE(platform::crypto::FirstPemBlock(Testdata("update_pub.pem"), &der));
    return std::move(platform::crypto::RsaPublicKey::FromSubjectPublicKeyInfo(der).value());
}

// An update check against a fake server, with the replacement and the
// restart recorded instead of done.
struct Fixture {
    // Every hook is replaced, so no check started from a Fixture touches the network, the disk or
    // a process unless a test puts real functions back.
    Fixture() {
        u.baseURL = "https://localhost:7";
        // The version that CheckForUpdate compares with the probed version line; the default
        // probeRun prints a different one.
        u.version = "2.0";
        u.exePath = "C:\\agent\\quillet.exe";
        // Without this, SwapAndRestart would sleep the default 5000 ms before every restart.
        u.restartDelay = std::chrono::milliseconds(0);
        // Every request is recorded, even when the server is unreachable, so each test can count
        // the requests a check made.
        u.http = [this](const platform::HttpRequest& r) -> result::Result<platform::HttpResponse> {
            requests.push_back(r);
            if (!reachable) return result::Error("http: timeout");
            return answer;
        };
        // Records "path|size of the image", e.g. "C:\agent\quillet.exe|3000" for the test image,
        // and returns a fixed staged path that the probe then receives.
        u.stage = [this](const std::string& path,
                         std::string_view image) -> result::Result<std::string> {
            replaced.push_back(path + "|" + std::to_string(image.size()));
            if (stageError) return stageError;
            return std::string("C:\\agent\\.quillet.exe.new");
        };
        // Records "staged path|limit in ms", which is 30000 with the default probeLimit; a set
        // probeError wins over probeRun.
        u.probe = [this](const std::string& path,
                         std::chrono::milliseconds limit) -> result::Result<platform::ProgramRun> {
            probed.push_back(path + "|" + std::to_string(limit.count()));
            if (probeError) return probeError;
            return probeRun;
        };
        // A replaceOutcome without an error counts as a successful swap.
        u.swap = [this](const std::string& path) {
            swapped.push_back(path);
            return replaceOutcome;
        };
        // StageAndProve passes the executable's path, not the staged one, so that is the path
        // recorded here.
        u.drop = [this](const std::string& path) { dropped.push_back(path); };
        // restartError and restoreError are nil by default, so both hooks succeed unless a test
        // sets them.
        u.restart = [this](const std::string& path) {
            restarted.push_back(path);
            return restartError;
        };
        u.restore = [this](const std::string& path) {
            restored.push_back(path);
            return restoreError;
        };
    }
    // A new key is parsed for every call and lives only while the check runs. The envelope wraps
    // the document as "ENV(...)" so that a test can check the posted body, and withKey false
    // passes a null key, which VerifyImage reports as SignatureInvalid.
    UpdateResult Check(bool withKey = true) {
        auto key = Key();
        return u.CheckForUpdate([](const std::string& doc) { return "ENV(" + doc + ")"; },
                                withKey ? &key : nullptr);
    }
    AutoUpdate u;
    platform::HttpResponse answer;
    bool reachable = true;
    // Default-constructed, it holds neither a swap error nor a roll-back error.
    platform::ReplaceOutcome replaceOutcome;
    result::Error stageError, probeError, restartError, restoreError;
    // Exit code 0 and one CRLF-ended line, which CheckVersionRun accepts and whose trimmed version
    // differs from "2.0", so by default the probe lets the check go on to the swap.
    platform::ProgramRun probeRun{0, "19.07.10.1756835544\r\n"};
    std::vector<platform::HttpRequest> requests;
    // replaced holds the stage calls, probed the probe calls, and the others the calls of the hook
    // of the same name.
    std::vector<std::string> replaced, probed, swapped, dropped, restarted, restored;
};

// UpdateRequest fills an empty platform with the default and stores it in u, which is what lets
// the expectation below read it back after the check.
TEST(AutoUpdate, RequestDocumentAndForm) {
    Fixture f;
    f.u.platform = "";
    // A quote in the base URL still lets the request be built and sent, and it appears escaped in
    // the JSON document.
    f.u.baseURL = "https://h\"x";
    f.answer.status = 204;
    // Status 204 ends the check right after the one request.
    EXPECT_EQ(f.Check(), (UpdateResult{UpdateOutcome::ServerAnswered, 204}));
    EXPECT_EQ(f.u.platform, "windows_x64_win7+");
    ASSERT_EQ(f.requests.size(), 1u);
    const auto& r = f.requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.totalTimeout, std::chrono::seconds(60));
    EXPECT_EQ(f.u.RequestDocument(),
              R"({"type":"quillet","version":"2.0","platform":"windows_x64_win7+",)"
              R"("binary_url":"https://h\"x"})");
    // The body is the form encoding, under the field "payload", of the document after the envelope
    // function has wrapped it.
    EXPECT_EQ(r.body, platform::FormEncode("payload", "ENV(" + f.u.RequestDocument() + ")"));
}

// Every outcome of the check with the code the run logs for it, as
// UpdateResult::Code lists them (-2 is not used, -4 cannot occur). A check
// that ends before the image is verified leaves the agent untouched.
TEST(AutoUpdate, CodesOfTheTable) {
    // Each case is checked against the outcome, against UpdateResult::Code and against which hooks
    // ran.
    auto sigs = Signatures();
    std::string image = Testdata("image.bin");
    // A valid offer: status 200, the test image and its "image-32" signature, which leads to
    // Applied with the Fixture's defaults.
    auto offered = [&](Fixture& f) {
        f.answer.status = 200;
        f.answer.body = image;
        f.answer.headers = {{"x-signature", sigs["image-32"]}};
    };
    // Builds an arrange function for a fixed answer, capturing by value because it runs long after
    // this call has returned.
    auto answer = [](int status, std::string body, std::map<std::string, std::string> headers) {
        return [=](Fixture& f) {
            f.answer.status = status;
            f.answer.body = body;
            f.answer.headers = headers;
        };
    };
    // verified marks the cases that get past VerifyImage, so that later hooks may have run; the
    // others must leave every hook after verification unused.
    struct Case {
        const char* name;
        std::function<void(Fixture&)> arrange;
        bool withKey;
        UpdateResult result;
        int code;
        bool verified;  // the image was verified: the steps after it ran
    };
    const UpdateResult missing{UpdateOutcome::SignatureMissing};
    const UpdateResult invalid{UpdateOutcome::SignatureInvalid};
    const Case cases[] = {
        {"applied", offered, true, {UpdateOutcome::Applied}, 0, true},
        {"no update", answer(204, "", {}), true, {UpdateOutcome::ServerAnswered, 204}, 204, false},
        {"too many", answer(503, "", {}), true, {UpdateOutcome::ServerAnswered, 503}, 503, false},
        {"server error",
         answer(500, "oops", {}),
         true,
         {UpdateOutcome::ServerAnswered, 500},
         500,
         false},
        {"not found", answer(404, "", {}), true, {UpdateOutcome::ServerAnswered, 404}, 404, false},
        {"request not built",
         [](Fixture& f) { f.u.baseURL = "https://host with blank"; },
         true,
         {UpdateOutcome::RequestNotBuilt},
         -1,
         false},
        {"no answer",
         [](Fixture& f) { f.reachable = false; },
         true,
         {UpdateOutcome::NoAnswer},
         -3,
         false},
        {"not replaced",
         [&](Fixture& f) {
             // Verification passes, then staging fails: ReplaceFailed with code -5, and no probe
             // or swap follows.
             offered(f);
             f.stageError = result::Error("disk full");
         },
         true,
         {UpdateOutcome::ReplaceFailed},
         -5,
         true},
        {"no signature", answer(200, image, {}), true, missing, -6, false},
        {"empty signature", answer(200, image, {{"x-signature", ""}}), true, missing, -6, false},
        {"not hex", answer(200, image, {{"x-signature", "zz"}}), true, invalid, -7, false},
        {"other body", answer(200, image + "x", {{"x-signature", sigs["image-32"]}}), true, invalid,
         -7, false},
        {"no key", answer(200, image, {{"x-signature", sigs["image-32"]}}), false, invalid, -7,
         false},
        {"not restarted",
         [&](Fixture& f) {
             offered(f);
             // Everything up to the swap succeeds; only the restart fails, giving RestartFailed
             // with code -8.
             f.restartError = result::Error("cannot start");
         },
         true,
         {UpdateOutcome::RestartFailed},
         -8,
         true},
        {"same version",
         [&](Fixture& f) {
             offered(f);
             // "2.0\n" trims to "2.0", which equals u.version, so the check stops with SameVersion
             // before the swap.
             f.probeRun = {0, "2.0\n"};
         },
         true,
         {UpdateOutcome::SameVersion},
         -9,
         true},
        {"short body",
         answer(200, image.substr(0, 1999), {{"x-signature", sigs["short-32"]}}),
         true,
         {UpdateOutcome::BodyTooShort},
         2000,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Fixture for each case, so recorded calls and settings never carry over from one
        // case to the next.
        Fixture f;
        c.arrange(f);
        const UpdateResult r = f.Check(c.withKey);
        EXPECT_EQ(r, c.result);
        // The table's code column, e.g. 204 for ServerAnswered with status 204 and -7 for
        // SignatureInvalid.
        EXPECT_EQ(r.Code(), c.code);
        // One request a check; none when it cannot be built.
        EXPECT_EQ(f.requests.size(), c.result.outcome == UpdateOutcome::RequestNotBuilt ? 0u : 1u);
        // Verified cases reach later hooks; their calls are checked by the tests below.
        if (c.verified) continue;
        // No stage, probe, swap, restart or restore call happened; dropped is not checked here.
        EXPECT_TRUE(f.replaced.empty());
        EXPECT_TRUE(f.probed.empty());
        EXPECT_TRUE(f.swapped.empty());
        EXPECT_TRUE(f.restarted.empty());
        EXPECT_TRUE(f.restored.empty());
    }
}

// Two different signatures of the same image must each verify and lead to the full sequence of
// stage, probe, swap and restart.
TEST(AutoUpdate, AppliesAVerifiedImage) {
    auto sigs = Signatures();
    for (const char* which : {"image-max", "image-32"}) {
        Fixture f;
        f.answer.status = 200;
        f.answer.body = Testdata("image.bin");
        f.answer.headers = {{"x-signature", sigs[which]}};
        EXPECT_EQ(f.Check(), UpdateResult{UpdateOutcome::Applied}) << which;
        // Staging gets the running executable's path and the whole body, 3000 bytes for the test
        // image.
        EXPECT_EQ(f.replaced, (std::vector<std::string>{"C:\\agent\\quillet.exe|3000"}));
        // The staged image ran "-version" before it took the agent's place.
        EXPECT_EQ(f.probed, (std::vector<std::string>{"C:\\agent\\.quillet.exe.new|30000"}));
        // The swap and the restart both name the executable's own path; the staged path is known
        // only to the stage and probe hooks.
        EXPECT_EQ(f.swapped, (std::vector<std::string>{"C:\\agent\\quillet.exe"}));
        // drop is used only when the staged image is rejected, and restore only after a failed
        // restart.
        EXPECT_TRUE(f.dropped.empty());
        EXPECT_EQ(f.restarted, (std::vector<std::string>{"C:\\agent\\quillet.exe"}));
        EXPECT_TRUE(f.restored.empty());
    }
}

// A single Fixture serves four checks in a row, so the recorded vectors accumulate and the counts
// below include the earlier checks.
TEST(AutoUpdate, ReplacementAndRestartFailures) {
    auto sigs = Signatures();
    Fixture f;
    f.answer.status = 200;
    f.answer.body = Testdata("image.bin");
    f.answer.headers = {{"x-signature", sigs["image-32"]}};
    // The probe passes, then the swap fails: ReplaceFailed, and neither restart nor restore is
    // tried, since restore belongs to the failed-restart path only.
    f.replaceOutcome.error = result::Error("disk full");
    EXPECT_EQ(f.Check(), UpdateResult{UpdateOutcome::ReplaceFailed});
    EXPECT_TRUE(f.restarted.empty());
    EXPECT_TRUE(f.restored.empty());
    // Clears the swap error so that only the staging error set next takes effect.
    f.replaceOutcome = {};
    f.stageError = result::Error("disk full");
    EXPECT_EQ(f.Check(), UpdateResult{UpdateOutcome::ReplaceFailed});
    // Staging failed in this second check, so the probe and swap calls counted here are those of
    // the first check.
    EXPECT_EQ(f.probed.size(), 1u);  // only the first try got that far
    EXPECT_EQ(f.swapped.size(), 1u);
    EXPECT_TRUE(f.restarted.empty());
    f.stageError = {};

    // An image that cannot start: the kept copy goes back, whether or not
    // that works the code is the same.
    f.replaceOutcome = {};
    // Swap succeeds and restart fails, so SwapAndRestart calls restore with the executable's path.
    f.restartError = result::Error("cannot start");
    EXPECT_EQ(f.Check(), UpdateResult{UpdateOutcome::RestartFailed});
    EXPECT_EQ(f.restored, (std::vector<std::string>{"C:\\agent\\quillet.exe"}));
    // With restore failing as well, the outcome is unchanged, and restored now holds one call from
    // each of the last two checks.
    f.restoreError = result::Error("access denied");
    EXPECT_EQ(f.Check(), UpdateResult{UpdateOutcome::RestartFailed});
    EXPECT_EQ(f.restored.size(), 2u);
}

// A signed image that does not run here (the loader refuses it, it stops
// at once, it prints something else than its version) is never swapped in:
// the staged file is dropped, the running agent stays, the update failed.
TEST(AutoUpdate, AnImageThatDoesNotRunIsNotApplied) {
    auto sigs = Signatures();
    struct Case {
        const char* name;
        result::Error error;
        platform::ProgramRun run;
    };
    // Each case either makes the probe fail or gives a run that CheckVersionRun rejects: a nonzero
    // exit, output without a final line end, a line end left inside the trimmed line, a control
    // byte, or a line that is empty after trimming.
    const Case cases[] = {
        {"does not start", result::Error("start: bad image"), {}},
        {"loader refuses it", {}, {0xC0000135u, ""}},
        {"stopped at the limit", result::Error("stopped after 30s"), {}},
        {"exit 0 without output", {}, {0, ""}},
        {"exit 1 with a version", {}, {1, "1.2.3\n"}},
        {"no line end", {}, {0, "1.2.3"}},
        {"two lines", {}, {0, "err:module:import_dll Library X.dll not found\n1.2.3\n"}},
        {"control bytes", {}, {0, std::string("1.\0\n", 4)}},
        {"empty line", {}, {0, "\r\n"}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.answer.status = 200;
        f.answer.body = Testdata("image.bin");
        f.answer.headers = {{"x-signature", sigs["image-32"]}};
        // When probeError is set, the Fixture's probe returns it and run is never looked at.
        f.probeError = c.error;
        f.probeRun = c.run;
        EXPECT_EQ(f.Check(), UpdateResult{UpdateOutcome::ReplaceFailed}) << c.name;
        EXPECT_EQ(f.probed.size(), 1u) << c.name;
        EXPECT_TRUE(f.swapped.empty()) << c.name;
        // The staged file is dropped once, under the executable's path, and the agent is never
        // swapped or restarted.
        EXPECT_EQ(f.dropped, (std::vector<std::string>{"C:\\agent\\quillet.exe"})) << c.name;
        EXPECT_TRUE(f.restarted.empty()) << c.name;
        EXPECT_TRUE(f.restored.empty()) << c.name;
    }
}

// An image that proves to be the running agent's own version is not
// applied: a server that keeps offering it would otherwise have every start
// replace the agent with itself, restart and ask again, and never discover.
TEST(AutoUpdate, AnImageOfTheRunningVersionIsNotApplied) {
    // All iterations share a single logger, so the log file checked at the end holds the warning
    // of every iteration.
    auto sigs = Signatures();
    const std::string logDir = testsupport::ScratchDir("update-same-version");
    nvxlogger::Options o;
    o.unifiedLogFile = true;
    o.synchronous = true;
    nvxlogger::Logger logger = nvxlogger::NvxLogger::NewLogger(logDir, "update", o);
    // VersionLine strips line ends and blanks on both sides, so all three outputs come to "2.0"; "
    // 2.0 " still passes CheckVersionRun because a blank is not a control byte.
    for (const char* out : {"2.0\n", "2.0\r\n", " 2.0 \r\n"}) {
        SCOPED_TRACE(out);
        Fixture f;
        f.u.logger = logger;
        f.answer.status = 200;
        f.answer.body = Testdata("image.bin");
        f.answer.headers = {{"x-signature", sigs["image-32"]}};
        f.probeRun = {0, out};
        EXPECT_EQ(f.Check(), UpdateResult{UpdateOutcome::SameVersion});
        EXPECT_EQ(f.probed.size(), 1u);
        EXPECT_TRUE(f.swapped.empty());
        // A same-version image is dropped just like one that does not run.
        EXPECT_EQ(f.dropped, (std::vector<std::string>{"C:\\agent\\quillet.exe"}));
        EXPECT_TRUE(f.restarted.empty());
    }
    // Another version is applied.
    Fixture other;
    other.answer.status = 200;
    other.answer.body = Testdata("image.bin");
    other.answer.headers = {{"x-signature", sigs["image-32"]}};
    // "2.0.1" differs from "2.0", so the same image is applied.
    other.probeRun = {0, "2.0.1\n"};
    EXPECT_EQ(other.Check(), UpdateResult{UpdateOutcome::Applied});
    // Ends the logger before the log file is read, so that every line is in the file.
    logger->EndLogger();
    const std::string log = testsupport::ReadFile(logDir + "/update.log");
    EXPECT_NE(log.find("[WARNING]"), std::string::npos) << log;
    EXPECT_NE(log.find("The update offered is version 2.0, the version of this agent: not applied"),
              std::string::npos)
        << log;
}

// The real replacement, made to fail: a folder holds the place of the
// roll-back copy. The system's reason is logged, the agent stays as it was
// and the staged image is removed.
TEST(AutoUpdate, AFailedSwapLogsTheSystemsReason) {
    auto sigs = Signatures();
    const std::string dir = testsupport::ScratchDir("update-swap-fails");
    const std::string exe = dir + "/quillet.exe";
    {
        // The content is a marker, so that the check below can see the running executable was left
        // untouched.
        std::ofstream out(exe, std::ios::binary);
        out << "the running agent";
    }
    // A non-empty folder takes the path where the swap keeps the old executable, so the real swap
    // cannot put the running file aside there.
    std::filesystem::create_directories(platform::OldExecutablePath(exe) + "/kept");
    ASSERT_TRUE(std::filesystem::is_directory(platform::OldExecutablePath(exe)));
    nvxlogger::Options o;
    o.unifiedLogFile = true;
    o.synchronous = true;
    nvxlogger::Logger logger = nvxlogger::NvxLogger::NewLogger(dir, "update", o);
    Fixture f;
    f.u.logger = logger;
    f.u.exePath = exe;
    // Real staging, swap and drop run on disk, while probe and restart stay fake: the staged image
    // is never run, nothing starts, and the default probeRun lets the check reach the swap.
    f.u.stage = platform::StageExecutable;
    f.u.swap = platform::SwapInStagedExecutable;
    f.u.drop = platform::DropStagedExecutable;
    f.answer.status = 200;
    f.answer.body = Testdata("image.bin");
    f.answer.headers = {{"x-signature", sigs["image-32"]}};
    EXPECT_EQ(f.Check(), UpdateResult{UpdateOutcome::ReplaceFailed});
    logger->EndLogger();
    EXPECT_EQ(testsupport::ReadFile(exe), "the running agent");
    // On this path SwapAndRestart never calls drop, so the staged file is gone only because the
    // failed swap removed it.
    EXPECT_FALSE(std::filesystem::exists(platform::StagedExecutablePath(exe)));
    EXPECT_TRUE(f.restarted.empty());
    const std::string log = testsupport::ReadFile(dir + "/update.log");
    // The swap's error begins with this step, and SwapAndRestart logs it after its own prefix.
    const std::string line = "Replacing the executable failed: move " + exe + " aside: ";
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    // The reason the system gave follows.
    EXPECT_GT(log.find('\n', at), at + line.size()) << log;
    EXPECT_NE(log.find("Applying update failed, continue without updating"), std::string::npos)
        << log;
}

// The log lines of a file without their times and line numbers, "LEVEL file:
// message", after the logger's own opening line.
std::vector<std::string> LoggedMessages(const std::string& log) {
    // Each line must read "[LEVEL] token source:line: message", with a token free of blanks; e.g.
    // "[INFO] t f.cpp:12: hi" becomes "INFO f.cpp: hi".
    std::vector<std::string> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        // Each search starts past the one before: the level ends at "] ", the source starts after
        // the next blank and runs to the first colon, and the message follows the next ": " after
        // the line number.
        const size_t level = line.find("] ");
        const size_t file = line.find(' ', level + 2);
        const size_t colon = line.find(':', file + 1);
        const size_t message = line.find(": ", colon + 1);
        if (level == std::string::npos || file == std::string::npos || colon == std::string::npos ||
            message == std::string::npos) {
            ADD_FAILURE() << "not a log line: " << line;
            continue;
        }
        const std::string source = line.substr(file + 1, colon - file - 1);
        // Only a first line from nvxlogger.cpp, the logger's opening line, is skipped; later lines
        // from that file are kept.
        if (out.empty() && source == "nvxlogger.cpp") continue;
        // substr(1, level - 1) drops the opening bracket of the level.
        out.push_back(line.substr(1, level - 1) + " " + source + ": " + line.substr(message + 2));
    }
    return out;
}

// Every way through the check, with the code it returns and every line it logs.
TEST(AutoUpdate, EveryPathLogsItsLines) {
    // Each case's expected lines are the request's lines followed by that case's own lines, in the
    // order they are logged.
    auto sigs = Signatures();
    const std::string image = Testdata("image.bin");
    auto offered = [&](Fixture& f) {
        f.answer.status = 200;
        f.answer.body = image;
        f.answer.headers = {{"x-signature", sigs["image-32"]}};
    };
    // The lines UpdateRequest logs before every request; no case here has a URL that HttpCheckUrl
    // rejects, so every log starts with them.
    const std::vector<std::string> asked{
        "INFO auto_update.cpp: Checking for available update",
        "INFO auto_update.cpp: api url: https://localhost:7/api/1.0/remote_agent_update/",
        "INFO auto_update.cpp: agent type: quillet",
        "INFO auto_update.cpp: version 2.0",
        "INFO auto_update.cpp: platform windows_x64_win7+",
        "INFO auto_update.cpp: Calling agent update api...",
    };
    // CheckForUpdate logs this once the image has passed VerifyImage, before staging.
    const std::string applying = "INFO auto_update.cpp: Update available, applying...";
    // ApplyFailed logs this for every ReplaceFailed outcome, after the line of the step that
    // failed.
    const std::string notApplied =
        "ERROR auto_update.cpp: Applying update failed, continue without updating";
    // SwapAndRestart logs this after a successful swap, before it waits and restarts.
    const std::string starting = "INFO auto_update.cpp: Starting child process with new update";
    struct Case {
        const char* name;
        std::function<void(Fixture&)> arrange;
        bool withKey;
        UpdateResult result;
        std::vector<std::string> after;  // the lines after the request's own
    };
    const Case cases[] = {
        {"no update",
         [](Fixture& f) { f.answer.status = 204; },
         true,
         {UpdateOutcome::ServerAnswered, 204},
         {"INFO auto_update.cpp: No update available"}},
        {"too many",
         [](Fixture& f) { f.answer.status = 503; },
         true,
         {UpdateOutcome::ServerAnswered, 503},
         {"INFO auto_update.cpp: too many concurrent update requests 503"}},
        {"server error",
         [](Fixture& f) { f.answer.status = 500; },
         true,
         {UpdateOutcome::ServerAnswered, 500},
         {"ERROR auto_update.cpp: Failed when hitting the api",
          "ERROR auto_update.cpp: [Error]: <nil>"}},
        {"no answer",
         [](Fixture& f) { f.reachable = false; },
         true,
         {UpdateOutcome::NoAnswer},
         {"ERROR auto_update.cpp: Failed when hitting the api",
          "ERROR auto_update.cpp: [Error]: http: timeout"}},
        {"no key",
         offered,
         false,
         {UpdateOutcome::SignatureInvalid},
         {"ERROR auto_update.cpp: Signature verification error: no public key to verify the "
          "update with"}},
        {"no signature",
         [&](Fixture& f) {
             // With the headers cleared the signature is missing, which VerifyImage reports apart
             // from a bad one.
             offered(f);
             f.answer.headers.clear();
         },
         true,
         {UpdateOutcome::SignatureMissing},
         {"ERROR auto_update.cpp: X-Signature header not found in the response"}},
        {"not hex",
         [&](Fixture& f) {
             offered(f);
             // "zz" has an even length, so the check of the length passes and hex decoding fails
             // with its invalid-byte error.
             f.answer.headers = {{"x-signature", "zz"}};
         },
         true,
         {UpdateOutcome::SignatureInvalid},
         {"ERROR auto_update.cpp: Signature verification error: encoding/hex: invalid byte"}},
        {"short body",
         [&](Fixture& f) {
             offered(f);
             // 1999 bytes with their own valid signature, so only the length check, which needs at
             // least 2000 bytes, fails.
             f.answer.body = image.substr(0, 1999);
             f.answer.headers = {{"x-signature", sigs["short-32"]}};
         },
         true,
         {UpdateOutcome::BodyTooShort},
         {"ERROR auto_update.cpp: Bad data in response body, update failed, response length: "
          "1999"}},
        {"applied",
         offered,
         true,
         {UpdateOutcome::Applied},
         {applying, starting, "INFO auto_update.cpp: Child process started with new update"}},
        {"path unknown",
         [&](Fixture& f) {
             offered(f);
             // An empty executable path goes straight to ApplyFailed, so no staging line is logged
             // between the two lines.
             f.u.exePath.clear();
         },
         true,
         {UpdateOutcome::ReplaceFailed},
         {applying, notApplied}},
        {"staging failed",
         [&](Fixture& f) {
             offered(f);
             f.stageError = result::Error("disk full");
         },
         true,
         {UpdateOutcome::ReplaceFailed},
         {applying, "ERROR auto_update.cpp: Staging the update failed: disk full", notApplied}},
        {"image does not run",
         [&](Fixture& f) {
             offered(f);
             // A probe error is logged as the proof that failed, followed by ApplyFailed's line.
             f.probeError = result::Error("bad image");
         },
         true,
         {UpdateOutcome::ReplaceFailed},
         {applying,
          "ERROR auto_update.cpp: The updated agent does not run, keeping this one: bad image",
          notApplied}},
        {"same version",
         [&](Fixture& f) {
             offered(f);
             f.probeRun = {0, "2.0\n"};
         },
         true,
         {UpdateOutcome::SameVersion},
         {applying,
          "WARNING auto_update.cpp: The update offered is version 2.0, the version of this agent: "
          "not applied"}},
        {"swap and roll-back failed",
         [&](Fixture& f) {
             offered(f);
             // ApplyFailed logs the roll-back error after its own line, so "stuck" comes last.
             f.replaceOutcome = {result::Error("disk full"), result::Error("stuck")};
         },
         true,
         {UpdateOutcome::ReplaceFailed},
         {applying, "ERROR auto_update.cpp: Replacing the executable failed: disk full", notApplied,
          "ERROR auto_update.cpp: Rolling back failed, the file may be corrupt now: stuck"}},
        {"restart failed, rolled back",
         [&](Fixture& f) {
             offered(f);
             // A failed restart followed by a successful restore logs the roll-back as info;
             // RestartFailed does not go through ApplyFailed, so there is no notApplied line.
             f.restartError = result::Error("cannot start");
         },
         true,
         {UpdateOutcome::RestartFailed},
         {applying, starting,
          "ERROR auto_update.cpp: Starting the updated agent failed: cannot start",
          "INFO auto_update.cpp: Rolled back to the previous agent: C:\\agent\\quillet.exe"}},
        {"restart and roll-back failed",
         [&](Fixture& f) {
             offered(f);
             f.restartError = result::Error("cannot start");
             // A failed restore replaces the info line with the roll-back error.
             f.restoreError = result::Error("access denied");
         },
         true,
         {UpdateOutcome::RestartFailed},
         {applying, starting,
          "ERROR auto_update.cpp: Starting the updated agent failed: cannot start",
          "ERROR auto_update.cpp: Rolling back failed, the file may be corrupt now: access "
          "denied"}},
    };
    // n gives every case its own scratch folder, so each log file holds the lines of that case
    // alone.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = testsupport::ScratchDir("update-paths-" + std::to_string(n++));
        nvxlogger::Options o;
        o.unifiedLogFile = true;
        o.synchronous = true;
        nvxlogger::Logger logger = nvxlogger::NvxLogger::NewLogger(dir, "update", o);
        // The log file is read below, so a logger that could not be created ends this test at
        // once.
        ASSERT_TRUE(logger);
        Fixture f;
        f.u.logger = logger;
        c.arrange(f);
        EXPECT_EQ(f.Check(c.withKey), c.result);
        // Ends the logger before the file is read, so the comparison sees every line.
        logger->EndLogger();
        std::vector<std::string> want = asked;
        want.insert(want.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(LoggedMessages(testsupport::ReadFile(dir + "/update.log")), want);
    }
}

TEST(AutoUpdate, VersionLines) {
    // Any printable single line passes, blanks and parentheses included.
    for (const char* out : {"19.07.10.1756835544\n", "2.0\r\n", "v 2 (build 7)\n"}) {
        EXPECT_TRUE(CheckVersionRun({0, out}).IsNil()) << out;
    }
    // 300 characters exceed the 256 that CheckVersionRun allows for a version line.
    EXPECT_FALSE(CheckVersionRun({0, std::string(300, '1') + "\n"}).IsNil());
    // Both line-end characters are removed.
    EXPECT_EQ(VersionLine({0, "19.07.10.1756835544\r\n"}), "19.07.10.1756835544");
    // Blanks on both sides are removed; the blanks inside the line stay.
    EXPECT_EQ(VersionLine({0, " v 2 (build 7) \n"}), "v 2 (build 7)");
    // A loader failure reads as its status code.
    EXPECT_NE(CheckVersionRun({0xC0000135u, ""}).Text().find("0xc0000135"), std::string::npos);
}

}  // namespace
}  // namespace quillet::remote_tools
