/*
 * Runs the logger. Queue turns a message into a LogEvent and either writes it at once in
 * synchronous mode or pushes it onto a bounded queue drained by one consumer thread. Each write
 * masks secret texts, formats the line and appends it to the file of the event's slot under a
 * shared lock. A log file removed from the watched directory is reopened by OnRemoved under the
 * exclusive lock. A pending count, raised before a push and lowered after the write, lets
 * EndLogger wait until every accepted event is written.
 */
#include "pkg/nvx-shared/nvxlogger/nvxlogger.h"

#include <array>
#include <condition_variable>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "pkg/nvx-shared/nvxlogger/event_queue.h"
#include "pkg/nvx-shared/nvxlogger/file_io.h"
#include "pkg/nvx-shared/nvxlogger/global_config.h"
#include "pkg/nvx-shared/nvxlogger/line_format.h"
#include "pkg/nvx-shared/nvxlogger/output.h"
#include "pkg/nvx-shared/nvxlogger/secret_texts.h"
#include "pkg/nvx-shared/nvxlogger/watchers.h"

namespace quillet::nvxlogger {
namespace {

// Push blocks callers while 100 events are waiting, so a slow disk slows the callers instead of
// growing memory.
constexpr size_t kQueueCapacity = 100;

// Slots of the log files: 0 the unified file, then one file per level.
enum Slot { kUnified = 0, kErrors = 1, kInfos = 2, kWarnings = 3, kPanics = 4, kDebug = 5 };
constexpr const char* kSlotSuffix[6] = {"", "error", "info", "warning", "panic", "debug"};

int SlotForLevel(EventLevel level) {
    switch (level) {
        case EventLevel::Debug:
            return kDebug;
        case EventLevel::Error:
            return kErrors;
        case EventLevel::Panic:
            return kPanics;
        case EventLevel::Info:
            return kInfos;
        case EventLevel::Warning:
            return kWarnings;
    }
    return kInfos;
}

// ("", "a.log") and (".", "a.log") give "a.log", while ("logs/", "a.log") and ("logs", "a.log")
// both give "logs/a.log". OnRemoved relies on this producing the same text that CreateLogFile
// stored.
std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir == ".") return name;
    const char last = dir.back();
    if (last == '/' || last == '\\') return dir + name;
    return dir + "/" + name;
}

}  // namespace

const char* LevelName(EventLevel level) {
    switch (level) {
        case EventLevel::Debug:
            return "DEBUG";
        case EventLevel::Error:
            return "ERROR";
        case EventLevel::Panic:
            return "PANIC";
        case EventLevel::Info:
            return "INFO";
        case EventLevel::Warning:
            return "WARNING";
    }
    return "???";
}

struct NvxLogger::Impl {
    struct LogFile {
        std::string filepath;
        std::unique_ptr<AppendFile> file;
    };

    // Writers of lines hold it shared; the watcher holds it exclusively while
    // it swaps a file handle.
    std::shared_mutex mu;
    std::array<LogFile, 6> logFiles;
    // The keys are the full paths built by CreateLogFile; OnRemoved finds a removed file's slot by
    // building the same path again.
    std::map<std::string, int> logFilesByName;
    bool debugMode = false;
    bool synchronousMode = false;
    bool unifiedLogFile = false;
    std::string consoleLogging;
    bool diagnosticMode = false;
    std::string appName;
    std::string path;
    std::string displayName;
    std::string version;

    EventQueue queue{kQueueCapacity};
    // Events queued but not yet written.
    std::mutex pendingMu;
    std::condition_variable pendingCv;
    // Raised by Queue before a push and lowered by Consume after the write, so it also counts an
    // event that has been popped but is still being written.
    size_t pending = 0;

    std::thread consumer;
    // Set after the consumer has started; the consumer polls it.
    std::mutex watcherMu;
    std::unique_ptr<DirWatch> watcher;
    std::unique_ptr<InterruptWatch> interrupts;

    // 0 running, 1 being ended, 2 ended.
    std::mutex endMu;
    std::condition_variable endCv;
    int endState = 0;

