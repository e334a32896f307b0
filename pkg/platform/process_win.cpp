/*
 * Runs a Windows program and returns its decoded output. RunProcess gives the child an overlapped
 * named pipe as stdout and stderr and NUL as stdin, and lets it inherit only those handles when an
 * attribute list can be built. The child starts suspended, joins a kill-on-close job and gets the
 * environment from ChildEnvironment. After it resumes, RunProcess drops its own copies of the
 * child's handles. Collector reads the pipe while watching the process and the time limit, and
 * DecodeOutput then turns the bytes into UTF-8 by the chosen OutputText.
 */
#include "pkg/platform/process_win.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/platform/handle_win.h"
#include "pkg/platform/system_error_win.h"
#include "pkg/platform/utf16.h"

namespace quillet::platform {

namespace {

// Set in the child's environment so that a command it runs is not looked up in the current
// directory first.
constexpr wchar_t kNoCwdSearch[] = L"NoDefaultCurrentDirectoryInExePath";
// After the child itself has ended, what its leftovers still write is read
// for this long before they are stopped.
constexpr ULONGLONG kDrainGraceMs = 2000;
// Both the size of each read and the pipe's input buffer size.
constexpr DWORD kReadChunk = 64 * 1024;

// Reads GetLastError at once, so it must be called before any other system call can change the
// error.
result::Error LastError(const std::string& what) {
    return result::Error(what + ": " + SystemErrorText(::GetLastError()));
}

// The environment block that GetEnvironmentStrings made.
struct EnvironmentBlockTraits {
    using Type = wchar_t*;
    static Type None() { return nullptr; }
    static bool Valid(Type p) { return p != nullptr; }
    static void Close(Type p) { ::FreeEnvironmentStringsW(p); }
};
using EnvironmentBlock = UniqueAny<EnvironmentBlockTraits>;

// The environment block of the agent with NoDefaultCurrentDirectoryInExePath=1,
// entries sorted by name without regard to case as CreateProcess expects.
std::vector<wchar_t> ChildEnvironment() {
    std::vector<std::wstring> entries;
    const EnvironmentBlock env(::GetEnvironmentStringsW());
    const std::wstring prefix = std::wstring(kNoCwdSearch) + L"=";
    // The block is a run of NUL-terminated strings ended by an empty one; a null block yields only
    // the entry added below.
    for (const wchar_t* s = env.Get(); s && *s; s += wcslen(s) + 1) {
        std::wstring e(s);
        // An existing entry of this name, in any letter case, is dropped so that the one added
        // below is the only one.
        if (e.size() >= prefix.size() &&
            ::CompareStringOrdinal(e.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                   static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL)
            continue;
        entries.push_back(std::move(e));
    }
    entries.push_back(prefix + L"1");
    auto name = [](const std::wstring& e) {
        // "=C:=C:\dir" entries have a name that starts with '='.
        size_t eq = e.find(L'=', 1);
        return eq == std::wstring::npos ? e : e.substr(0, eq);
    };
    // Names compare ordinally without regard to case, so names starting with '=' sort before those
    // starting with a letter. stable_sort keeps names that differ only in case in their original
    // order.
    std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
        std::wstring na = name(a), nb = name(b);
        return ::CompareStringOrdinal(na.c_str(), static_cast<int>(na.size()), nb.c_str(),
                                      static_cast<int>(nb.size()), TRUE) == CSTR_LESS_THAN;
    });
    std::vector<wchar_t> block;
    for (const auto& e : entries) {
        block.insert(block.end(), e.begin(), e.end());
        block.push_back(L'\0');
    }
    // The second NUL ends the block.
    block.push_back(L'\0');
    return block;
}

// An attribute list that lets the child inherit exactly the given handles.
struct AttributeListTraits {
    using Type = LPPROC_THREAD_ATTRIBUTE_LIST;
    static Type None() { return nullptr; }
    static bool Valid(Type list) { return list != nullptr; }
    static void Close(Type list) { ::DeleteProcThreadAttributeList(list); }
};

class HandleListAttribute {
  public:
    // Asks for the size first, builds the list inside buf_, then adds the handle list. The list
    // keeps a pointer to the handles, so the array must stay alive until CreateProcessW has run.
    bool Init(HANDLE* handles, size_t count) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        // A size of zero means no list can be built; the caller then starts the child without one.
        if (size == 0) return false;
        buf_ = std::make_unique<unsigned char[]>(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buf_.get());
        if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            buf_.reset();
            return false;
        }
        // From here on list_ deletes the list, even if the update below fails.
        list_.Reset(list);
        return ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                           count * sizeof(HANDLE), nullptr, nullptr) != FALSE;
    }
    LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return list_.Get(); }

  private:
    // The memory outlives the list that lives in it: members end in reverse.
    std::unique_ptr<unsigned char[]> buf_;
    UniqueAny<AttributeListTraits> list_;
};

