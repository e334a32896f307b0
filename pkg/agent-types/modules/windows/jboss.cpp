// JBoss EAP: the services, the version that standalone.bat reports and the
// configuration files of each running server.
#include "pkg/agent-types/modules/windows/app_discovery.h"
#include "pkg/agent-types/modules/windows/java_servers.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/unicode/number_text.h"

namespace quillet::windows {

using platform::CmdArg;
using types::DiscoveryScoreStatus;

namespace {

// Base key of the per-line search properties; NextJbossConfigKey numbers the later ones _1, _2 and
// so on.
constexpr char kConfigKey[] = "JBOSS_CONFIG_DIR";
// Each search line is cut just after this folder name to give the stored folder.
constexpr std::string_view kConfigFolder = "configuration";

// The line without its terminal colour codes: ESC "[" digits "m".
std::string WithoutColourCodes(const std::string& line) {
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size();) {
        if (line[i] == '\033' && i + 1 < line.size() && line[i + 1] == '[') {
            const size_t j = unicode::DigitsEnd(line, i + 2);
            // Only ESC [ followed by at least one digit and then m is dropped. ESC[m with no
            // digits stays, and so does ESC[1;31m, because its digits end at the semicolon. Any
            // unmatched ESC is copied as it stands.
            if (j > i + 2 && j < line.size() && line[j] == 'm') {
                i = j + 1;
                continue;
            }
        }
        out.push_back(line[i++]);
    }
    return out;
}

}  // namespace

// The separator count drives a three-state pass. Before the first separator nothing is read.
// Between the first and second separators each line is colon-parsed. After the second, only lines
// naming the product are kept. Splitting on "\n" leaves a trailing "\r" on CR LF lines: trimming
// strips it from colon properties, but VERSION keeps it.
bool ParseJbossVersion(const std::string& output, types::GenericApplicationData& record) {
    int separators = 0;
    int set = 0;
    for (const auto& line : utils::Split(output, "\n")) {
        // Ten "=" in a row anywhere in a line make it a separator, even inside other text, and the
        // separator line itself is never parsed.
        if (line.find("==========") != std::string::npos) {
            ++separators;
            continue;
        }
        if (separators == 1) {
            set += SetColonProperties(record, {line});
        } else if (separators >= 2 && line.find("JBoss EAP") != std::string::npos) {
            // AddProperty replaces an earlier VERSION, so the last matching line wins.
            record.AddProperty("VERSION", json::Value(WithoutColourCodes(line)));
            ++set;
        }
    }
    // Output with no separator parses nothing and returns false.
    return set > 0;
}

std::vector<std::string> CommandWords(const std::string& cmd) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    // A quote flips grouping and marks the word as present, so "" gives an empty word. A blank or
    // tab outside quotes ends a word only if something was seen, so runs of blanks add no words.
    for (char c : cmd) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word.push_back(c);
            any = true;
        }
    }
    // Flushes the last word, including one left open by an unclosed quote.
    if (any) words.push_back(word);
    return words;
}

std::optional<std::string> OptionValue(const std::vector<std::string>& words,
                                       const std::string& option) {
    for (const auto& word : words) {
        // The first word with the prefix wins, even if a later word repeats the option.
        if (utils::HasPrefix(word, option)) return utils::TrimSpace(word.substr(option.size()));
    }
    return std::nullopt;
}

std::string JbossConfigOption(const std::vector<std::string>& words) {
    for (size_t i = 0; i < words.size(); ++i) {
        // A trailing -c gives an empty name. Words such as -cp or -client match neither test.
        if (words[i] == "-c") return i + 1 < words.size() ? utils::TrimSpace(words[i + 1]) : "";
        if (utils::HasPrefix(words[i], "-c=")) return utils::TrimSpace(words[i].substr(3));
    }
    return std::string();
}