    void DoLog(const LogEvent& ev);
    void CreateLogFile(int slot);
    void Consume();
    void PollWatcher();
    void OnRemoved(const std::string& name);
    void SyncFiles();
};

void NvxLogger::Impl::DoLog(const LogEvent& ev) {
    try {
        // The last step of every message: whatever wrote it, no secret stays.
        std::string masked;
        const std::string_view message = MaskSecretTexts(ev.message, masked)
                                             ? std::string_view(masked)
                                             : std::string_view(ev.message);
        const std::string line =
            FormatLine(ev.level, ev.time, LocalOffsetSeconds(ev.time), ev.file, ev.line, message);
        const int slot = unifiedLogFile ? kUnified : SlotForLevel(ev.level);
        // Masking and formatting happen before the lock is taken, so they never hold up the
        // watcher's exclusive lock.
        std::shared_lock<std::shared_mutex> lock(mu);
        LogFile& lf = logFiles[slot];
        if (lf.file) {
            const result::Error err = lf.file->Write(line);
            if (err) {
                WriteStderr(gofmt::Sprintf("error writing log entry: %s error: %+v", line, err));
            }
        } else {
            // Reached for a slot whose file was never created or failed to open, such as the debug
            // slot, which is created only in debug mode.
            WriteStderr(gofmt::Sprintf("error file: %s not open for writing, log entry: %s ",
                                       lf.filepath, line));
        }
    } catch (const std::exception& e) {
        WriteStderr(gofmt::Sprintf("NvxLogger::doLog panicked: %+v\n", e.what()));
    }
}

void NvxLogger::Impl::CreateLogFile(int slot) {
    if (!IsDirectory(path)) {
        const result::Error err = MakeDirectory(path);
        if (err) {
            WriteStderr(gofmt::Sprintf("error creating log directory, error: %+v", err));
            return;
        }
    }
    const std::string level =
        slot == kUnified ? std::string() : gofmt::Sprintf("_%s", kSlotSuffix[slot]);
    const std::string filepath = JoinPath(path, gofmt::Sprintf("%s%s.log", appName, level));
    auto file = OpenAppend(filepath);
    // The consumer may already be writing earlier slots' first lines.
    std::unique_lock<std::shared_mutex> lock(mu);
    // The path is stored even when the open fails, so DoLog's error message can name the file.
    logFiles[slot].filepath = filepath;
    if (!file.ok()) {
        WriteStderr(gofmt::Sprintf("cannot create or append log file: %s, error: %+v\n", filepath,
                                   file.error()));
        return;
    }
    logFiles[slot].file = std::move(file).value();
    logFilesByName[filepath] = slot;
}

// A removal is acted on before the next line is written, and within a
// quarter second while no line comes.
void NvxLogger::Impl::Consume() {
    constexpr auto kIdlePoll = std::chrono::milliseconds(250);
    LogEvent ev;
    for (;;) {
        const EventQueue::Taken taken = queue.PopWithin(ev, kIdlePoll);
        if (taken == EventQueue::Taken::Closed) break;
        PollWatcher();
        if (taken == EventQueue::Taken::Timeout) continue;
        DoLog(ev);
        // A long line (the report) is not kept until the next one comes.
        std::string().swap(ev.message);
        std::lock_guard<std::mutex> lock(pendingMu);
        // Lowered only after DoLog returns, so EndLogger's wait for zero also covers the last line
        // still being written.
        if (--pending == 0) pendingCv.notify_all();
    }
}

void NvxLogger::Impl::PollWatcher() {
    // The lock covers NewLogger installing the watcher after this thread has started, and
    // EndLogger resetting it.
    std::lock_guard<std::mutex> lock(watcherMu);
    if (watcher) watcher->Poll();
}

void NvxLogger::Impl::OnRemoved(const std::string& name) {
    try {
        const auto it = logFilesByName.find(JoinPath(path, name));
        if (it == logFilesByName.end()) return;
        // Exclusive, so no writer can be using the old handle while it is closed and replaced.
        std::unique_lock<std::shared_mutex> lock(mu);
        LogFile& lf = logFiles[it->second];
        lf.file.reset();
        auto file = OpenAppend(lf.filepath);
        if (!file.ok()) {
            WriteStderr(
                gofmt::Sprintf("nvxlogger filewatcher cannot recreate log file %s, "
                               "error: %+v\n",
                               lf.filepath, file.error()));
            return;
        }
        lf.file = std::move(file).value();
    } catch (const std::exception& e) {
        WriteStderr(gofmt::Sprintf("nvxlogger filewatcher panicked: %+v\n", e.what()));
    }
}