// A pipe whose read end (ours) works overlapped, so that one thread can wait
// for output, the child's end and the deadline together.
struct OutputPipe {
    UniqueHandle read;
    UniqueHandle write;  // inheritable
};

result::Result<OutputPipe> CreateOutputPipe() {
    static std::atomic<unsigned> counter{0};
    // The name joins the process id, a per-process counter and the tick count. With
    // FILE_FLAG_FIRST_PIPE_INSTANCE, creation fails rather than joining a pipe whose name is
    // already in use.
    std::wstring name = Widen(gofmt::Sprintf(R"(\\.\pipe\quillet-out-%d-%d-%d)",
                                             static_cast<unsigned>(::GetCurrentProcessId()),
                                             counter.fetch_add(1), ::GetTickCount64()));
    OutputPipe p;
    // One instance, inbound only and refusing remote clients; the read end is overlapped so that
    // Collector can wait on it together with other handles.
    p.read.Reset(::CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
        kReadChunk, 0, nullptr));
    if (!p.read) return LastError("creating the output pipe");
    // Only the write end is inheritable; the read end, created without attributes, stays with this
    // process.
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    p.write.Reset(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &sa, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!p.write) return LastError("opening the output pipe");
    return p;
}

// Reads the pipe until it ends, the child is done and its leftovers had their
// grace, the deadline passes or the output grows too large.
class Collector {
  public:
    Collector(HANDLE pipe, HANDLE process, HANDLE job, const ProcessOptions& opt)
        : pipe_(pipe), process_(process), job_(job), opt_(opt) {}

