// Self-update: asks the server for a newer agent, verifies the signed image,
// stages it beside the running executable and proves that it runs (its
// "-version"), replaces the running executable (the old one kept hidden for
// roll-back) and starts the new one with the same arguments.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "pkg/nvx-shared/nvxlogger/nvxlogger.h"
#include "pkg/platform/crypto.h"
#include "pkg/platform/http.h"
#include "pkg/platform/self_replace.h"
#include "pkg/remote_tools/update_outcome.h"

namespace quillet::remote_tools {

inline constexpr const char* kUpdateEndpoint = "/api/1.0/remote_agent_update/";
inline constexpr const char* kDefaultPlatform = "windows_x64_win7+";

using EnvelopeFunc = std::function<std::string(const std::string&)>;

struct AutoUpdate {
    std::string baseURL;
    std::string agentType = "quillet";
    std::string platform;
    std::string version;
    nvxlogger::Logger logger;

    // The machine's side, replaceable in tests.
    std::function<result::Result<platform::HttpResponse>(const platform::HttpRequest&)> http =
        platform::HttpDo;
    std::string exePath;  // the running executable as the system reports it
    std::function<result::Result<std::string>(const std::string&, std::string_view)> stage =
        platform::StageExecutable;
    // Runs the staged image with "-version" within the limit.
    std::function<result::Result<platform::ProgramRun>(const std::string&,
                                                       std::chrono::milliseconds)>
        probe = platform::RunVersionOption;
    std::function<platform::ReplaceOutcome(const std::string&)> swap =
        platform::SwapInStagedExecutable;
    std::function<void(const std::string&)> drop = platform::DropStagedExecutable;
    std::function<result::Error(const std::string&)> restart = platform::StartWithSameArguments;
    std::function<result::Error(const std::string&)> restore = platform::RestoreExecutable;
    std::chrono::milliseconds restartDelay{5000};
    std::chrono::milliseconds probeLimit{30000};

    // How the check ended; only Applied has replaced the agent.
    UpdateResult CheckForUpdate(const EnvelopeFunc& encrypt,
                                const platform::crypto::RsaPublicKey* key);

    // The request document: type, version, platform and binary_url.
    std::string RequestDocument() const;
};

// Whether a run of "-version" shows a program that works: exit code 0 and
// the output one line of printable text (the version) with its line end.
result::Error CheckVersionRun(const platform::ProgramRun& run);
// The version line of a run that CheckVersionRun accepts, without its line
// end and surrounding blanks.
std::string VersionLine(const platform::ProgramRun& run);

// Verifies the hexadecimal RSA-PSS/SHA-256 signature of body.
result::Error VerifySignature(const std::string& body, const std::string& signatureHex,
                              const platform::crypto::RsaPublicKey* key);

}  // namespace quillet::remote_tools
