/*
 * Exercises the logger end to end through its files and the process's standard streams: line
 * format, secret masking, order under concurrent bursts, lines after the end, the switch file,
 * per-level files, an unusable log directory, synchronous mode, HandlePanic, interrupts and the
 * silent logger. The fixture gives each test a scratch directory named after it and points the
 * switch file there. TearDown resets that path and the secret texts, both process-wide. Most tests
 * call EndLogger before reading the log, because only after it has every queued line been written.
 */
#include "pkg/nvx-shared/nvxlogger/nvxlogger.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "pkg/nvx-shared/nvxlogger/file_io.h"
#include "pkg/nvx-shared/nvxlogger/global_config.h"
#include "pkg/nvx-shared/nvxlogger/output.h"
#include "pkg/nvx-shared/nvxlogger/secret_texts.h"
#include "pkg/nvx-shared/nvxlogger/watchers.h"
#include "test/support/testsupport.h"

namespace quillet::nvxlogger {
namespace {

using testsupport::ReadFile;
using testsupport::ScratchDir;

// The exact text the logger writes into a missing or empty switch file; the tests compare it byte
// for byte, so key order and spacing matter.
constexpr const char* kDefaults =
    R"({"options":{"debug":false,"console":"","diagnostic_mode":false}})";

// Splits on '\n' with getline, so a final line end gives no empty last element: "a\nb\n" yields
// two lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Every test gets its own directory with the log and the switch file, so that
// no test reads or writes the host's own switch file.
class LoggerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name in the directory keeps each test's log and switch file apart from every
        // other test's.
        dir_ = ScratchDir(std::string("nvxlogger_") + info->name());
        config_ = dir_ + "/nvxlogger.json";
        SetGlobalConfigPath(config_);
    }
    void TearDown() override {
        SetGlobalConfigPath("");
        SetSecretTexts({});
    }

    // Unified mode puts every level into quillet.log; displayName and version show up in its first
    // "Log started" line.
    Logger Unified(bool debug = false) {
        Options o;
        o.debug = debug;
        o.unifiedLogFile = true;
        o.displayName = "Quillet";
        o.version = "1.2.3";
        return NvxLogger::NewLogger(dir_, "quillet", o);
    }
    std::string Log() const { return ReadFile(dir_ + "/quillet.log"); }

    std::string dir_;
    std::string config_;
};

TEST_F(LoggerTest, LineFormatInTheFile) {
    Logger log = Unified();
    // Taken one line above the Errorf call, because Fmt's defaulted source_location is evaluated
    // at the call site, so the logged line number is the caller's.
    const unsigned line = __LINE__ + 1;
    log->Errorf("x %d", 5);
    log->Error(result::Error("boom"));
    log->Info("boom");
    log->Infof("ends with a line end\n");
    log->Warningf("%s and %t", "text", true);
    log->Debugf("not in debug mode");
    log->EndLogger();

    const std::vector<std::string> lines = Lines(Log());
    // Six lines: the start line plus five messages; Debugf is dropped because debug mode is off.
    ASSERT_EQ(lines.size(), 6u) << Log();
    // Accepts a timestamp to the second with either Z or a numeric offset, since the host's time
    // zone is not fixed.
    const std::string stamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))";
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex(R"(\[INFO\] )" + stamp +
                             R"( nvxlogger\.cpp:\d+: Log started\. Application: Quillet, )"
                             R"(Version: 1\.2\.3)")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(
        lines[1], std::regex(R"(\[ERROR\] )" + stamp +
                             " nvxlogger_test\\.cpp:" + std::to_string(line) + ": x 5")))
        << lines[1];
    // line + 1 because the Error call directly follows the Errorf; its error value shows as
    // [boom].
    EXPECT_NE(lines[2].find("nvxlogger_test.cpp:" + std::to_string(line + 1) + ": [boom]"),
              std::string::npos)
        << lines[2];
    EXPECT_EQ(lines[3].substr(lines[3].size() - 6), ": boom") << lines[3];
    // lines[4] is the message that already ended in a line end; lines[5] is the Warningf, where %t
    // prints a bool as true.
    EXPECT_NE(lines[5].find("[WARNING] "), std::string::npos);
    EXPECT_NE(lines[5].find(": text and true"), std::string::npos);
    // One line end only, none doubled.
    EXPECT_EQ(Log().find("\n\n"), std::string::npos);
    // No carriage return either: the file uses bare '\n' line ends.
    EXPECT_EQ(Log().find('\r'), std::string::npos);
}

