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

class ChangesWatch : public DirWatch {
  public:
    ChangesWatch(UniqueHandle dir, UniqueHandle io, UniqueHandle stop,
                 std::function<void(const std::string&)> onRemoved,
                 std::function<void(const std::string&)> onError)
        : dir_(std::move(dir)), io_(std::move(io)), stop_(std::move(stop)) {
        thread_ =
            std::thread([this, r = std::move(onRemoved), e = std::move(onError)] { Run(r, e); });
    }
    ~ChangesWatch() override {
        SetEvent(stop_.Get());
        thread_.join();
    }

  private:
    void Run(const std::function<void(const std::string&)>& onRemoved,
             const std::function<void(const std::string&)>& onError) {
        std::vector<DWORD> buf(16 * 1024);  // 64 KiB, DWORD aligned
        for (;;) {
            OVERLAPPED ov{};
            ov.hEvent = io_.Get();
            ResetEvent(io_.Get());
            if (!ReadDirectoryChangesW(dir_.Get(), buf.data(),
                                       static_cast<DWORD>(buf.size() * sizeof(DWORD)), FALSE,
                                       FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, &ov, nullptr)) {
                onError(ErrorText(GetLastError()));
                return;
            }
            const HANDLE waits[2] = {io_.Get(), stop_.Get()};
            const DWORD w = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            DWORD bytes = 0;
            if (w != WAIT_OBJECT_0) {
                CancelIoEx(dir_.Get(), &ov);
                GetOverlappedResult(dir_.Get(), &ov, &bytes, TRUE);
                return;
            }
            if (!GetOverlappedResult(dir_.Get(), &ov, &bytes, FALSE)) {
                onError(ErrorText(GetLastError()));
                continue;
            }
            if (bytes == 0) {
                onError("too many pending notifications");
                continue;
            }
            const auto* base = reinterpret_cast<const unsigned char*>(buf.data());
            size_t off = 0;
            for (;;) {
                if (off + sizeof(FILE_NOTIFY_INFORMATION) > bytes) break;
                const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + off);
                const size_t nameBytes = info->FileNameLength;
                if (off + offsetof(FILE_NOTIFY_INFORMATION, FileName) + nameBytes > bytes) break;
                if (info->Action == FILE_ACTION_REMOVED) {
                    onRemoved(platform::Narrow(
                        std::wstring_view(info->FileName, nameBytes / sizeof(WCHAR))));
                }
                if (info->NextEntryOffset == 0) break;
                off += info->NextEntryOffset;
            }
        }
    }

    UniqueHandle dir_;
    UniqueHandle io_;
    UniqueHandle stop_;
    std::thread thread_;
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
    UniqueHandle stop = NewEvent();
    if (!io || !stop) return result::Error(ErrorText(GetLastError()));
    return std::unique_ptr<DirWatch>(new ChangesWatch(std::move(h), std::move(io), std::move(stop),
                                                      std::move(onRemoved), std::move(onError)));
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
