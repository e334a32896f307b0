// The levelled file logger of the agent. Messages are formatted on the
// caller's thread (printf-style, see gofmt.h) and stamped with the time and
// the caller's file and line; one consumer thread appends them to the log file,
// with the secret texts of secret_texts.h masked in each message as its last
// step.
#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>

#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/result/result.h"

namespace quillet::nvxlogger {

enum class EventLevel { Debug = 0, Error = 1, Panic = 2, Info = 3, Warning = 4 };

// The level name written in a line: "DEBUG", "ERROR", "PANIC", "INFO", "WARNING".
const char* LevelName(EventLevel level);

struct Options {
    bool debug = false;
    bool diagnostic = false;
    bool synchronous = false;
    bool unifiedLogFile = false;
    std::string consoleMode;
    std::string displayName;
    std::string version;
};

// A format text together with the position of the call that passed it.
struct Fmt {
    Fmt(const char* text, std::source_location loc = std::source_location::current())
        : text(text), loc(loc) {}
    Fmt(std::string_view text, std::source_location loc = std::source_location::current())
        : text(text), loc(loc) {}
    Fmt(const std::string& text, std::source_location loc = std::source_location::current())
        : text(text), loc(loc) {}
    std::string_view text;
    std::source_location loc;
};

// The one argument of the level methods without "f": a text is written as it
// stands, an error value as its text in square brackets.
struct Msg {
    Msg(const char* text, std::source_location loc = std::source_location::current())
        : text(text), loc(loc) {}
    Msg(const std::string& text, std::source_location loc = std::source_location::current())
        : text(text), loc(loc) {}
    Msg(const result::Error& err, std::source_location loc = std::source_location::current())
        : text("[" + err.Text() + "]"), loc(loc) {}
    std::string text;
    std::source_location loc;
};

class NvxLogger {
  public:
    // Creates the logger writing into dir (file "<appName>.log" with the
    // unified option, else "<appName>_<level>.log" per level), with its
    // consumer thread, directory watcher and interrupt handler (an interrupt
    // ends the logger, not the process). Reads the switch file of
    // global_config.h first.
    static std::shared_ptr<NvxLogger> NewLogger(const std::string& dir, const std::string& appName,
                                                const Options& options);
    // The silent logger: writes nothing anywhere, starts no thread, and
    // silences standard output and the standard error logger for the rest of
    // the process (the switch of output.h, which output functions consult).
    static std::shared_ptr<NvxLogger> NewNoLogger();

    ~NvxLogger();
    NvxLogger(const NvxLogger&) = delete;
    NvxLogger& operator=(const NvxLogger&) = delete;

    template <class... A>
    void Debugf(Fmt f, const A&... a) {
        if (DebugEnabled()) Queue(EventLevel::Debug, f.loc, gofmt::Sprintf(f.text, a...));
    }
    template <class... A>
    void Infof(Fmt f, const A&... a) {
        if (!silent_) Queue(EventLevel::Info, f.loc, gofmt::Sprintf(f.text, a...));
    }
    template <class... A>
    void Warningf(Fmt f, const A&... a) {
        if (!silent_) Queue(EventLevel::Warning, f.loc, gofmt::Sprintf(f.text, a...));
    }
    template <class... A>
    void Errorf(Fmt f, const A&... a) {
        if (!silent_) Queue(EventLevel::Error, f.loc, gofmt::Sprintf(f.text, a...));
    }
    template <class... A>
    void Panicf(Fmt f, const A&... a) {
        if (!silent_) Queue(EventLevel::Panic, f.loc, gofmt::Sprintf(f.text, a...));
    }
    void Debug(Msg m) {
        if (DebugEnabled()) Queue(EventLevel::Debug, m.loc, std::move(m.text));
    }
    void Info(Msg m) {
        if (!silent_) Queue(EventLevel::Info, m.loc, std::move(m.text));
    }
    void Error(Msg m) {
        if (!silent_) Queue(EventLevel::Error, m.loc, std::move(m.text));
    }

    // For a fault caught at a collector's boundary (call it with
    // std::current_exception() inside catch (...)): logs it at PANIC with the
    // stack and returns it as an error value; a null fault logs nothing. A
    // std::exception gives its what(), a thrown text or result::Error its
    // text, anything else "unexpected recover() value". The line shows the
    // position inside HandlePanic, not loc.
    result::Error HandlePanic(std::exception_ptr fault,
                              std::source_location loc = std::source_location::current());

    // True when debug (diagnostic) mode is on; otherwise reads the switch
    // file again (global_config.h) and returns its value.
    bool IsDebugLogging();
    bool IsDiagnosticMode();
    bool IsSilent() const { return silent_; }

    // Writes every queued event, flushes the files and stops the logger's
    // threads; only the first call does the work, concurrent ones wait for it.
    void EndLogger();

    // Writes one finished line at the given level, for callers (WriteToLog)
    // that report their own position.
    void Queue(EventLevel level, const std::source_location& loc, std::string message);

    struct Impl;

  private:
    NvxLogger();
    bool DebugEnabled() const;
    bool silent_ = false;
    std::unique_ptr<Impl> impl_;
};

using Logger = std::shared_ptr<NvxLogger>;

}  // namespace quillet::nvxlogger