// The secret texts set for the process are masked in every message, whichever
// method wrote it, synchronous or not; the line's own level, time and position
// are the logger's and stay as they are.
TEST_F(LoggerTest, SecretTextsAreMaskedInEveryMessage) {
    // ERROR and nvxlogger_test also occur in every line's prefix, so the prefix regex below can
    // only match if masking left the prefix alone.
    SetSecretTexts({"hunter2", "ERROR", "nvxlogger_test"});
    for (bool synchronous : {false, true}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "queued");
        // The log is emptied before each round, so the seven lines counted belong to that round's
        // logger alone.
        ASSERT_FALSE(WriteWholeFile(dir_ + "/quillet.log", ""));
        Options o;
        o.debug = true;
        o.unifiedLogFile = true;
        o.synchronous = synchronous;
        Logger log = NvxLogger::NewLogger(dir_, "quillet", o);
        log->Errorf("login %s refused", "hunter2");
        log->Error(result::Error("ERROR: hunter2"));
        log->Info("dir C:\\hunter2\\conf");
        log->Debugf("hunter2hunter2 x");
        log->Warningf("%s", "nvxlogger_test.cpp");
        log->Panicf("none here");
        log->EndLogger();

        const std::vector<std::string> lines = Lines(Log());
        // Seven lines: the start line plus six messages; the Debugf is kept here because o.debug
        // is true.
        ASSERT_EQ(lines.size(), 7u) << Log();
        const std::string prefix = R"(\[(ERROR|INFO|DEBUG|WARNING|PANIC)\] \d{4}-\d\d-\d\dT\S+ )"
                                   R"(nvxlogger(_test)?\.cpp:\d+: )";
        // "hunter2hunter2" becomes a single <secret> because one marker stands for each run of
        // masked bytes; the error value shows [<secret>: <secret>] because ERROR and hunter2 are
        // both masked inside the brackets.
        const char* want[] = {"login <secret> refused", "[<secret>: <secret>]",
                              "dir C:\\<secret>\\conf", "<secret> x",
                              "<secret>.cpp",           "none here"};
        // i + 1 skips the start line.
        for (size_t i = 0; i < 6; ++i) {
            std::smatch m;
            ASSERT_TRUE(std::regex_search(lines[i + 1], m, std::regex("^" + prefix)))
                << lines[i + 1];
            EXPECT_EQ(m.suffix().str(), want[i]);
        }
        EXPECT_EQ(Log().find("hunter2"), std::string::npos) << Log();
    }
}

TEST_F(LoggerTest, BurstFromSeveralThreadsLosesNothingAndKeepsOrder) {
    Logger log = Unified();
    constexpr int kThreads = 8;
    // Each thread sends its events in a tight loop, so the queue fills and producers must wait
    // rather than drop.
    constexpr int kEach = 250;  // 2000 events through a queue of 100
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kEach; ++i) log->Infof("burst t%d n%d", t, i);
        });
    }
    for (auto& th : threads) th.join();
    log->EndLogger();

    // next[t] is the index expected next from thread t; threads may interleave, but each one's own
    // lines must appear in the order it queued them.
    std::vector<int> next(kThreads, 0);
    int total = 0;
    const std::regex re(R"(burst t(\d+) n(\d+)$)");
    for (const std::string& l : Lines(Log())) {
        std::smatch m;
        // Lines that do not match, such as the start line, are skipped.
        if (!std::regex_search(l, m, re)) continue;
        const int t = std::stoi(m[1]);
        const int n = std::stoi(m[2]);
        ASSERT_EQ(n, next[t]) << "thread " << t << " out of order";
        ++next[t];
        ++total;
    }
    // 8 × 250 = 2000 lines found proves that none was dropped while the queue was full.
    EXPECT_EQ(total, kThreads * kEach);
}

