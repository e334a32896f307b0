#include "pkg/zwp/result_path.h"

#include <filesystem>
#include <system_error>

namespace quillet::zwp {

namespace fs = std::filesystem;

namespace {

fs::path FromUtf8(const std::string& s) {
    return fs::path(std::u8string(s.begin(), s.end()));
}

std::string ToUtf8(const fs::path& p) {
    std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

}  // namespace

result::Result<std::string> CheckResultPath(const std::string& path,
                                            const std::string& resultsDir) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        return result::Error("result file path is empty or invalid");
    }
    std::error_code ec;
    fs::path file = FromUtf8(path);
    fs::file_status st = fs::symlink_status(file, ec);
    if (ec || !fs::is_regular_file(st)) {
        return result::Error("result file is not a regular file: " + path);
    }
    fs::path dir = fs::canonical(FromUtf8(resultsDir), ec);
    if (ec) return result::Error("results directory " + resultsDir + ": " + ec.message());
    fs::path real = fs::canonical(file, ec);
    if (ec) return result::Error("result file " + path + ": " + ec.message());
    // The canonical file must lie below the canonical directory, element by
    // element (a sibling "results-x" is not inside "results").
    auto d = dir.begin();
    auto f = real.begin();
    for (; d != dir.end(); ++d, ++f) {
        if (f == real.end() || *d != *f) {
            return result::Error("result file is outside the results directory: " + path);
        }
    }
    if (f == real.end()) return result::Error("result file is the results directory: " + path);
    return ToUtf8(real);
}

void RemoveResultFile(const std::string& checkedPath) {
    std::error_code ec;
    fs::remove(FromUtf8(checkedPath), ec);
}

}  // namespace quillet::zwp
