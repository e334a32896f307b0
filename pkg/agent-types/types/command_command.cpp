/*
 * Runs discovery-service commands for one target and turns the answers into run results. RunZWP is
 * the entry point. Without recording it sends all commands through one RunCommand call and
 * converts the answer with ProcessCommand. With recording it sends each command alone, writes each
 * raw answer to a file under RecordingPath named by makeFileName, and gathers the converted
 * results. RunCommand takes its time-out from RunTimeoutSeconds, waits under the same deadline
 * when the service answers 201, and treats any other status as a legacy answer. writeToLog logs
 * every outcome after masking it with MaskRunLogText.
 */
#include "pkg/agent-types/types/command_command.h"

#include <chrono>
#include <map>

#include "pkg/agent-types/settings/dump.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/utils/hex.h"
#include "pkg/agent-types/utils/password_mask.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/helpers/helpers.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/nvx_lib/gzip.h"
#include "pkg/platform/file_info.h"
#include "pkg/platform/stdio_file.h"
#include "pkg/zwp/client.h"

namespace quillet::types {

namespace {

// Does nothing unless settings and a logger exist and debug logging is on, so masking costs
// nothing otherwise. Commands and output are masked as JSON and the error as plain text. A nil
// error stays nil; a failing one is rebuilt from its masked text.
void writeToLog(const settings::Settings* settings, const ZWPTarget& target,
                const std::string& commandsJson, const std::string& output, int status, bool fatal,
                const result::Error& err) {
    if (!settings || !settings->Logger || !settings->Logger->IsDebugLogging()) return;
    const std::string commands = MaskRunLogText(*settings, target, commandsJson, true);
    const std::string shownOutput = MaskRunLogText(*settings, target, output, true);
    const result::Error shownErr =
        err ? result::Error(MaskRunLogText(*settings, target, err.Text(), false)) : err;
    nvx_lib::WriteToLog(settings->Logger,
                        "Command task: %s-%d, target: %s, command: %s, stdout: %s, exit: %d, "
                        "fatal: %v, err: %v",
                        settings->VServerTask.TaskType, settings->VServerTask.ID, target.address,
                        helpers::GetAESData(commands), shownOutput, status, fatal, shownErr);
}

void RemoveAll(std::string& s, const std::string& what) {
    // Searches again from the start after each erase, so an occurrence formed by joining the
    // remaining pieces is removed too: removing "ab" from "aabb" leaves "ab", then "".
    for (size_t p; (p = s.find(what)) != std::string::npos;) s.erase(p, what.size());
}

}  // namespace

std::string MaskRunLogText(const settings::Settings& settings, const ZWPTarget& target,
                           std::string_view text, bool json) {
    // The secrets are the configured ones plus the target's password, which is added only when it
    // is not empty.
    std::vector<std::string> secrets = settings::ConfiguredSecrets(settings);
    if (!target.password.empty()) secrets.push_back(target.password);
    return utils::MaskConfidential(text, secrets,
                                   json ? utils::TextForm::Json : utils::TextForm::Plain);
}

// A non-legacy service gets 15 seconds whatever the other arguments. A legacy one gets 180 on a
// target's first call, which wins over longRun; otherwise 3600 for a long run or more than 5
// commands, else 600. For example, legacy, not first and 6 commands give 3600, while 5 commands
// give 600.
int RunTimeoutSeconds(bool legacy, bool first, bool longRun, size_t commandCount) {
    if (!legacy) return 15;
    if (first) return 180;
    if (longRun || commandCount > 5) return 3600;
    return 600;
}

RawRun RunCommand(const ZWPTarget& target, const std::vector<zwp::NetCommand>& commands,
                  const nvxlogger::Logger& logger, const settings::Settings* settings) {
    RawRun out;
    std::string json = zwp::EncodeCommands(commands);
    // Booleans travel as "1" or "0", and ldap_server is sent empty unless LAPS is used.
    std::map<std::string, std::string> fields = {
        {"commands", json},
        {"zwp_id", target.zwpId},
        {"address", target.address},
        {"username", target.username},
        {"password", target.password},
        {"use_service_account", target.useServiceAccount ? "1" : "0"},
        {"use_ms_laps", target.useLAPS ? "1" : "0"},
        {"ldap_server", target.useLAPS ? target.ldapServer : ""},
    };
    bool legacy = zwp::isLegacyMode(target.zwpId, logger);
    auto timeout = std::chrono::seconds(
        RunTimeoutSeconds(legacy, target.first, target.longRun, commands.size()));
    // The deadline is fixed before the call, so waiting for 201 results shares one budget with the
    // call instead of getting a fresh time-out.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    zwp::ApiAnswer a = zwp::commanZwpAPICall("run", fields, timeout, logger);
    // A failed call keeps the service's fatal flag and logs an empty output.
    if (a.err) {
        writeToLog(settings, target, json, "", a.status, a.fatal, a.err);
        out.fatal = a.fatal;
        out.err = a.err;
        return out;
    }
    // On 201 the body is handed to waitForResults. If that fails, bytes stay empty and err carries
    // the wait's error. legacy and fatal stay false.
    if (a.status == 201) {
        auto content = zwp::waitForResults(a.body, logger, deadline);
        out.bytes = content.ok() ? content.value() : "";
        writeToLog(settings, target, json, out.bytes, 201, false, content.error());
        out.err = content.error();
        return out;
    }
    // Any other status is taken as a finished legacy answer: its body becomes the result bytes and
    // no error is set.
    writeToLog(settings, target, json, a.body, a.status, false, {});
    out.legacy = true;
    out.bytes = a.body;
    return out;
}

result::Result<zwp::NetRunResults> ProcessCommand(bool legacy, const std::string& bytes,
                                                  const nvxlogger::Logger& logger) {
    return legacy ? zwp::ConvertLegacyRun(bytes, logger) : zwp::processResults(bytes);
}

ZWPRun CommandCommand::RunZWP(const ZWPTarget& target, const std::vector<zwp::NetCommand>& commands,
                              const nvxlogger::Logger& logger, const settings::Settings* settings) {
    ZWPRun out;
    // fatal is copied even when there is no error.
    if (!Recording) {
        RawRun raw = RunCommand(target, commands, logger, settings);
        out.fatal = raw.fatal;
        if (raw.err) {
            out.err = raw.err;
            return out;
        }
        auto converted = ProcessCommand(raw.legacy, raw.bytes, logger);
        if (!converted.ok()) {
            out.err = converted.error();
            return out;
        }
        out.results = std::move(converted.value());
        return out;
    }
    // Each command runs alone so that every answer gets its own file. Only a fatal error stops the
    // loop, and it drops the results gathered so far. A non-fatal failure still writes a file,
    // with its bytes possibly empty, and its error is not returned.
    for (const zwp::NetCommand& c : commands) {
        std::string name = makeFileName(c.Type + "__" + c.Key + "__" + c.Command);
        RawRun raw = RunCommand(target, {c}, logger, settings);
        if (raw.err && raw.fatal) {
            out.results.Results.clear();
            out.fatal = true;
            out.err = raw.err;
            return out;
        }
        const std::string recording = RecordingPath + "/" + name;
        // "wb" replaces an earlier recording with the same name, for example a repeated command.
        platform::StdioWriteAndClose(platform::OpenStdio(recording, "wb"), raw.bytes);
        platform::SetOwnerWritableWorldReadable(recording);
        auto converted = ProcessCommand(raw.legacy, raw.bytes, logger);
        // An answer that fails to convert is skipped silently, though it has already been
        // recorded.
        if (converted.ok()) {
            for (auto& r : converted.value().Results) out.results.Results.push_back(std::move(r));
        }
    }
    return out;
}

std::string makeFileName(const std::string& text) {
    std::string s = text;
    // Two fixed fragments are removed before sanitising, so commands that differ only in them get
    // the same name.
    RemoveAll(s, " | Out-String -Width 4096");
    RemoveAll(s, "$FormatEnumerationLimit=-1;");
    std::string out;
    bool inRun = false;
    // Each run of non-alphanumeric characters becomes one underscore: "sc query" gives "sc_query"
    // and "__" gives "_".
    for (char c : s) {
        if (unicode::AsciiAlnum(c)) {
            out += c;
            inRun = false;
        } else if (!inRun) {
            out += '_';
            inRun = true;
        }
    }
    // A name of 256 characters or more is replaced by a digest plus ".cmd", 36 characters in the
    // test.
    if (out.size() >= 256) out = utils::StringToMD5(out) + ".cmd";
    // Strips the underscores left at either end, so "__a__" becomes "_a_" in the loop and then
    // "a".
    return utils::TrimChars(out, "_");
}

}  // namespace quillet::types
