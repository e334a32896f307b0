/*
 * Directory and interrupt watches for POSIX systems, built from threads that block on file
 * descriptors. The directory watch reads inotify records on its own thread and returns when a byte
 * reaches its stop pipe. A signal handler installed once for the process writes a byte to the pipe
 * of every registered interrupt watch, and each watch's thread turns the first such byte into one
 * call of onInterrupt. Each destructor writes a stop byte and joins its thread before anything
 * that thread uses goes away.
 */
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "pkg/nvx-shared/nvxlogger/watchers.h"
#include "pkg/platform/unique_any.h"
#include "pkg/platform/unique_fd_posix.h"

namespace quillet::nvxlogger {
namespace {

using platform::UniqueFd;

// Read errno before any other call can overwrite it.
std::string ErrnoText() {
    return std::strerror(errno);
}

// A pipe whose two ends close with it.
struct Pipe {
    UniqueFd r;
    UniqueFd w;
    bool Open() {
        int fds[2];
        // O_CLOEXEC keeps both ends out of programs started by exec.
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        r.Reset(fds[0]);
        w.Reset(fds[1]);
        // A signal handler writes here: it must never block.
        ::fcntl(w.Get(), F_SETFL, ::fcntl(w.Get(), F_GETFL) | O_NONBLOCK);
        return true;
    }
};

// Retries only on EINTR; a full non-blocking pipe drops the byte, and the bytes already queued
// still wake the reader.
void WriteByte(int fd, char c) {
    while (::write(fd, &c, 1) < 0 && errno == EINTR) {
    }
}

// ---- directory watch (inotify) ----

class InotifyWatch : public DirWatch {
  public:
    // The thread starts last, once fd_ and stop_ are set, since Run reads them through this; the
    // callbacks move into the thread's lambda.
    InotifyWatch(UniqueFd fd, std::unique_ptr<Pipe> stop,
                 std::function<void(const std::string&)> onRemoved,
                 std::function<void(const std::string&)> onError)
        : fd_(std::move(fd)), stop_(std::move(stop)) {
        thread_ =
            std::thread([this, r = std::move(onRemoved), e = std::move(onError)] { Run(r, e); });
    }
    // The stop byte wakes poll; joining before fd_.Reset() keeps the thread from polling a closed
    // descriptor.
    ~InotifyWatch() override {
        WriteByte(stop_->w.Get(), 's');
        thread_.join();
        fd_.Reset();
    }

