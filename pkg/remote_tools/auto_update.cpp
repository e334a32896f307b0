#include "pkg/remote_tools/auto_update.h"

#include <cstdio>
#include <optional>
#include <thread>

#include "pkg/nvx-shared/json/writer.h"
#include "pkg/nvx-shared/unicode/ascii_trim.h"
#include "pkg/nvx-shared/unicode/hex_text.h"

namespace quillet::remote_tools {

result::Error CheckVersionRun(const platform::ProgramRun& run) {
    if (run.exitCode != 0) {
        // Loader failures are NTSTATUS codes, read in hexadecimal.
        char code[16];
        std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(run.exitCode));
        return result::Error("-version ended with exit code " + std::to_string(run.exitCode) +
                             " (" + code + ")");
    }
    const std::string_view line =
        unicode::TrimRightChars(unicode::TrimRightChars(run.output, "\n", 1), "\r", 1);
    bool printable = !line.empty() && line.size() <= 256;
    for (char c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) printable = false;
    }
    if (!printable || line.size() == run.output.size()) {
        return result::Error("-version printed no version line (" +
                             std::to_string(run.output.size()) + " bytes)");
    }
    return {};
}

std::string VersionLine(const platform::ProgramRun& run) {
    return std::string(
        unicode::TrimLeftChars(unicode::TrimRightChars(run.output, "\n\r \t"), " \t"));
}

result::Error VerifySignature(const std::string& body, const std::string& signatureHex,
                              const platform::crypto::RsaPublicKey* key) {
    if (signatureHex.size() % 2 != 0) return result::Error("encoding/hex: odd length hex string");
    const std::optional<std::string> signature = unicode::DecodeHex(signatureHex);
    if (!signature) return result::Error("encoding/hex: invalid byte");
    if (!key || !key->Valid()) return result::Error("no public key to verify the update with");
    auto digest = platform::crypto::Sha256(body);
    if (!digest.ok()) return digest.error();
    return key->VerifyPssSha256(digest.value(), *signature);
}

std::string AutoUpdate::RequestDocument() const {
    json::Writer w;
    w.BeginObject();
    json::Field(w, "type", agentType);
    json::Field(w, "version", version);
    json::Field(w, "platform", platform);
    json::Field(w, "binary_url", baseURL);
    w.EndObject();
    return w.Take();
}