TEST_F(LoggerTest, AfterEndLinesGoNeitherToTheFileNorToStandardOutput) {
    Logger log = Unified();
    log->Infof("last line");
    log->EndLogger();
    log->EndLogger();  // a second call returns at once

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Once the logger has ended, queueing fails inside it; the failure is reported on standard
    // error, and standard output stays empty.
    log->Errorf("too late %d", 1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("queueEventImpl recovered from panic: "), std::string::npos) << err;
    EXPECT_NE(Log().find("last line"), std::string::npos);
    EXPECT_EQ(Log().find("too late"), std::string::npos);
}

TEST_F(LoggerTest, ConcurrentEndCallsAllReturnAfterEverythingIsWritten) {
    Logger log = Unified();
    for (int i = 0; i < 300; ++i) log->Infof("line %d", i);
    std::vector<std::thread> enders;
    // Four threads end the logger at once; each must return only after all 300 lines are written,
    // so the checks after the joins need no polling.
    for (int i = 0; i < 4; ++i) enders.emplace_back([&log] { log->EndLogger(); });
    for (auto& th : enders) th.join();
    EXPECT_NE(Log().find("line 299\n"), std::string::npos);
    // 301 is the start line plus the 300 messages.
    EXPECT_EQ(Lines(Log()).size(), 301u);
}

TEST_F(LoggerTest, SwitchFileIsWrittenWithDefaultsWhenMissingOrEmpty) {
    Logger log = Unified();
    // The constructor writes the defaults into the missing switch file.
    EXPECT_EQ(ReadFile(config_), kDefaults);
    // Emptying the file makes IsDebugLogging, which rereads it because debug mode is off, write
    // the defaults again.
    ASSERT_FALSE(WriteWholeFile(config_, ""));
    EXPECT_FALSE(log->IsDebugLogging());
    EXPECT_EQ(ReadFile(config_), kDefaults);
    log->EndLogger();
}

TEST_F(LoggerTest, SwitchFileTurnsDebugOnAtConstruction) {
    // Only debug is given: the two other keys keep their defaults.
    ASSERT_FALSE(WriteWholeFile(config_, R"({"options":{"debug":true}})"));
    Logger log = Unified(false);
    EXPECT_TRUE(log->IsDebugLogging());
    EXPECT_FALSE(log->IsDiagnosticMode());
    log->Debugf("debug line");
    log->EndLogger();
    // The debug line reaches the file although Options.debug is false: the switch file read at
    // construction turned debug logging on.
    EXPECT_NE(Log().find("[DEBUG] "), std::string::npos);
    EXPECT_EQ(ReadFile(config_), R"({"options":{"debug":true}})");  // left as it was
}

TEST_F(LoggerTest, SwitchFileChangedLaterIsSeenByTheQueriesOnly) {
    Logger log = Unified(false);
    EXPECT_FALSE(log->IsDebugLogging());
    // The queries reread the file and see the change; Debugf below keeps the mode fixed at
    // construction and drops its line.
    ASSERT_FALSE(WriteWholeFile(config_, R"({"options":{"debug":true,"diagnostic_mode":true}})"));
    EXPECT_TRUE(log->IsDebugLogging());
    EXPECT_TRUE(log->IsDiagnosticMode());
    log->Debugf("still not written");
    log->EndLogger();
    EXPECT_EQ(Log().find("still not written"), std::string::npos);
}

