/*
 * Carries out the self-replace steps with Win32 file calls. The staged image is written flushed to
 * ".name.new", the executable is renamed to ".name.old" and hidden, and the staged file is renamed
 * into its place; RestoreExecutable reverses that rename. Starting the program again uses
 * CreateProcessW, and the version run uses RunProcess.
 */
#include <windows.h>

#include <algorithm>
#include <string>

#include "pkg/platform/cmd_line.h"
#include "pkg/platform/handle_win.h"
#include "pkg/platform/process_win.h"
#include "pkg/platform/self_replace.h"
#include "pkg/platform/system_error_win.h"
#include "pkg/platform/utf16.h"
#include "pkg/platform/write_flushed_win.h"

namespace quillet::platform {

result::Result<std::string> StageExecutable(const std::string& exePath, std::string_view image) {
    const std::string staged = StagedExecutablePath(exePath);
    std::wstring fresh = Widen(staged);
    // A failed write deletes the partial staged file so nothing is left behind.
    if (auto err = WriteFlushed(fresh, image)) {
        ::DeleteFileW(fresh.c_str());
        return err;
    }
    return staged;
}

void DropStagedExecutable(const std::string& exePath) {
    ::DeleteFileW(Widen(StagedExecutablePath(exePath)).c_str());
}

ReplaceOutcome SwapInStagedExecutable(const std::string& exePath) {
    ReplaceOutcome out;
    std::wstring exe = Widen(exePath);
    std::wstring old = Widen(OldExecutablePath(exePath));
    std::wstring fresh = Widen(StagedExecutablePath(exePath));

    // An earlier roll-back copy gives way to this one.
    ::SetFileAttributesW(old.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(old.c_str());
    // A running executable can be renamed, not overwritten.
    if (!::MoveFileExW(exe.c_str(), old.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        // The staged image is deleted because it cannot be applied; the executable stays where it
        // was.
        out.error = LastSystemError("move " + exePath + " aside");
        ::DeleteFileW(fresh.c_str());
        return out;
    }
    if (!::MoveFileExW(fresh.c_str(), exe.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        out.error = LastSystemError("move the new image to " + exePath);
        // Puts the old file back. When that works, only error is set and the executable is as it
        // was.
        if (!::MoveFileExW(old.c_str(), exe.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            out.rollbackError = LastSystemError("move " + Narrow(old) + " back");
        }
        ::DeleteFileW(fresh.c_str());
        // The old copy is hidden only after a successful swap.
        return out;
    }
    ::SetFileAttributesW(old.c_str(), FILE_ATTRIBUTE_HIDDEN);
    return out;
}

result::Error RestoreExecutable(const std::string& exePath) {
    std::wstring exe = Widen(exePath);
    std::wstring old = Widen(OldExecutablePath(exePath));
    // The running program is the old file: it can be renamed back, and the
    // new image it replaces is not running.
    if (!::MoveFileExW(old.c_str(), exe.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        // Fails when there is no .old copy, and the new image stays.
        return LastSystemError("move " + Narrow(old) + " back to " + exePath);
    }
    ::SetFileAttributesW(exe.c_str(), FILE_ATTRIBUTE_NORMAL);
    return {};
}

result::Error StartWithSameArguments(const std::string& exePath) {
    std::wstring app = Widen(exePath);
    // The whole command line, including the program name, is passed unchanged to the new process.
    // It is copied into a writable string because CreateProcessW may change the buffer it gets.
    std::wstring commandLine = ::GetCommandLineW();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    // Inheriting handles lets the child use the three standard handles set in si.
    if (!::CreateProcessW(app.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          nullptr, &si, &pi)) {
        return LastSystemError("start " + exePath);
    }
    // The handles are wrapped only so that they close; this process does not wait for the child.
    UniqueHandle process(pi.hProcess);
    UniqueHandle thread(pi.hThread);
    return {};
}

result::Result<ProgramRun> RunVersionOption(const std::string& path,
                                            std::chrono::milliseconds limit) {
    ProcessOptions options;
    options.timeLimit = limit;
    options.maxOutputBytes = 64 * 1024;
    auto run = RunProcess(path, ArgvCommandLine(path, {"-version"}), options);
    if (!run.ok()) return run.error();
    return ProgramRun{run->exitCode, std::move(run).value().output};
}

}  // namespace quillet::platform
