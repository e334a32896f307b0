#include "cmd/quillet/agent_steps.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cmd/quillet/config_block.h"
#include "cmd/quillet/envelope.h"
#include "cmd/quillet/identity.h"
#include "cmd/quillet/server_link.h"
#include "pkg/platform/crypto.h"

namespace quillet::cmd {

namespace {

result::Result<std::string> SecureRandom(size_t n) {
    return platform::crypto::RandomBytes(n);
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
    return GetenvUtf8(name);
}

bool AgentSteps::ReadFile(const std::string& path, std::string& content) {
    if (path.empty()) return false;
    std::filesystem::path p(std::u8string(path.begin(), path.end()));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) return false;
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return false;
    content = ss.str();
    return true;
}

bool AgentSteps::FetchServerLists(RunContext& ctx) {
    return cmd::FetchServerLists(ctx);
}

void AgentSteps::ParsePublicKey(RunContext&) {}

UpdateResult AgentSteps::CheckForUpdate(RunContext&) {
    return UpdateResult{};
}

result::Result<std::string> AgentSteps::AgentIdentity(RunContext& ctx) {
    return GetUuid(kIdentityFile, ctx.logger(), SecureRandom);
}

result::Result<std::string> AgentSteps::NewJobId() {
    return NewUuid(SecureRandom);
}

void AgentSteps::BuildDiscovery(RunContext&) {}

std::string AgentSteps::CurrentUserName() {
    return CurrentAccountName();
}

std::chrono::system_clock::time_point AgentSteps::Now() {
    return std::chrono::system_clock::now();
}

std::shared_ptr<types::Payload> AgentSteps::GetPayload(RunContext& ctx) {
    ctx.logger()->Error("discovery is not available in this build");
    return nullptr;
}

void AgentSteps::PreparePayload(RunContext&, types::Payload&, const TargetFields&) {}

std::shared_ptr<types::Payload> AgentSteps::ClusterPayload(types::Payload&) {
    return nullptr;
}

void AgentSteps::PropagateTargetData(types::Payload&, types::Payload&) {}

bool AgentSteps::PostPayload(RunContext& ctx, types::Payload&) {
    ctx.logger()->Error("delivery is not available in this build");
    return false;
}

}  // namespace quillet::cmd