    // Each round issues one overlapped read and, while it is pending, waits on the read's event
    // and the process handle. Before the exit is seen the time limit bounds the wait; after it,
    // only the rest of kDrainGraceMs does.
    result::Error Run(std::string& out) {
        UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!event) return LastError("creating an event");
        const ULONGLONG start = ::GetTickCount64();
        // A limit of zero means no time limit.
        const ULONGLONG limit = static_cast<ULONGLONG>(opt_.timeLimit.count());
        bool exited = false;
        ULONGLONG exitedAt = 0;
        result::Error err;
        std::vector<char> buf(kReadChunk);
        for (;;) {
            OVERLAPPED ov{};
            ov.hEvent = event.Get();
            ::ResetEvent(event.Get());
            DWORD got = 0;
            bool pending = false;
            // A read that completes at once leaves pending false with got set, and its bytes are
            // appended below without waiting.
            if (!::ReadFile(pipe_, buf.data(), kReadChunk, &got, &ov)) {
                DWORD e = ::GetLastError();
                // A broken pipe means every writer has closed its end, so the output is over.
                if (e == ERROR_BROKEN_PIPE) break;
                if (e != ERROR_IO_PENDING)
                    return result::Error("reading the output: " + SystemErrorText(e));
                pending = true;
            }
            while (pending) {
                ULONGLONG now = ::GetTickCount64();
                DWORD wait = INFINITE;
                if (exited) {
                    ULONGLONG left =
                        exitedAt + kDrainGraceMs > now ? exitedAt + kDrainGraceMs - now : 0;
                    wait = static_cast<DWORD>(left);
                } else if (limit > 0) {
                    ULONGLONG left = start + limit > now ? start + limit - now : 0;
                    // Capped below INFINITE (0xFFFFFFFF), so a long limit is never taken as an
                    // endless wait.
                    wait = static_cast<DWORD>(std::min<ULONGLONG>(left, 0xFFFFFFFEull));
                }
                HANDLE hs[2] = {event.Get(), process_};
                // Once the exit is seen the process handle stays signaled, so it is left out of
                // the wait; otherwise each wait would return at once.
                DWORD n = exited ? 1 : 2;
                DWORD w = ::WaitForMultipleObjects(n, hs, FALSE, wait);
                if (w == WAIT_OBJECT_0) {
                    pending = false;
                    if (!::GetOverlappedResult(pipe_, &ov, &got, FALSE)) {
                        DWORD e = ::GetLastError();
                        // The pipe broke while the read waited: the output ended, so only the
                        // process is left to wait for.
                        if (e == ERROR_BROKEN_PIPE) return WaitForEnd(exited, start, limit);
                        // With ERROR_MORE_DATA the bytes in got are still kept as data.
                        if (e != ERROR_MORE_DATA)
                            return result::Error("reading the output: " + SystemErrorText(e));
                    }
                } else if (w == WAIT_OBJECT_0 + 1) {
                    exited = true;
                    exitedAt = ::GetTickCount64();
                } else if (w == WAIT_TIMEOUT) {
                    // A timeout after the exit is the end of the grace: leftovers are stopped, but
                    // err stays empty and the run succeeds. Before the exit the timeout is the
                    // time limit, an error.
                    if (!exited) err = TimeLimitError(limit);
                    Stop();
                    // The pending read still points at ov and buf on this stack, so it is
                    // cancelled and awaited before returning.
                    Cancel(ov);
                    return err;
                } else {
                    Cancel(ov);
                    return LastError("waiting for the program");
                }
            }
            // Checked before appending, so out never grows past maxOutputBytes. With a limit of
            // 100 and 90 bytes held, a 20-byte read stops the program and keeps the 90 bytes.
            if (out.size() + got > opt_.maxOutputBytes) {
                Stop();
                return result::Error(gofmt::Sprintf(
                    "the program wrote more than %d bytes and was stopped", opt_.maxOutputBytes));
            }
            out.append(buf.data(), got);
        }
        return WaitForEnd(exited, start, limit);
    }

  private:
    // The output has ended; the child may still be running.
    result::Error WaitForEnd(bool exited, ULONGLONG start, ULONGLONG limit) {
        // The exit was already seen, so there is nothing left to wait for.
        if (exited) return {};
        DWORD wait = INFINITE;
        if (limit > 0) {
            ULONGLONG now = ::GetTickCount64();
            ULONGLONG left = start + limit > now ? start + limit - now : 0;
            wait = static_cast<DWORD>(std::min<ULONGLONG>(left, 0xFFFFFFFEull));
        }
        // The remaining time counts from start, as in Run, not from the end of the output.
        if (::WaitForSingleObject(process_, wait) == WAIT_OBJECT_0) return {};
        Stop();
        return TimeLimitError(limit);
    }
    static result::Error TimeLimitError(ULONGLONG limit) {
        return result::Error(gofmt::Sprintf("the program did not end within %d ms and was stopped",
                                            static_cast<long long>(limit)));
    }

    void Stop() {
        // Terminating the job also ends the processes the child started inside it; the process is
        // terminated directly as well for when there is no job.
        if (job_) ::TerminateJobObject(job_, 1);
        ::TerminateProcess(process_, 1);
    }
    void Cancel(OVERLAPPED& ov) {
        ::CancelIoEx(pipe_, &ov);
        // Waits for the cancelled read to finish, so the OVERLAPPED and the buffer are no longer
        // in use.
        DWORD ignored = 0;
        ::GetOverlappedResult(pipe_, &ov, &ignored, TRUE);
    }

    HANDLE pipe_;
    HANDLE process_;
    HANDLE job_;
    // Held by reference, so the options must outlive the Collector, as they do in RunProcess.
    const ProcessOptions& opt_;
};

}  // namespace