TEST_F(LoggerTest, SwitchFileInAMissingDirectoryIsNeverCreated) {
    const std::string missing = dir_ + "/no/such/dir";
    // Overrides the fixture's path for this test only; TearDown still resets it.
    SetGlobalConfigPath(missing + "/nvxlogger.json");
    Logger log = Unified(false);
    EXPECT_FALSE(log->IsDebugLogging());
    EXPECT_FALSE(log->IsDiagnosticMode());
    // Neither the switch file nor any of its missing parent directories is created.
    EXPECT_FALSE(PathExists(dir_ + "/no"));
    log->EndLogger();

    // The second logger asks for debug in its Options, so its query is true with no switch file at
    // all.
    Logger debug = Unified(true);
    EXPECT_TRUE(debug->IsDebugLogging());  // the logger's own mode
    debug->EndLogger();
}

TEST_F(LoggerTest, BrokenSwitchFileGivesTheDefaults) {
    ASSERT_FALSE(WriteWholeFile(config_, "{not json"));
    // A parse failure still carries the defaults with the error, so a caller can read the value
    // when ok() is false.
    auto got = GetGlobalConfiguration();
    EXPECT_FALSE(got.ok());
    EXPECT_FALSE(got->debug);
    // A debug value of the wrong type fails the read, yet keys that did parse, such as
    // diagnostic_mode, keep their values.
    ASSERT_FALSE(WriteWholeFile(config_, R"({"options":{"debug":"yes","diagnostic_mode":true}})"));
    got = GetGlobalConfiguration();
    EXPECT_FALSE(got.ok());
    EXPECT_FALSE(got->debug);
    EXPECT_TRUE(got->diagnostic_mode);
}

TEST_F(LoggerTest, OneFilePerLevelWithoutTheUnifiedSwitch) {
    Options o;
    o.version = "9";
    // Without unifiedLogFile the logger creates the logs subdirectory itself and writes
    // app_<level>.log files there.
    Logger log = NvxLogger::NewLogger(dir_ + "/logs", "app", o);
    log->Errorf("e");
    log->Panicf("p");
    log->Infof("i");
    log->Warningf("w");
    log->EndLogger();
    const std::string d = dir_ + "/logs/";
    EXPECT_NE(ReadFile(d + "app_error.log").find("Error log started. Application: app, Version: 9"),
              std::string::npos);
    EXPECT_NE(ReadFile(d + "app_error.log").find(": e\n"), std::string::npos);
    EXPECT_NE(ReadFile(d + "app_panic.log").find("[PANIC] "), std::string::npos);
    EXPECT_NE(ReadFile(d + "app_info.log").find(": i\n"), std::string::npos);
    EXPECT_NE(ReadFile(d + "app_warning.log").find(": w\n"), std::string::npos);
    // With debug mode off no debug file appears, and no unified file is made.
    EXPECT_FALSE(PathExists(d + "app_debug.log"));
    EXPECT_FALSE(PathExists(d + "app.log"));
}

TEST_F(LoggerTest, LogDirectoryThatCannotBeMadeReportsOnStandardError) {
    // A plain file at that path makes creating dir_/blocker/logs fail.
    ASSERT_FALSE(WriteWholeFile(dir_ + "/blocker", "a file, not a directory"));
    Options o;
    o.unifiedLogFile = true;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Logger log = NvxLogger::NewLogger(dir_ + "/blocker/logs", "quillet", o);
    // The logger keeps going: each line is reported on standard error with the full entry after
    // "log entry:", and nothing goes to standard output.
    log->Errorf("kept going %d", 1);
    log->EndLogger();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("error creating log directory, error: "), std::string::npos) << err;
    EXPECT_NE(err.find("not open for writing, log entry: [ERROR] "), std::string::npos) << err;
    EXPECT_NE(err.find(": kept going 1\n "), std::string::npos) << err;
}