void NvxLogger::Impl::SyncFiles() {
    std::shared_lock<std::shared_mutex> lock(mu);
    for (auto& lf : logFiles) {
        if (lf.file) (void)lf.file->Sync();  // a failed flush has nowhere to be reported
    }
}

NvxLogger::NvxLogger() : impl_(std::make_unique<Impl>()) {}

NvxLogger::~NvxLogger() {
    // The interrupt watch may be ending the logger right now: its thread is
    // joined first, then the logger is ended (at once when already ended).
    impl_->interrupts.reset();
    EndLogger();
}

std::shared_ptr<NvxLogger> NvxLogger::NewLogger(const std::string& dir, const std::string& appName,
                                                const Options& options) {
    std::shared_ptr<NvxLogger> l(new NvxLogger());
    Impl& m = *l->impl_;

    // Whatever the switch file gave, even with an error (the defaults then).
    auto global = GetGlobalConfiguration();
    m.debugMode = global->debug;
    m.consoleLogging = global->console;
    m.diagnosticMode = global->diagnostic_mode;

    // The options can only turn debug and diagnostic mode on, never off, whereas the console
    // setting from the switch file is always replaced by options.consoleMode.
    if (options.debug) m.debugMode = true;
    if (options.diagnostic) m.diagnosticMode = true;
    m.synchronousMode = options.synchronous;
    m.unifiedLogFile = options.unifiedLogFile;
    m.consoleLogging = options.consoleMode;
    m.appName = appName;
    m.path = dir;
    m.displayName = options.displayName;
    m.version = options.version;

    // Started before the files are created, so the first lines can be written while later slots
    // are still being opened; CreateLogFile's exclusive lock keeps the two apart.
    m.consumer = std::thread([&m] { m.Consume(); });

    const std::string app =
        gofmt::Sprintf("Application: %s, Version: %s",
                       m.displayName.empty() ? m.appName : m.displayName, m.version);
    if (m.unifiedLogFile) {
        m.CreateLogFile(kUnified);
        l->Infof("Log started. %s", app);
    } else {
        m.CreateLogFile(kErrors);
        l->Errorf("Error log started. %s", app);
        m.CreateLogFile(kPanics);
        l->Panicf("Panic log started. %s", app);
        m.CreateLogFile(kInfos);
        l->Infof("Info log started. %s", app);
        m.CreateLogFile(kWarnings);
        l->Warningf("Warning log started. %s", app);
        if (m.debugMode) {
            m.CreateLogFile(kDebug);
            l->Debugf("Debug log started. %s", app);
        }
    }

    const std::string watchDir = dir.empty() ? "." : dir;
    auto watch = WatchDirectory(
        watchDir, [&m](const std::string& name) { m.OnRemoved(name); },
        [](const std::string& err) {
            WriteStderr(gofmt::Sprintf("nvxlogger filewatcher error: %+v\n", err));
        });
    if (watch.ok()) {
        std::lock_guard<std::mutex> lock(m.watcherMu);
        m.watcher = std::move(watch).value();
    } else {
        WriteStderr(gofmt::Sprintf("nvxlogger cannot watch log directory %s, error: %+v\n",
                                   watchDir, watch.error()));
    }

    NvxLogger* raw = l.get();
    // Holds a raw pointer, so the watch must not outlive the logger; the destructor resets it
    // before anything else.
    m.interrupts = WatchInterrupts([raw] { raw->EndLogger(); });
    return l;
}

std::shared_ptr<NvxLogger> NvxLogger::NewNoLogger() {
    std::shared_ptr<NvxLogger> l(new NvxLogger());
    l->silent_ = true;
    l->impl_->consoleLogging = "false";
    l->impl_->endState = 2;  // nothing to end
    SilenceOutput();
    return l;
}

