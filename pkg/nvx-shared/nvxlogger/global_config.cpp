/*
 * Reads and writes the host-wide switch file as JSON. The path is a process-wide value behind its
 * own mutex, so tests can redirect it while other threads read it. GetGlobalConfiguration takes a
 * copy of the path. It writes the defaults when the file is missing or empty, and otherwise
 * decodes the file over the defaults.
 */
#include "pkg/nvx-shared/nvxlogger/global_config.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "pkg/nvx-shared/nvxlogger/file_io.h"

namespace quillet::nvxlogger {
namespace {

constexpr const char* kDefaultPath = "/opt/kq/configs/nvxlogger.json";

std::mutex g_pathMu;
std::string g_path = kDefaultPath;

std::string Encode(const GlobalOptions& o) {
    // ordered_json keeps insertion order, so the written file lists debug, console and
    // diagnostic_mode in that order.
    nlohmann::ordered_json j;
    j["options"]["debug"] = o.debug;
    j["options"]["console"] = o.console;
    j["options"]["diagnostic_mode"] = o.diagnostic_mode;
    return j.dump();
}

// Decodes over the defaults: keys that are absent keep their values.
result::Error Decode(const std::string& text, GlobalOptions& o) {
    // Parsing without exceptions yields a discarded value for bad text, which is returned as an
    // error instead of being thrown.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) return result::Error("invalid JSON in global configuration");
    if (!j.is_object()) return result::Error("global configuration is not a JSON object");
    const auto it = j.find("options");
    if (it == j.end() || it->is_null()) return {};
    if (!it->is_object()) return result::Error("global configuration: options is not an object");
    // Only the first type error is kept, but every key is still tried. With
    // {"options":{"debug":1,"diagnostic_mode":true}}, debug stays false, diagnostic_mode becomes
    // true, and the error names debug.
    result::Error err;
    auto boolKey = [&](const char* key, bool& out) {
        const auto k = it->find(key);
        if (k == it->end() || k->is_null()) return;
        if (k->is_boolean()) {
            out = k->get<bool>();
        } else if (!err) {
            err = result::Error(std::string("global configuration: ") + key + " is not a Boolean");
        }
    };
    boolKey("debug", o.debug);
    const auto c = it->find("console");
    if (c != it->end() && !c->is_null()) {
        if (c->is_string()) {
            o.console = c->get<std::string>();
        } else if (!err) {
            err = result::Error("global configuration: console is not a text");
        }
    }
    boolKey("diagnostic_mode", o.diagnostic_mode);
    return err;
}

}  // namespace

std::string GlobalConfigPath() {
    std::lock_guard<std::mutex> lock(g_pathMu);
    return g_path;
}

void SetGlobalConfigPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_pathMu);
    g_path = path.empty() ? kDefaultPath : path;
}

result::Result<GlobalOptions> GetGlobalConfiguration() {
    const std::string path = GlobalConfigPath();
    GlobalOptions o;
    // The defaults are returned either way; the error, if any, is the one from writing them.
    if (!PathExists(path)) return {o, WriteWholeFile(path, Encode(o))};
    auto text = ReadWholeFile(path);
    if (!text.ok()) return {o, text.error()};
    if (text.value().empty()) return {o, WriteWholeFile(path, Encode(o))};
    result::Error err = Decode(text.value(), o);
    return {o, err};
}

}  // namespace quillet::nvxlogger
