/*
 * Builds the paths tests open, reads whole files, makes per-test scratch directories and tells
 * when a buffered HTTP request is complete. SourcePath and FixturePath join a build-time directory
 * to a relative path, then pass it through HostPath.
 */
#include "test/support/testsupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace quillet::testsupport {

std::string HostPath(const std::string& hostPath) {
#ifdef _WIN32
    // The drive prefix is added before the slash swap, so the leading slash also becomes a
    // backslash.
    std::string p = "Z:" + hostPath;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
#else
    return hostPath;
#endif
}

std::string SourcePath(const std::string& relative) {
    return HostPath(std::string(QUILLET_SOURCE_DIR) + "/" + relative);
}

std::string FixturePath(const std::string& relative) {
    return HostPath(std::string(QUILLET_FIXTURES_DIR) + "/" + relative);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())),
                     std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string ScratchDir(const std::string& name) {
    std::filesystem::path dir = std::filesystem::current_path() / "scratch" / name;
    std::error_code ec;
    // Errors are ignored, and removing before creating leaves the directory empty.
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    std::u8string u = dir.u8string();
    return std::string(u.begin(), u.end());
}

bool HttpRequestComplete(const std::string& request) {
    size_t end = request.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    size_t cl = request.find("Content-Length: ");
    // The body length starts 16 characters after the header name, past "Content-Length: ". With
    // headers ending at offset 40 and a length of 5, the request is complete at 49 bytes (40 + 4 +
    // 5).
    size_t len = cl == std::string::npos ? 0 : std::stoul(request.substr(cl + 16));
    return request.size() >= end + 4 + len;
}

}  // namespace quillet::testsupport
