/*
 * Implements the same file operations on Windows handles through the wide-character API. Before
 * every call, paths are widened and "/" is turned into "\". Handles live in UniqueHandle. The
 * append file is opened with full sharing, so other processes can read, write or delete the log
 * while it is open. WinAppendFile keeps its path so it can create the file again once a deletion
 * is pending.
 */
#include <windows.h>

#include "pkg/nvx-shared/nvxlogger/file_io.h"
#include "pkg/platform/handle_win.h"
#include "pkg/platform/utf16.h"

namespace quillet::nvxlogger {
namespace {

using platform::UniqueHandle;

// Windows reads "/" and "\" alike, but Wine reads a path that starts with "/"
// as a path of its host; the separators are handed to the system as "\".
std::wstring Widen(const std::string& path) {
    std::wstring w = platform::Widen(path);
    for (wchar_t& c : w)
        if (c == L'/') c = L'\\';
    return w;
}

result::Error LastError(const std::string& what, const std::string& path) {
    return result::Error(what + " " + path + ": Windows error " + std::to_string(GetLastError()));
}

result::Error WriteAll(HANDLE h, std::string_view data) {
    while (!data.empty()) {
        // WriteFile takes a DWORD count, so each call writes at most 1 GiB, and a 3 GiB buffer
        // goes out in three calls. A call that succeeds but writes nothing ends the loop with an
        // error instead of repeating forever.
        const DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
        DWORD written = 0;
        if (!WriteFile(h, data.data(), chunk, &written, nullptr)) {
            return result::Error("write: Windows error " + std::to_string(GetLastError()));
        }
        if (written == 0) return result::Error("write: nothing written");
        data.remove_prefix(written);
    }
    return {};
}

// Shared for deletion, so that the log can be removed while the agent writes
// it.
UniqueHandle OpenShared(const std::string& path) {
    // FILE_APPEND_DATA without write access sends every write to the end of file. OPEN_ALWAYS
    // creates the file when it is missing and opens it otherwise.
    return UniqueHandle(CreateFileW(Widen(path).c_str(), FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Also false when the query itself fails, so Write then keeps using the current handle.
bool DeletePending(HANDLE h) {
    FILE_STANDARD_INFO info{};
    return GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) &&
           info.DeletePending;
}

// A removed file stays until its last handle closes, and only then does the
// directory watcher hear of it; a write to a file whose removal is pending
// therefore closes it and creates the file anew first.
class WinAppendFile : public AppendFile {
  public:
    WinAppendFile(std::string path, UniqueHandle h) : path_(std::move(path)), h_(std::move(h)) {}
    result::Error Write(std::string_view data) override {
        // The old handle is closed before reopening, because the pending deletion completes only
        // when the last handle goes. The new handle then names a fresh file at the same path.
        if (DeletePending(h_.Get())) {
            h_.Reset();
            h_ = OpenShared(path_);
            if (!h_) return LastError("open", path_);
        }
        return WriteAll(h_.Get(), data);
    }
    result::Error Sync() override {
        if (!FlushFileBuffers(h_.Get())) {
            return result::Error("sync: Windows error " + std::to_string(GetLastError()));
        }
        return {};
    }

  private:
    std::string path_;
    UniqueHandle h_;
};

DWORD Attributes(const std::string& path) {
    return GetFileAttributesW(Widen(path).c_str());
}

}  // namespace

result::Result<std::unique_ptr<AppendFile>> OpenAppend(const std::string& path) {
    UniqueHandle h = OpenShared(path);
    if (!h) return LastError("open", path);
    return std::unique_ptr<AppendFile>(new WinAppendFile(path, std::move(h)));
}

bool PathExists(const std::string& path) {
    return Attributes(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::string& path) {
    const DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

result::Error MakeDirectory(const std::string& path) {
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find_first_of("/\\", pos + 1);
        const std::string partial = path.substr(0, pos);
        // The search starts at index 1 and also splits on "\". A drive prefix such as "C:" is
        // never created, so for "C:\logs\app" only "C:\logs" and "C:\logs\app" are attempted.
        if (partial.empty() || partial.back() == ':' || IsDirectory(partial)) continue;
        if (!CreateDirectoryW(Widen(partial).c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS) {
            return LastError("mkdir", partial);
        }
    }
    return {};
}

result::Result<std::string> ReadWholeFile(const std::string& path) {
    UniqueHandle h(CreateFileW(Widen(path).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return LastError("open", path);
    std::string out;
    char buf[4096];
    for (;;) {
        DWORD n = 0;
        // A successful read of zero bytes marks the end of the file.
        if (!ReadFile(h.Get(), buf, sizeof buf, &n, nullptr)) return LastError("read", path);
        if (n == 0) break;
        out.append(buf, n);
    }
    return out;
}

result::Error WriteWholeFile(const std::string& path, std::string_view data) {
    // CREATE_ALWAYS truncates an existing file, and while it is open other handles may only read
    // it.
    UniqueHandle h(CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return LastError("open", path);
    return WriteAll(h.Get(), data);
}

}  // namespace quillet::nvxlogger
