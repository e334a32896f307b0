/*
 * Implements each step of a run for the agent, mostly by forwarding to a cmd or platform helper
 * with the run context's settings, logger and console. The discovery module is the one piece of
 * state kept between steps. BuildDiscovery sets module_, and GetPayload and PreparePayload read
 * it, so BuildDiscovery must run first for the payload to come from the module. Without a module,
 * GetPayload makes a payload that holds only the device name. PostPayload encodes the whole
 * payload into the request document first, then strips the payload down to its target and cluster
 * node before posting.
 */
#include "cmd/quillet/agent_steps.h"

#include "cmd/quillet/config_block.h"
#include "cmd/quillet/envelope.h"
#include "cmd/quillet/identity.h"
#include "cmd/quillet/server_link.h"
#include "pkg/agent-types/types/module.h"
#include "pkg/agent-types/types/payload.h"
#include "pkg/agent-types/types/time.h"
#include "pkg/nvx-shared/json/writer.h"
#include "pkg/platform/crypto.h"
#include "pkg/platform/env_text.h"
#include "pkg/platform/file_info.h"
#include "pkg/platform/machine_id.h"
#include "pkg/remote_tools/auto_update.h"

namespace quillet::cmd {

namespace {

// Adapter that hands the platform's random source to GetUuid and NewUuid as their byte generator
// of n bytes.
result::Result<std::string> SecureRandom(size_t n) {
    return platform::crypto::RandomBytes(n);
}

// Once a payload is written into its delivery record, the run reads only its
// target and its cluster node (the cluster node's payload takes the host's
// target): its records are freed before the report's other forms are made.
void KeepTargetOnly(types::Payload& payload) {
    // Building a fresh record and assigning it back resets every other field to its default, which
    // releases the payload's lists (software, services, device) while the two kept fields survive.
    types::Payload kept;
    kept.Target = std::move(payload.Target);
    kept.ClusterNode = std::move(payload.ClusterNode);
    payload = std::move(kept);
}

}  // namespace

nvxlogger::Logger AgentSteps::NewLogger(const nvxlogger::Options& options) {
    return nvxlogger::NvxLogger::NewLogger(".", "quillet", options);
}

nvxlogger::Logger AgentSteps::NewNoLogger() {
    return nvxlogger::NvxLogger::NewNoLogger();
}

bool AgentSteps::ParseURLKey(RunContext& ctx) {
    return cmd::ParseURLKey(ModulePath(), ctx.options().configFile, ctx.settings, ctx.platformTag);
}

std::optional<std::string> AgentSteps::Getenv(const std::string& name) {
    return platform::EnvironmentVariable(name);
}

result::Result<std::string> AgentSteps::ReadKeyFile(const std::string& path) {
    // An empty path, and any path that is not a regular file (missing or a directory), fails with
    // an empty error text. Only a regular file reaches the bounded read, whose size error names
    // the public key file.
    if (path.empty()) return result::Error("");
    if (platform::KindOf(path) != platform::FileKind::Regular) return result::Error("");
    return ReadFileAtMost(path, kMaxKeyFile, "the public key file");
}

bool AgentSteps::FetchServerLists(RunContext& ctx) {
    return cmd::FetchServerLists(ctx);
}

// Nothing to do here: the key is parsed where it is used, in CheckForUpdate, through
// GetRSAPublicKey.
void AgentSteps::ParsePublicKey(RunContext&) {}

remote_tools::UpdateResult AgentSteps::CheckForUpdate(RunContext& ctx) {
    remote_tools::AutoUpdate update;
    update.baseURL = ctx.settings.Norvane.BaseURL;
    update.platform = ctx.platformTag;
    update.version = ctx.version;
    update.logger = ctx.logger();
    update.exePath = ModulePath();
    const std::string& pem = ctx.settings.Norvane.PublicKey;
    // The parsed key stays owned by this local and only its raw pointer is passed on, so it lives
    // exactly as long as the CheckForUpdate call. The Encrypt lambda captures pem and ctx by
    // reference, which is valid only during that call too.
    auto key = GetRSAPublicKey(pem, ctx.logger());
    return update.CheckForUpdate(
        [&](const std::string& doc) { return Encrypt(doc, pem, ctx.logger(), ctx.console); },
        key.get());
}

result::Result<std::string> AgentSteps::ReadBoundedFile(const std::string& path, size_t limit) {
    return ReadFileAtMost(path, limit, "the file");
}

result::Result<std::string> AgentSteps::AgentIdentity(RunContext& ctx) {
    // The identity is kept in kIdentityFile. GetUuid is given the secure generator and a stable
    // text built from four machine sources.
    return GetUuid(kIdentityFile, ctx.logger(), SecureRandom,
                   StableMachineText({platform::MachineIdentifier, platform::SystemUuid,
                                      platform::ComputerName, platform::SystemVolumeSerial}));
}

result::Result<std::string> AgentSteps::NewJobId() {
    return NewUuid(SecureRandom);
}

void AgentSteps::BuildDiscovery(RunContext& ctx) {
    module_ = NewDiscoveryModule(ctx.settings, ctx.levelData);
}

std::string AgentSteps::CurrentUserName() {
    return CurrentAccountName();
}

std::chrono::system_clock::time_point AgentSteps::Now() {
    return std::chrono::system_clock::now();
}

std::shared_ptr<types::Payload> AgentSteps::GetPayload(RunContext& ctx) {
    // With a discovery module the payload is entirely the module's.
    if (module_) return module_->GetPayload();
    // Until the Windows module is built: a payload with the device name alone.
    auto payload = std::make_shared<types::Payload>();
    payload->Device.Name = HostName();
    // Callers must handle the null returned for a nameless device; the error is logged here.
    if (payload->Device.Name.empty()) {
        ctx.logger()->Error("the device has no name");
        return nullptr;
    }
    return payload;
}

void AgentSteps::PreparePayload(RunContext& ctx, types::Payload& payload,
                                const TargetFields& fields) {
    using namespace std::chrono;
    // The time since the epoch is split into whole seconds and the nanosecond remainder. For
    // example, 1700000000.25 s gives sec 1700000000 and nsec 250000000; the offset used is the
    // current local one.
    const nanoseconds since = fields.startTime.time_since_epoch();
    const int64_t sec = duration_cast<seconds>(since).count();
    const int64_t nsec = (since - seconds(sec)).count();
    const types::Time start = types::Time::FromUnix(sec, nsec, types::Time::Now().Offset());
    // Prepare runs first, so the assignments below override whatever it set. The test shows TaskID
    // 9 becoming 0 and TaskType "x" becoming empty.
    payload.Prepare(ctx.settings, module_.get(), start);

    payload.Type = "agent";
    payload.ToolVersion = ctx.version;
    types::DiscoveryTarget& t = payload.Target;
    t.TaskID = 0;
    t.TaskType.clear();
    t.JobID = fields.jobId;
    t.Level = ctx.settings.VServerTask.Level;
    t.Tool = "agent";
    t.Type = "windows";
    t.Server = "localhost";
    t.Username = fields.userName;
    t.FilterServices = fields.filterServices;
    t.FilterSoftware = fields.filterSoftware;
}

std::shared_ptr<types::Payload> AgentSteps::ClusterPayload(types::Payload& host) {
    // Null when the host has no cluster node.
    return host.ClusterNode;
}

void AgentSteps::PropagateTargetData(types::Payload& host, types::Payload& cluster) {
    host.PropageteTargetData(&cluster.Target, &host.Target);
}

bool AgentSteps::PostPayload(RunContext& ctx, types::Payload& payload) {
    // The document must be encoded before KeepTargetOnly runs, or the post would carry an emptied
    // payload. It is then moved into the post, so it is not copied again.
    std::string document =
        RequestDocument(ctx, [&](json::Writer& w) { json::WriteValue(w, payload); });
    KeepTargetOnly(payload);
    return PostRequestDocument(ctx, std::move(document));
}

}  // namespace quillet::cmd
