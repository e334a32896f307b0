// A connector and module set-up for application-discoverer tests: commands,
// WMI queries and registry reads are answered from tables keyed by their
// text, the plan's registry results are staged directly, and every command
// line the discoverer asked for is recorded.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/agent-types/connectors/null_connector_test.h"
#include "pkg/agent-types/modules/windows/module_rig_test.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/types/target.h"
#include "pkg/nvx-shared/unicode/utf8.h"
#include "pkg/platform/output_text.h"
#include "pkg/platform/utf16.h"

namespace quillet::windows::testing {

// The characters of Windows-1252, the fake machine's ANSI code page, for the
// bytes 0x80 to 0x9F; from 0xA0 on a byte is the code point of its value.
// The five bytes that the code page leaves open map to themselves, as the
// system's converter maps them.
inline constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

inline std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        unicode::AppendRune(out, b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char32_t(b));
    }
    return out;
}

// What a command wrote, read as the request asks, as the local connector
// reads it on the fake machine: file bytes through DecodeFileBytes with the
// ANSI code page above, cmd's /U listings as UTF-16, and console output in
// the console's code page (here UTF-8, invalid bytes becoming U+FFFD), or
// as UTF-16 when it begins with a byte-order mark.
inline std::string ReadOutput(std::string_view bytes, platform::OutputText as) {
    switch (as) {
        case platform::OutputText::FileBytes:
            return platform::DecodeFileBytes(bytes, Cp1252ToUtf8);
        case platform::OutputText::Unicode:
            return platform::DecodeUtf16(bytes);
        case platform::OutputText::Console:
            break;
    }
    std::string out;
    if (platform::Utf16BomToUtf8(bytes, out)) return out;
    return platform::Utf16ToUtf8(platform::Utf8ToUtf16(bytes));
}

class AppFake : public connectors::testing::NullConnector {
  public:
    // Command text (Command and argument texts joined by blanks) to output;
    // a missing entry fails the command.
    std::map<std::string, std::string> exec;
    std::vector<std::string> ran;
    std::vector<windata::WinExec> requests;
    // Namespace + "|" + query text to rows; a missing entry fails the query.
    std::map<std::string, windata::WMIRows> wmi;
    std::vector<std::string> queries;
    // Registry path to tree; a missing entry fails the read.
    std::map<std::string, windata::NetRegistryData> registry;
    // The files of the fake machine: path to the bytes that `type <path>`
    // writes, which reach the caller read as its request asks (ReadOutput).
    // A path found here is not looked up in exec.
    std::map<std::string, std::string> files;
    std::string host;

    static std::string Text(const windata::WinExec& e) {
        std::string t = e.Command;
        for (const auto& a : e.Args) t += (t.empty() ? "" : " ") + a.text();
        return t;
    }
    void Plan(const std::string& key, const windata::NetRegistryData& tree) {
        CachedRegistry.Set(key, std::make_shared<windata::NetRegistryData>(tree), {});
    }
    types::DiscoveryScoreStatus GetExecData(const windata::WinExec& e, bool,
                                            const connectors::TextCallback& cb) override {
        std::string t = Text(e);
        ran.push_back(t);
        requests.push_back(e);
        if (e.Command == "type" && e.Args.size() == 1) {
            auto file = files.find(e.Args[0].text());
            if (file != files.end()) return cb(ReadOutput(file->second, e.Output));
        }
        auto it = exec.find(t);
        if (it == exec.end()) return types::DiscoveryScoreFailed;
        return cb(it->second);
    }
    types::DiscoveryScoreStatus GetWMIData(const windata::WMIQuery& q, bool,
                                           const connectors::WMICallback& cb) override {
        std::string t = q.Namespace + "|" + q.GenerateQuery();
        queries.push_back(t);
        auto it = wmi.find(t);
        if (it == wmi.end()) return types::DiscoveryScoreFailed;
        return cb(it->second);
    }
    types::DiscoveryScoreStatus GetRegistryData(const windata::RegistryRequest& r, bool,
                                                const connectors::RegistryCallback& cb) override {
        auto it = registry.find(r.Command);
        if (it == registry.end()) return types::DiscoveryScoreFailed;
        return cb(it->second);
    }
    std::string GetHost() const override { return host; }
};

// A module over an AppFake whose product programs are all found in
// C:\tools and trusted, with a target for the scores.
struct AppRig : ModuleRig<AppFake> {
    std::shared_ptr<AppFake> fake = connector;
    bool trusted = true;

    AppRig() {
        Make();
        module->ProgramLookup = [](const std::string& name) -> result::Result<std::string> {
            return "C:\\tools\\" + name + ".exe";
        };
        module->ProgramTrust = [this](const std::string&) -> result::Result<bool> {
            return trusted;
        };
    }
    // A vendor key under the software root of the native view.
    void Vendor(const std::vector<std::string>& names) {
        windata::NetRegistryData root, view;
        view.Name = "SOFTWARE";
        for (const auto& n : names) {
            windata::NetRegistryData key;
            key.Name = n;
            view.Children.push_back(key);
        }
        root.Children.push_back(view);
        fake->Plan("SoftwareTop", root);
    }
};

// A registry key with its values and sub-keys, for staged registry reads.
inline windata::NetRegistryData RegistryNode(std::string name, windata::RegistryValues values,
                                             std::vector<windata::NetRegistryData> children = {}) {
    windata::NetRegistryData n;
    n.Name = std::move(name);
    n.Properties = std::move(values);
    n.Children = std::move(children);
    return n;
}

// A row of the service list, run as LocalSystem.
inline types::ServiceData Svc(std::string name, std::string display, std::string path) {
    types::ServiceData s;
    s.ServiceName = std::move(name);
    s.DisplayName = std::move(display);
    s.Path = std::move(path);
    s.User = "LocalSystem";
    return s;
}

}  // namespace quillet::windows::testing
