#include <windows.h>

#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "pkg/nvx-shared/nvxlogger/watchers.h"
#include "pkg/platform/handle_win.h"
#include "pkg/platform/utf16.h"

namespace quillet::nvxlogger {
namespace {

using platform::UniqueHandle;

std::string ErrorText(DWORD code) {
    return "Windows error " + std::to_string(code);
}

UniqueHandle NewEvent() {
    return UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

// ---- directory watch (ReadDirectoryChangesW) ----

// The removals are collected by the system between two calls of Poll: one
// read is always pending, and Poll takes its result when it has completed.
// The first read is issued by the thread that makes the watch (the agent's
// main thread); should that thread end first, Windows cancels the read, Poll
// reports the cancellation as a watch error and issues the next read itself.
class ChangesWatch : public DirWatch {
  public:
    ChangesWatch(UniqueHandle dir, UniqueHandle io,
                 std::function<void(const std::string&)> onRemoved,
                 std::function<void(const std::string&)> onError)
        : dir_(std::move(dir)),
          io_(std::move(io)),
          onRemoved_(std::move(onRemoved)),
          onError_(std::move(onError)),
          buf_(16 * 1024) {  // 64 KiB, DWORD aligned
        Arm();
    }
    void Poll() override {
        if (!pending_ || WaitForSingleObject(io_.Get(), 0) != WAIT_OBJECT_0) return;
        // The read has completed: nothing is left to cancel.
        (void)pending_.Release();
        DWORD bytes = 0;
        if (!GetOverlappedResult(dir_.Get(), &ov_, &bytes, FALSE)) {
            onError_(ErrorText(GetLastError()));
        } else if (bytes == 0) {
            onError_("too many pending notifications");
        } else {
            Report(bytes);
        }
        Arm();
    }

  private:
    void Arm() {
        ov_ = OVERLAPPED{};
        ov_.hEvent = io_.Get();
        ResetEvent(io_.Get());
        if (!ReadDirectoryChangesW(dir_.Get(), buf_.data(),
                                   static_cast<DWORD>(buf_.size() * sizeof(DWORD)), FALSE,
                                   FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, &ov_, nullptr)) {
            onError_(ErrorText(GetLastError()));
            return;
        }
        pending_ = platform::UniquePendingRead({dir_.Get(), &ov_});
    }

    void Report(DWORD bytes) {
        const auto* base = reinterpret_cast<const unsigned char*>(buf_.data());
        size_t off = 0;
        for (;;) {
            if (off + sizeof(FILE_NOTIFY_INFORMATION) > bytes) break;
            const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + off);
            const size_t nameBytes = info->FileNameLength;
            if (off + offsetof(FILE_NOTIFY_INFORMATION, FileName) + nameBytes > bytes) break;
            if (info->Action == FILE_ACTION_REMOVED) {
                onRemoved_(
                    platform::Narrow(std::wstring_view(info->FileName, nameBytes / sizeof(WCHAR))));
            }
            if (info->NextEntryOffset == 0) break;
            off += info->NextEntryOffset;
        }
    }

    UniqueHandle dir_;
    UniqueHandle io_;
    std::function<void(const std::string&)> onRemoved_;
    std::function<void(const std::string&)> onError_;
    std::vector<DWORD> buf_;
    OVERLAPPED ov_{};
    // Last, so that the read is cancelled before the buffer and handles go.
    platform::UniquePendingRead pending_;
};

// ---- interrupts (console control events) ----

// The watch's thread is started by the first request it gets: a run that is
// never interrupted has no thread waiting for it (under Wine every thread costs
// resident memory).
class ConsoleWatch;

std::mutex g_regMu;
std::vector<ConsoleWatch*> g_regs;
std::once_flag g_handlerOnce;

class ConsoleWatch : public InterruptWatch {
  public:
    ConsoleWatch(UniqueHandle done, std::function<void()> onInterrupt)
        : done_(std::move(done)), onInterrupt_(std::move(onInterrupt)) {
        std::lock_guard<std::mutex> lock(g_regMu);
        g_regs.push_back(this);
    }
    ~ConsoleWatch() override {
        {
            std::lock_guard<std::mutex> lock(g_regMu);
            for (auto it = g_regs.begin(); it != g_regs.end(); ++it) {
                if (*it == this) {
                    g_regs.erase(it);
                    break;
                }
            }
        }
        // No request reaches the watch any more: the thread, once started,
        // is the only user of it.
        if (thread_.joinable()) thread_.join();
    }

    // Called with g_regMu held. Later requests find the thread started and
    // are ignored; so are all when no thread can be started.
    void Request() {
        if (thread_.joinable() || failed_) return;
        try {
            thread_ = std::thread([this] {
                onInterrupt_();
                SetEvent(done_.Get());
            });
        } catch (const std::system_error&) {
            failed_ = true;
        }
    }
    HANDLE Done() const { return done_.Get(); }

  private:
    UniqueHandle done_;
    std::function<void()> onInterrupt_;
    std::thread thread_;
    bool failed_ = false;
};

BOOL WINAPI OnConsoleControl(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_regMu);
    for (ConsoleWatch* w : g_regs) w->Request();
    // Windows ends the process when the handler of these returns: let the
    // watches finish their work first.
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
        for (ConsoleWatch* w : g_regs) WaitForSingleObject(w->Done(), 5000);
    }
    return TRUE;
}

}  // namespace

result::Result<std::unique_ptr<DirWatch>> WatchDirectory(
    const std::string& dir, std::function<void(const std::string&)> onRemoved,
    std::function<void(const std::string&)> onError) {
    UniqueHandle h(CreateFileW(platform::Widen(dir).c_str(), FILE_LIST_DIRECTORY,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                               nullptr));
    if (!h) return result::Error(ErrorText(GetLastError()));
    UniqueHandle io = NewEvent();
    if (!io) return result::Error(ErrorText(GetLastError()));
    return std::unique_ptr<DirWatch>(
        new ChangesWatch(std::move(h), std::move(io), std::move(onRemoved), std::move(onError)));
}

std::unique_ptr<InterruptWatch> WatchInterrupts(std::function<void()> onInterrupt) {
    std::call_once(g_handlerOnce, [] { SetConsoleCtrlHandler(OnConsoleControl, TRUE); });
    UniqueHandle done = NewEvent();
    if (!done) return nullptr;
    return std::unique_ptr<InterruptWatch>(
        new ConsoleWatch(std::move(done), std::move(onInterrupt)));
}

void DeliverInterrupt() {
    OnConsoleControl(CTRL_C_EVENT);
}

std::string StackTrace() {
    void* frames[62];
    const USHORT n = RtlCaptureStackBackTrace(0, 62, frames, nullptr);
    std::string out;
    for (USHORT i = 0; i < n; ++i) {
        HMODULE module = nullptr;
        char buf[64];
        std::string name;
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                   GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCWSTR>(frames[i]), &module)) {
            wchar_t path[MAX_PATH];
            const DWORD len = GetModuleFileNameW(module, path, MAX_PATH);
            std::wstring_view p(path, len);
            const size_t cut = p.find_last_of(L"\\/");
            if (cut != std::wstring_view::npos) p.remove_prefix(cut + 1);
            name = platform::Narrow(p);
            std::snprintf(buf, sizeof buf, "+0x%llx",
                          static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frames[i]) -
                                                          reinterpret_cast<uintptr_t>(module)));
        } else {
            std::snprintf(buf, sizeof buf, "0x%llx",
                          static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frames[i])));
        }
        out += name + buf + "\n";
    }
    return out;
}

}  // namespace quillet::nvxlogger
