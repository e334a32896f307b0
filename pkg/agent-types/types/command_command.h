// The runner of discovery-service commands, with optional recording of every
// raw answer in a file of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pkg/nvx-shared/nvxlogger/nvxlogger.h"
#include "pkg/nvx-shared/result/result.h"
#include "pkg/zwp/wire.h"

namespace quillet::settings {
struct Settings;
}

namespace quillet::types {

struct Credentials;

// The argument of ProcessCommands::UseCredential; nothing implements it here.
class ConnectorInterface {
  public:
    virtual ~ConnectorInterface() = default;
    virtual result::Error UseCredential(Credentials& credentials, bool flag) = 0;
};

// The answer of a run: results, whether the service called the failure
// fatal, and the error.
struct ZWPRun {
    zwp::NetRunResults results;
    bool fatal = false;
    result::Error err;
};

// What one run of commands needs besides the commands.
struct ZWPTarget {
    bool first = false;  // the first call of a target (shorter legacy time-out)
    std::string zwpId;
    std::string address;
    std::string username;
    std::string password;
    bool useServiceAccount = false;
    bool longRun = false;
    bool useLAPS = false;
    std::string ldapServer;
};

// The runner interface a connector holds; only RunZWP has work here.
class ProcessCommands {
  public:
    virtual ~ProcessCommands() = default;
    virtual ZWPRun RunZWP(const ZWPTarget& target, const std::vector<zwp::NetCommand>& commands,
                          const nvxlogger::Logger& logger, const settings::Settings* settings) = 0;
};

struct CommandCommand : ProcessCommands {
    bool Recording = false;
    std::string RecordingPath;

    ZWPRun RunZWP(const ZWPTarget& target, const std::vector<zwp::NetCommand>& commands,
                  const nvxlogger::Logger& logger, const settings::Settings* settings) override;
};

// One raw run: the answer bytes and whether they are in the legacy form.
struct RawRun {
    bool legacy = false;
    std::string bytes;
    bool fatal = false;
    result::Error err;
};

RawRun RunCommand(const ZWPTarget& target, const std::vector<zwp::NetCommand>& commands,
                  const nvxlogger::Logger& logger, const settings::Settings* settings);
result::Result<zwp::NetRunResults> ProcessCommand(bool legacy, const std::string& bytes,
                                                  const nvxlogger::Logger& logger);

// A text of the run log line with every configured secret, the target's
// password and every password value it carries (the connection strings of
// the commands) masked; json: the text is JSON, its strings escaped.
std::string MaskRunLogText(const settings::Settings& settings, const ZWPTarget& target,
                           std::string_view text, bool json);

// The time-out of a run for the service's mode.
int RunTimeoutSeconds(bool legacy, bool first, bool longRun, size_t commandCount);

// The recording file name of a command text.
std::string makeFileName(const std::string& text);

}  // namespace quillet::types
