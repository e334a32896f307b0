/*
 * Builds the DEBUG line for one command run. LogExec picks a logger, joins the arguments into "[a
 * b c]" and masks the configured secrets in the command, the arguments and the error text. The
 * output is masked against those secrets plus the extra forms that WithOutputForms adds from the
 * outputForms callback. OutputCodePageReads lists the distinct written/read code-page pairs that
 * such forms come from, and MaskSecrets is the one masking path for every part.
 */
#include "pkg/agent-types/connectors/exec_log.h"

#include <algorithm>

#include "pkg/agent-types/connectors/local_machine.h"
#include "pkg/agent-types/connectors/wmi_connector.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/utils/password_mask.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/nvxlogger/nvxlogger.h"

namespace quillet::connectors {

std::string MaskSecrets(const std::string& text, const std::vector<std::string>& secrets) {
    return utils::MaskConfidential(text, secrets, utils::TextForm::Plain);
}

std::vector<std::string> WithOutputForms(const std::vector<std::string>& secrets,
                                         const SecretForms& outputForms) {
    std::vector<std::string> out = secrets;
    // With no callback, the list is just the configured secrets, unchanged.
    if (!outputForms) return out;
    for (const auto& secret : secrets) {
        for (auto& form : outputForms(secret)) {
            // find_first_not_of gives npos both for a form made only of '?' and for an empty form,
            // so neither is added.
            if (form.find_first_not_of('?') != std::string::npos) out.push_back(std::move(form));
        }
    }
    return out;
}

std::vector<CodePageRead> OutputCodePageReads(unsigned console, unsigned ansi) {
    std::vector<CodePageRead> reads;
    for (const CodePageRead r :
         {CodePageRead{kUtf8CodePage, console}, CodePageRead{console, console},
          CodePageRead{ansi, console}, CodePageRead{console, ansi}}) {
        // Example: console 65001 and ANSI 1252 give the candidates (65001,65001), (65001,65001),
        // (1252,65001) and (65001,1252); the first two are skipped here, leaving two pairs.
        if (r.written == kUtf8CodePage && r.read == kUtf8CodePage) continue;
        // Drops repeats and keeps the first order. With console and ANSI both 1252, (1252,1252)
        // comes up three times but is kept once.
        if (std::find(reads.begin(), reads.end(), r) == reads.end()) reads.push_back(r);
    }
    return reads;
}

void LogExec(WMIConnector& c, const windata::WinExec& exec, const std::string& output,
             const result::Error& err, const SecretForms& outputForms) {
    // The settings' logger wins over the connector's own when both are set.
    nvxlogger::Logger log = c.Settings && c.Settings->Logger ? c.Settings->Logger : c.Logger;
    // Returns before any joining or masking, so nothing is formatted when debug logging is off.
    if (!log || !log->IsDebugLogging()) return;
    std::string args = "[";
    for (size_t i = 0; i < exec.Args.size(); ++i) {
        if (i) args += ' ';
        args += exec.Args[i].text();
    }
    args += ']';
    const std::vector<std::string> secrets = ConfiguredSecrets(c);
    const std::vector<std::string> outputSecrets = WithOutputForms(secrets, outputForms);
    // With OutputSizeOnly set, only the byte count is logged and the output text is never masked
    // or shown.
    const std::string out = exec.OutputSizeOnly
                                ? gofmt::Sprintf("<%d bytes of configuration text>", output.size())
                                : MaskSecrets(output, outputSecrets);
    // The command and arguments are masked with the configured secrets only. The output-specific
    // forms apply to the output alone.
    const std::string command = MaskSecrets(exec.Command, secrets);
    args = MaskSecrets(args, secrets);
    if (err) {
        log->Debugf("Exec: %s, cmd: %s %s, error: %+v", out, command, args,
                    MaskSecrets(err.Text(), secrets));
    } else {
        log->Debugf("Exec: %s, cmd: %s %s", out, command, args);
    }
}

}  // namespace quillet::connectors
