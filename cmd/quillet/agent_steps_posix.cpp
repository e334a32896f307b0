/*
 * Gives the POSIX forms of the agent's system calls: the account name for the real user id from
 * the password database, the host name from the platform's computer name, and no discovery module.
 */
#include <pwd.h>
#include <unistd.h>

#include "cmd/quillet/agent_steps.h"
#include "pkg/platform/machine_id.h"

namespace quillet::cmd {

std::string CurrentAccountName() {
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buf[4096];
    // Any lookup failure, a buffer too small for the entry included, or a missing entry gives an
    // empty name.
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) != 0 || !found) return std::string();
    return found->pw_name ? std::string(found->pw_name) : std::string();
}

std::string HostName() {
    auto name = platform::ComputerName();
    return name.ok() ? name.value() : std::string();
}

std::shared_ptr<types::Module> NewDiscoveryModule(settings::Settings&,
                                                  const std::optional<settings::LevelData>&) {
    return nullptr;
}

}  // namespace quillet::cmd