  private:
    void Run(const std::function<void(const std::string&)>& onRemoved,
             const std::function<void(const std::string&)>& onError) {
        // Aligned so that each record header can be read where it lies in the buffer.
        alignas(inotify_event) char buf[4096];
        for (;;) {
            pollfd fds[2] = {{fd_.Get(), POLLIN, 0}, {stop_->r.Get(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                onError(ErrnoText());
                return;
            }
            // Any event on the stop pipe, including a hangup, ends the thread, and it wins over
            // pending inotify records.
            if (fds[1].revents != 0) return;
            if ((fds[0].revents & POLLIN) == 0) continue;
            // The inotify descriptor is non-blocking, so EAGAIN only means nothing was left to
            // read.
            const ssize_t n = ::read(fd_.Get(), buf, sizeof buf);
            if (n < 0) {
                if (errno != EINTR && errno != EAGAIN) onError(ErrnoText());
                continue;
            }
            // Records vary in length: a header plus ev->len name bytes. A header or name that
            // would run past n ends the walk.
            for (ssize_t off = 0; off + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
                const ssize_t size = static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
                if (off + size > n) break;
                if (ev->mask & IN_Q_OVERFLOW) onError("too many pending notifications");
                if ((ev->mask & IN_DELETE) && ev->len > 0) onRemoved(std::string(ev->name));
                off += size;
            }
        }
    }

    UniqueFd fd_;
    std::unique_ptr<Pipe> stop_;
    std::thread thread_;
};

// ---- interrupts (SIGINT, SIGTERM) ----

constexpr int kMaxInterruptWatches = 16;
// Write ends of the registered watches' pipes, -1 for a free slot; atomics so that the handler can
// read them without a lock.
std::atomic<int> g_interruptFds[kMaxInterruptWatches];
std::once_flag g_handlerOnce;

// Uses only atomic loads and write(), and restores errno for the code the signal interrupted.
void OnSignal(int) {
    const int saved = errno;
    for (auto& slot : g_interruptFds) {
        const int fd = slot.load();
        if (fd >= 0) WriteByte(fd, 'i');
    }
    errno = saved;
}

void InstallHandlers() {
    // Slots are set to -1 before the handler exists, so it never takes a zeroed slot for
    // descriptor 0.
    for (auto& slot : g_interruptFds) slot.store(-1);
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

class SignalWatch : public InterruptWatch {
  public:
    SignalWatch(std::unique_ptr<Pipe> pipe, int slot, std::function<void()> onInterrupt)
        : pipe_(std::move(pipe)), slot_(slot) {
        thread_ = std::thread([this, f = std::move(onInterrupt)] { Run(f); });
    }
    ~SignalWatch() override {
        // Clearing the slot first stops the handler writing to this pipe before it closes with
        // pipe_.
        g_interruptFds[slot_].store(-1);
        WriteByte(pipe_->w.Get(), 's');
        thread_.join();
    }

  private:
    void Run(const std::function<void()>& onInterrupt) {
        bool fired = false;
        for (;;) {
            char c = 0;
            const ssize_t n = ::read(pipe_->r.Get(), &c, 1);
            if (n < 0 && errno == EINTR) continue;
            // EOF, an error or the stop byte ends the thread; interrupt bytes after the first are
            // read and ignored.
            if (n <= 0 || c == 's') return;
            if (!fired) {
                fired = true;
                onInterrupt();
            }
        }
    }

    std::unique_ptr<Pipe> pipe_;
    int slot_;
    std::thread thread_;
};

}  // namespace

result::Result<std::unique_ptr<DirWatch>> WatchDirectory(
    const std::string& dir, std::function<void(const std::string&)> onRemoved,
    std::function<void(const std::string&)> onError) {
    UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd) return result::Error(ErrnoText());
    if (::inotify_add_watch(fd.Get(), dir.c_str(), IN_DELETE) < 0) {
        return result::Error(ErrnoText());
    }
    auto stop = std::make_unique<Pipe>();
    if (!stop->Open()) return result::Error(ErrnoText());
    return std::unique_ptr<DirWatch>(
        new InotifyWatch(std::move(fd), std::move(stop), std::move(onRemoved), std::move(onError)));
}

// compare_exchange from -1 lets concurrent calls claim distinct slots. Returns nullptr when the
// pipe cannot be made or all 16 slots are taken.
std::unique_ptr<InterruptWatch> WatchInterrupts(std::function<void()> onInterrupt) {
    std::call_once(g_handlerOnce, InstallHandlers);
    auto pipe = std::make_unique<Pipe>();
    if (!pipe->Open()) return nullptr;
    for (int i = 0; i < kMaxInterruptWatches; ++i) {
        int expected = -1;
        if (g_interruptFds[i].compare_exchange_strong(expected, pipe->w.Get())) {
            return std::unique_ptr<InterruptWatch>(
                new SignalWatch(std::move(pipe), i, std::move(onInterrupt)));
        }
    }
    return nullptr;
}

void DeliverInterrupt() {
    ::raise(SIGINT);
}

// Up to 64 frames, this function's own included; when symbol names are unavailable each frame
// falls back to its raw address.
std::string StackTrace() {
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    std::string out;
    // One block of the C heap holding the array and its texts.
    const platform::UniqueAny<platform::FreedPointerTraits<char*, &::free>> names(
        ::backtrace_symbols(frames, n));
    for (int i = 0; i < n; ++i) {
        if (names) {
            out += names.Get()[i];
        } else {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%p", frames[i]);
            out += buf;
        }
        out += '\n';
    }
    return out;
}

}  // namespace quillet::nvxlogger