unsigned ConsoleOutputCodePage() {
    UINT cp = ::GetConsoleOutputCP();
    // A process without a console gets 0 here, and then the OEM code page is used.
    return cp != 0 ? cp : ::GetOEMCP();
}

std::string DecodeCodePage(const std::string& bytes, unsigned codePage) {
    if (bytes.empty()) return {};
    // Input too large for the int length the conversion takes yields an empty string.
    if (bytes.size() > 0x7FFFFFFF) return {};
    const int in = static_cast<int>(bytes.size());
    // The first call measures; the second fills a buffer of exactly that many UTF-16 units.
    int n = ::MultiByteToWideChar(codePage, 0, bytes.data(), in, nullptr, 0);
    if (n <= 0) {
        // An unknown code page: keep the text as UTF-8 with invalid bytes replaced.
        return Utf16ToUtf8(Utf8ToUtf16(bytes));
    }
    std::wstring w(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), in, w.data(), n);
    return Narrow(w);
}

unsigned AnsiCodePage() {
    return ::GetACP();
}

// Returns the text as it reads after being written in codePage and read back in readIn, which
// defaults to codePage; characters the page cannot hold come back as the conversion's substitutes.
std::string CodePageForm(const std::string& text, unsigned codePage,
                         std::optional<unsigned> readIn) {
    // The 0x3FFFFFFF byte bound keeps the UTF-16 length within int, since UTF-8 text never has
    // more UTF-16 units than bytes.
    if (text.empty() || text.size() > 0x3FFFFFFF) return text;
    const std::wstring w = Widen(text);
    const int in = static_cast<int>(w.size());
    int n = ::WideCharToMultiByte(codePage, 0, w.data(), in, nullptr, 0, nullptr, nullptr);
    // A code page the conversion cannot use leaves the text unchanged.
    if (n <= 0) return text;
    std::string bytes(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(codePage, 0, w.data(), in, bytes.data(), n, nullptr, nullptr);
    return DecodeCodePage(bytes, readIn.value_or(codePage));
}

std::string DecodeOutput(const std::string& bytes, OutputText text) {
    switch (text) {
        case OutputText::FileBytes:
            // File bytes that are not UTF-8 fall back to the ANSI code page, not to the console's.
            return DecodeFileBytes(bytes, [](std::string_view ansi) {
                return DecodeCodePage(std::string(ansi), AnsiCodePage());
            });
        case OutputText::Unicode:
            return DecodeUtf16(bytes);
        case OutputText::Console:
            break;
    }
    std::string out;
    // Programs that write UTF-16 say so with a byte-order mark.
    if (!Utf16BomToUtf8(bytes, out)) out = DecodeCodePage(bytes, ConsoleOutputCodePage());
    return out;
}

result::Result<std::string> SystemDirectory() {
    wchar_t buf[MAX_PATH + 1];
    UINT n = ::GetSystemDirectoryW(buf, MAX_PATH + 1);
    // A return above MAX_PATH is the size the path would need, so it counts as a failure just as
    // zero does.
    if (n == 0 || n > MAX_PATH) return LastError("reading the system directory");
    return Narrow(std::wstring_view(buf, n));
}

result::Result<std::string> CmdExePath() {
    auto dir = SystemDirectory();
    if (!dir.ok()) return dir.error();
    return dir.value() + "\\cmd.exe";
}

result::Result<std::string> PowerShellExePath() {
    auto dir = SystemDirectory();
    if (!dir.ok()) return dir.error();
    return dir.value() + "\\WindowsPowerShell\\v1.0\\powershell.exe";
}

result::Result<ProcessOutput> RunProcess(const std::string& applicationPath,
                                         const std::string& commandLine,
                                         const ProcessOptions& options) {
    auto pipe = CreateOutputPipe();
    if (!pipe.ok()) return pipe.error();
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    // NUL is the child's stdin, so a program that reads input gets end of file at once instead of
    // waiting.
    UniqueHandle nul(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                   OPEN_EXISTING, 0, nullptr));
    if (!nul) return LastError("opening NUL");

    HANDLE inherit[2] = {pipe->write.Get(), nul.Get()};
    HandleListAttribute attrs;
    // If the list cannot be built, the child starts without one and inherits every inheritable
    // handle of this process.
    bool haveList = attrs.Init(inherit, 2);

    STARTUPINFOEXW si{};
    // cb tells CreateProcessW whether the extended structure with the attribute list is present.
    si.StartupInfo.cb = haveList ? sizeof(si) : sizeof(si.StartupInfo);
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = nul.Get();
    si.StartupInfo.hStdOutput = pipe->write.Get();
    si.StartupInfo.hStdError = pipe->write.Get();
    if (haveList) si.lpAttributeList = attrs.Get();

    UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
        // Closing the last handle to the job ends every process in it, so leftovers end when job
        // goes out of scope on return.
        info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        // Without the kill-on-close limit the job is dropped and the child runs outside any job.
        if (!::SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &info,
                                       sizeof(info)))
            job.Reset();
    }

    // CREATE_NO_WINDOW is added only when this process has no console.
    const bool haveConsole = ::GetConsoleWindow() != nullptr || ::GetConsoleOutputCP() != 0;
    // Suspended so that the child joins the job before it runs any code or starts children of its
    // own.
    DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT;
    if (haveList) flags |= EXTENDED_STARTUPINFO_PRESENT;
    if (!haveConsole) flags |= CREATE_NO_WINDOW;

    std::wstring app = Widen(applicationPath);
    std::wstring cmd = Widen(commandLine);
    std::vector<wchar_t> env = ChildEnvironment();
    PROCESS_INFORMATION pi{};
    // The command line is passed as a writable buffer, as CreateProcessW may modify it.
    if (!::CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, TRUE, flags, env.data(),
                          nullptr, &si.StartupInfo, &pi))
        return LastError("starting " + applicationPath);
    UniqueHandle process(pi.hProcess);
    UniqueHandle thread(pi.hThread);
    // A child that cannot join the job still runs; Stop then terminates the process alone.
    if (job && !::AssignProcessToJobObject(job.Get(), process.Get())) job.Reset();
    ::ResumeThread(thread.Get());
    thread.Reset();
    // Only the child holds the write end now: the pipe ends with its writers.
    pipe->write.Reset();
    // The child holds its own NUL handle, so this copy is no longer needed.
    nul.Reset();

    std::string raw;
    Collector collector(pipe->read.Get(), process.Get(), job.Get(), options);
    result::Error err = collector.Run(raw);
    // Repeats the stop for every error, including those that arise before Collector could stop
    // anything itself.
    if (err) {
        if (job) ::TerminateJobObject(job.Get(), 1);
        ::TerminateProcess(process.Get(), 1);
    }
    ::WaitForSingleObject(process.Get(), err ? 5000 : 0);
    DWORD code = 0;
    ::GetExitCodeProcess(process.Get(), &code);

    ProcessOutput out;
    out.output = DecodeOutput(raw, options.text);
    out.exitCode = code;
    // The decoded output and exit code are handed to the result together with err.
    return result::Result<ProcessOutput>(std::move(out), err);
}

}  // namespace quillet::platform
