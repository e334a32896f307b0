/*
 * Stages and swaps the executable with std::filesystem. The new image is written beside the
 * executable as ".name.new", the executable is renamed to ".name.old", and the staged file is
 * renamed into its place. Starting a program and running its version option only return an error
 * in this build.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "pkg/platform/self_replace.h"

namespace quillet::platform {

namespace {

std::filesystem::path P(const std::string& s) {
    // Building the path through u8string makes the bytes read as UTF-8, not in the narrow locale
    // encoding.
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

}  // namespace

result::Result<std::string> StageExecutable(const std::string& exePath, std::string_view image) {
    const std::string staged = StagedExecutablePath(exePath);
    std::filesystem::path fresh = P(staged);
    {
        std::ofstream f(fresh, std::ios::binary | std::ios::trunc);
        f.write(image.data(), std::streamsize(image.size()));
        // flush checks the stream state after the write, so an open failure and a short write both
        // take this branch and remove the partial file.
        if (!f.flush()) {
            std::error_code ec;
            std::filesystem::remove(fresh, ec);
            return result::Error("write " + staged);
        }
    }
    std::error_code ec;
    // Gives the owner read, write and execute rights so the image can run. A failure here is
    // ignored, and the path is still returned.
    std::filesystem::permissions(fresh, std::filesystem::perms::owner_all, ec);
    return staged;
}

void DropStagedExecutable(const std::string& exePath) {
    std::error_code ec;
    std::filesystem::remove(P(StagedExecutablePath(exePath)), ec);
}

ReplaceOutcome SwapInStagedExecutable(const std::string& exePath) {
    ReplaceOutcome out;
    std::filesystem::path exe = P(exePath), old = P(OldExecutablePath(exePath));
    std::filesystem::path fresh = P(StagedExecutablePath(exePath));
    std::error_code ec;
    // rename replaces an existing .old file, so an earlier roll-back copy gives way to this one.
    std::filesystem::rename(exe, old, ec);
    if (ec) {
        out.error = result::Error("move " + exePath + " aside: " + ec.message());
        std::filesystem::remove(fresh, ec);
        return out;
    }
    std::filesystem::rename(fresh, exe, ec);
    if (ec) {
        out.error = result::Error("move the new image to " + exePath + ": " + ec.message());
        // Puts the old file back. ec is reused afterwards, but any failure here is already kept in
        // rollbackError.
        std::filesystem::rename(old, exe, ec);
        if (ec) out.rollbackError = result::Error("move back: " + ec.message());
        std::filesystem::remove(fresh, ec);
    }
    return out;
}

result::Error RestoreExecutable(const std::string& exePath) {
    std::error_code ec;
    // Renaming over exePath drops the new image. With no .old copy the rename fails and the
    // executable stays as it is.
    std::filesystem::rename(P(OldExecutablePath(exePath)), P(exePath), ec);
    if (ec) return result::Error("move " + OldExecutablePath(exePath) + " back: " + ec.message());
    return {};
}

result::Error StartWithSameArguments(const std::string& exePath) {
    return result::Error("start " + exePath + ": not supported in this build");
}

result::Result<ProgramRun> RunVersionOption(const std::string& path, std::chrono::milliseconds) {
    return result::Error("run " + path + ": not supported in this build");
}

}  // namespace quillet::platform