TEST_F(LoggerTest, SynchronousModeWritesOnTheCallersThread) {
    Options o;
    o.unifiedLogFile = true;
    o.synchronous = true;
    Logger log = NvxLogger::NewLogger(dir_, "quillet", o);
    // No EndLogger before the read: in synchronous mode the line is already in the file when Infof
    // returns.
    log->Infof("at once");
    EXPECT_NE(Log().find("at once\n"), std::string::npos);
    log->EndLogger();
}

TEST_F(LoggerTest, HandlePanic) {
    Logger log = Unified();
    EXPECT_TRUE(log->HandlePanic(nullptr).IsNil());

    struct Case {
        std::exception_ptr fault;
        const char* want;
    } cases[] = {
        {std::make_exception_ptr(std::runtime_error("boom")), "boom"},
        {std::make_exception_ptr(std::string("text value")), "text value"},
        {std::make_exception_ptr(result::Error("an error")), "an error"},
        {std::make_exception_ptr(42), "unexpected recover() value"},
    };
    for (const Case& c : cases) {
        result::Error err;
        try {
            // Each fault is rethrown so that HandlePanic runs inside a catch, where
            // std::current_exception() yields it.
            std::rethrow_exception(c.fault);
        } catch (...) {
            err = log->HandlePanic(std::current_exception());
        }
        EXPECT_EQ(err.Text(), c.want);
    }
    log->EndLogger();
    const std::string text = Log();
    EXPECT_NE(text.find("[PANIC] "), std::string::npos);
    EXPECT_NE(text.find("nvxlogger.cpp:"), std::string::npos);
    // Each PANIC entry has the recovered text, then a stack on the lines after it, so the file
    // holds more than the five entries.
    EXPECT_NE(text.find("Panic! recover() returned: boom\nStacktrace: "), std::string::npos);
    EXPECT_NE(text.find("recover() returned: unexpected recover() value\n"), std::string::npos);
    EXPECT_EQ(Lines(text).size() > 5u, true);  // the stack adds lines
}

TEST_F(LoggerTest, InterruptEndsTheLoggerAndTheRunGoesOn) {
    Logger log = Unified();
    log->Infof("before");
    DeliverInterrupt();
    // The logger ends on its own thread; later lines then fail on standard
    // error, never on standard output.
    bool ended = false;
    // Polls up to 200 times, 50 ms apart, until a probe fails on standard error, the sign that the
    // logger has ended.
    for (int i = 0; i < 200 && !ended; ++i) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        log->Infof("probe");
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, "");
        ended = err.find("queueEventImpl recovered from panic: ") != std::string::npos;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(ended);
    log->EndLogger();  // returns at once
    // The line queued before the interrupt was still written.
    EXPECT_NE(Log().find("before\n"), std::string::npos);
}

TEST_F(LoggerTest, SilentLoggerWritesNothing) {
    Logger log = NvxLogger::NewNoLogger();
    // The silent logger starts no thread and opens no file.
    EXPECT_TRUE(log->IsSilent());
    // Standard output and the standard error logger stay silent for the rest
    // of the process (no other test of this program depends on them).
    EXPECT_TRUE(OutputSilenced());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    log->Errorf("nothing %d", 1);
    log->Info("nothing");
    log->Debugf("nothing");
    // HandlePanic still turns the fault into an error value, though it logs nothing.
    EXPECT_TRUE(log->HandlePanic(std::make_exception_ptr(std::runtime_error("x"))).Text() == "x");
    log->EndLogger();
    // Unlike a real logger, the silent one reports nothing on standard error for lines after its
    // end.
    log->Errorf("after the end");
    // The one sink of direct diagnostics is silent too.
    WriteStderr("Pattern error:  missing )\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // No log file was made in the fixture's directory.
    EXPECT_FALSE(PathExists(dir_ + "/quillet.log"));
}

}  // namespace
}  // namespace quillet::nvxlogger