std::string JbossConfigSearch(const std::string& cmd, const std::string& home) {
    auto words = CommandWords(cmd);
    std::string dir;
    if (auto base = OptionValue(words, "-Djboss.server.base.dir=")) {
        // No value would make the search list a whole drive.
        if (base->empty()) return std::string();
        dir = gofmt::Sprintf("%s\\configuration", *base);
    } else {
        if (home.empty()) return std::string();
        dir = gofmt::Sprintf("%s\\standalone\\configuration", home);
    }
    // --server-config= takes precedence when present; with both options given, the path ends in
    // standalone-full.xml.
    std::string file = OptionValue(words, "--server-config=").value_or(JbossConfigOption(words));
    return file.empty() ? dir : gofmt::Sprintf("%s\\%s", dir, file);
}

std::string NextJbossConfigKey(const types::GenericApplicationData& record) {
    std::string key = kConfigKey;
    // Probes _1, _2 and so on until a key is free; with the bare key and _1 held, it returns _2.
    for (int n = 1; record.HasProperty(key); ++n) key = gofmt::Sprintf("%s_%d", kConfigKey, n);
    return key;
}

std::shared_ptr<types::GenericApplicationData> windowsModule::GetJboss() {
    using Record = std::shared_ptr<types::GenericApplicationData>;
    return Guarded(Record(), [this]() -> Record {
        AppDiscovery d(*this, types::ScoreKeyAppGenericJboss);
        auto services = FindAndMarkServices("", {"jboss"});
        // No matching service means no record, even when JBoss processes are running.
        if (services.empty()) return nullptr;
        auto record = std::make_shared<types::GenericApplicationData>();
        record->Name = "JBoss EAP";
        record->Services = services;
        d.Score(types::DiscoveryScoreOK);

        std::string home = HomeBeforeBin(services);
        if (!home.empty()) {
            // The pipe answers the pause at the end of the script.
            std::string script = home + "\\bin\\standalone.bat";
            // If ProgramToRun fails, the version step is skipped, but the process searches below
            // still run.
            auto program = d.ProgramToRun(script);
            if (program.ok()) {
                d.Exec(
                    "echo",
                    {CmdArg::Literal("|"), CmdArg::Value(program.value()), CmdArg::Literal("-V")},
                    [&](const std::string& out) {
                        return ParseJbossVersion(out, *record) ? types::DiscoveryScoreOK
                                                               : types::DiscoveryScorePartial;
                    });
            }
        }

        // Only processes whose program name contains "java" and whose command line contains
        // "jboss" are searched; std::string::find makes both checks case-sensitive.
        for (const auto& process : Processes) {
            if (process.Command.find("java") == std::string::npos ||
                process.Cmd.find("jboss") == std::string::npos)
                continue;
            std::string search = JbossConfigSearch(process.Cmd, home);
            if (search.empty()) {
                if (Logger)
                    Logger->Debugf("%s: process %d names no configuration folder", d.Key(),
                                   process.PID);
                continue;
            }
            d.SearchFiles(search, [&](const std::string& out) -> DiscoveryScoreStatus {
                if (AppDiscovery::Rejected(out)) return types::DiscoveryScorePartial;
                for (const auto& line : utils::SplitLines(out)) {
                    // The key is chosen before the folder check, so a line without "configuration"
                    // uses no key, and the next line gets the same one.
                    std::string key = NextJbossConfigKey(*record);
                    size_t at = line.find(kConfigFolder);
                    if (at != std::string::npos)
                        record->AddAppend(key, line.substr(0, at + kConfigFolder.size()));
                    // With storing on, each .xml line is typed and stored under its full path,
                    // whether or not it named the folder.
                    if (d.StoringConfigs() && utils::HasSuffix(line, ".xml")) {
                        d.TypeFile(line, [&](const std::string& text) {
                            return d.StoreConfig(*record, line, text, true);
                        });
                    }
                }
                return types::DiscoveryScoreOK;
            });
        }
        return record;
    });
}

}  // namespace quillet::windows