namespace {

// A check's answer: nothing yet, or how it ends.
using Ended = std::optional<UpdateResult>;

// The request document in its envelope, posted as a form to the update
// endpoint; an empty platform tag becomes the default one.
platform::HttpRequest UpdateRequest(AutoUpdate& u, const EnvelopeFunc& encrypt) {
    nvxlogger::NvxLogger* log = u.logger.get();
    if (u.platform.empty()) u.platform = std::string("windows") + "_" + "x64" + "_win7+";
    if (log) log->Infof("Checking for available update");

    std::string document = u.RequestDocument();
    std::string payload = encrypt ? encrypt(document) : document;
    std::string url = u.baseURL + kUpdateEndpoint;
    if (log) {
        log->Infof("api url: %s", url);
        log->Infof("agent type: %s", u.agentType);
        log->Infof("version %s", u.version);
        log->Infof("platform %s", u.platform);
        log->Infof("Calling agent update api...");
    }

    platform::HttpRequest req;
    req.method = "POST";
    req.url = url;
    req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    req.body = platform::FormEncode("payload", payload);
    req.totalTimeout = std::chrono::seconds(60);
    return req;
}

// Sends the request. Ends the check unless the server offers an image
// (status 200), which answer then holds.
Ended AskServer(AutoUpdate& u, const EnvelopeFunc& encrypt, platform::HttpResponse& answer) {
    nvxlogger::NvxLogger* log = u.logger.get();
    const platform::HttpRequest req = UpdateRequest(u, encrypt);
    const std::string& url = req.url;
    if (auto bad = platform::HttpCheckUrl(url)) {
        if (log) log->Errorf("Failed to create request: %s", bad);
        return UpdateResult{UpdateOutcome::RequestNotBuilt};
    }
    auto resp = u.http(req);
    if (!resp.ok()) {
        if (log) {
            log->Errorf("Failed when hitting the api");
            log->Errorf("[Error]: %+v", resp.error());
        }
        return UpdateResult{UpdateOutcome::NoAnswer};
    }
    int status = resp->status;
    if (status == 503) {
        if (log) log->Infof("too many concurrent update requests 503");
        return UpdateResult{UpdateOutcome::ServerAnswered, status};
    }
    if (status == 204) {
        if (log) log->Infof("No update available");
        return UpdateResult{UpdateOutcome::ServerAnswered, status};
    }
    if (status != 200) {
        if (log) {
            log->Errorf("Failed when hitting the api");
            log->Errorf("[Error]: %+v", result::Error());
        }
        return UpdateResult{UpdateOutcome::ServerAnswered, status};
    }
    answer = std::move(resp.value());
    return std::nullopt;
}

// The offered image is signed with the server's key and long enough to be
// an agent; else the check ends.
Ended VerifyImage(const AutoUpdate& u, const platform::HttpResponse& answer,
                  const platform::crypto::RsaPublicKey* key) {
    nvxlogger::NvxLogger* log = u.logger.get();
    const std::string& body = answer.body;
    if (!key || !key->Valid()) {
        if (log) {
            log->Errorf("Signature verification error: %+v",
                        result::Error("no public key to verify the update with"));
        }
        return UpdateResult{UpdateOutcome::SignatureInvalid};
    }
    auto sig = answer.headers.find("x-signature");
    if (sig == answer.headers.end() || sig->second.empty()) {
        if (log) log->Errorf("X-Signature header not found in the response");
        return UpdateResult{UpdateOutcome::SignatureMissing};
    }
    if (auto err = VerifySignature(body, sig->second, key)) {
        if (log) log->Errorf("Signature verification error: %+v", err);
        return UpdateResult{UpdateOutcome::SignatureInvalid};
    }
    if (body.size() < 2000) {
        if (log) {
            log->Errorf("Bad data in response body, update failed, response length: %+v",
                        body.size());
        }
        return UpdateResult{UpdateOutcome::BodyTooShort};
    }
    return std::nullopt;
}

// An update that could not be applied; the agent stays as it was, or as the
// roll-back left it.
UpdateResult ApplyFailed(const AutoUpdate& u, const platform::ReplaceOutcome& outcome) {
    if (nvxlogger::NvxLogger* log = u.logger.get()) {
        log->Errorf("Applying update failed, continue without updating");
        if (outcome.rollbackError) {
            log->Errorf("Rolling back failed, the file may be corrupt now: %v",
                        outcome.rollbackError);
        }
    }
    return UpdateResult{UpdateOutcome::ReplaceFailed};
}

// Stages the image beside the executable and has it show that it runs here
// and is another version. The image is applied only once it has shown that:
// one that the loader refuses (a missing library, another architecture)
// would otherwise replace the working agent.
Ended StageAndProve(const AutoUpdate& u, const std::string& body) {
    nvxlogger::NvxLogger* log = u.logger.get();
    if (u.exePath.empty()) {
        return ApplyFailed(u, {result::Error("the executable's path is not known"), {}});
    }
    result::Result<std::string> staged = u.stage(u.exePath, body);
    if (!staged.ok()) {
        if (log) log->Errorf("Staging the update failed: %v", staged.error());
        return ApplyFailed(u, {staged.error(), {}});
    }
    result::Result<platform::ProgramRun> run = u.probe(staged.value(), u.probeLimit);
    result::Error proof = run.ok() ? CheckVersionRun(run.value()) : run.error();
    if (proof) {
        if (log) log->Errorf("The updated agent does not run, keeping this one: %v", proof);
        u.drop(u.exePath);
        return ApplyFailed(u, {proof, {}});
    }
    // A server that offers this very version again would have every start
    // replace the agent with itself and restart, and never discover.
    const std::string proved = VersionLine(run.value());
    if (proved == u.version) {
        if (log) {
            log->Warningf(
                "The update offered is version %s, the version of this agent: not applied", proved);
        }
        u.drop(u.exePath);
        return UpdateResult{UpdateOutcome::SameVersion};
    }
    return std::nullopt;
}

// Puts the staged image in the executable's place and starts it with the
// same arguments; an image that cannot start is rolled back.
UpdateResult SwapAndRestart(const AutoUpdate& u) {
    nvxlogger::NvxLogger* log = u.logger.get();
    platform::ReplaceOutcome outcome = u.swap(u.exePath);
    if (outcome.error) {
        if (log) log->Errorf("Replacing the executable failed: %v", outcome.error);
        return ApplyFailed(u, outcome);
    }

    if (log) log->Infof("Starting child process with new update");
    std::this_thread::sleep_for(u.restartDelay);
    if (auto err = u.restart(u.exePath)) {
        if (log) log->Errorf("Starting the updated agent failed: %+v", err);
        // The new image cannot start: the kept copy goes back into place so
        // that the next start runs the agent that works.
        if (auto back = u.restore(u.exePath)) {
            if (log) log->Errorf("Rolling back failed, the file may be corrupt now: %v", back);
        } else if (log) {
            log->Infof("Rolled back to the previous agent: %s", u.exePath);
        }
        return UpdateResult{UpdateOutcome::RestartFailed};
    }
    if (log) log->Infof("Child process started with new update");
    return UpdateResult{UpdateOutcome::Applied};
}

}  // namespace

UpdateResult AutoUpdate::CheckForUpdate(const EnvelopeFunc& encrypt,
                                        const platform::crypto::RsaPublicKey* key) {
    platform::HttpResponse answer;
    if (Ended end = AskServer(*this, encrypt, answer)) return *end;
    if (Ended end = VerifyImage(*this, answer, key)) return *end;
    if (logger) logger->Infof("Update available, applying...");
    if (Ended end = StageAndProve(*this, answer.body)) return *end;
    return SwapAndRestart(*this);
}

}  // namespace quillet::remote_tools