bool NvxLogger::DebugEnabled() const {
    return !silent_ && impl_->debugMode;
}

bool NvxLogger::IsDebugLogging() {
    if (impl_->debugMode) return true;
    // Reads the switch file again on each call while debug mode is off; a read or decode error
    // counts as off.
    auto global = GetGlobalConfiguration();
    return global.ok() && global->debug;
}

bool NvxLogger::IsDiagnosticMode() {
    if (impl_->diagnosticMode) return true;
    auto global = GetGlobalConfiguration();
    return global.ok() && global->diagnostic_mode;
}

void NvxLogger::EndLogger() {
    Impl& m = *impl_;
    {
        std::unique_lock<std::mutex> lock(m.endMu);
        // A caller that arrives while another is ending the logger waits until that one has
        // finished, so every caller returns only after the final flush.
        if (m.endState == 2) return;
        if (m.endState == 1) {
            m.endCv.wait(lock, [&m] { return m.endState == 2; });
            return;
        }
        m.endState = 1;
    }
    // Waits in 100 ms steps, for as long as needed, until the consumer has taken every queued
    // event.
    while (!m.queue.WaitEmpty(std::chrono::milliseconds(100))) {
    }
    m.SyncFiles();
    // From here Push fails, so Queue drops new messages and reports them on standard error.
    m.queue.Close();
    {
        std::unique_lock<std::mutex> lock(m.pendingMu);
        // The queue can be empty while the consumer is still writing its last event; the pending
        // count closes that gap.
        m.pendingCv.wait(lock, [&m] { return m.pending == 0; });
    }
    if (m.consumer.joinable()) m.consumer.join();
    // What the consumer took after the first flush reaches the disk too.
    m.SyncFiles();
    {
        std::lock_guard<std::mutex> lock(m.watcherMu);
        m.watcher.reset();
    }
    {
        std::lock_guard<std::mutex> lock(m.endMu);
        m.endState = 2;
    }
    m.endCv.notify_all();
}

result::Error NvxLogger::HandlePanic(std::exception_ptr fault, std::source_location) {
    if (!fault) return {};
    std::string value = "unexpected recover() value";
    try {
        // An exception_ptr can only be inspected by rethrowing it. The handlers, tried in order,
        // take the text of a standard exception, a result::Error, a string or a C string, and any
        // other kind keeps the default text.
        std::rethrow_exception(fault);
    } catch (const std::exception& e) {
        value = e.what();
    } catch (const result::Error& e) {
        value = e.Text();
    } catch (const std::string& s) {
        value = s;
    } catch (const char* s) {
        value = s ? s : "<nil>";
    } catch (...) {
    }
    const result::Error err(value);
    // The position written is that of this function.
    Panicf("Panic! recover() returned: %+v\nStacktrace: %+v", err, StackTrace());
    return err;
}

void NvxLogger::Queue(EventLevel level, const std::source_location& loc, std::string message) {
    if (silent_) return;
    Impl& m = *impl_;
    LogEvent ev;
    ev.level = level;
    ev.time = std::chrono::system_clock::now();
    const char* file = loc.file_name();
    if (file == nullptr || *file == '\0') {
        ev.file = "???";
        ev.line = 0;
    } else {
        ev.file = SourceBaseName(file);
        ev.line = loc.line();
    }
    ev.message = std::move(message);
    // Synchronous mode writes on the calling thread and bypasses both the queue and the pending
    // count.
    if (m.synchronousMode) {
        m.DoLog(ev);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m.pendingMu);
        // Raised before the push, so EndLogger never sees zero while this event is on its way into
        // the queue.
        ++m.pending;
    }
    std::string fault = "send on closed channel";
    try {
        if (m.queue.Push(std::move(ev))) return;
    } catch (const std::exception& e) {
        fault = e.what();
    }
    {
        std::lock_guard<std::mutex> lock(m.pendingMu);
        // The count raised above is undone for a dropped event, so EndLogger does not wait for it.
        if (--m.pending == 0) m.pendingCv.notify_all();
    }
    WriteStderr(gofmt::Sprintf("queueEventImpl recovered from panic: %s\n", fault));
}

}  // namespace quillet::nvxlogger
