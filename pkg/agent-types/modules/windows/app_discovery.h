// What every application discoverer of the Windows module does the same way:
// its one score key, commands and file reads through the connector, the
// product programs it may run, and the captured configuration files.
#pragma once

#include <string>
#include <vector>

#include "pkg/agent-types/connectors/connector.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/types/base_data.h"
#include "pkg/platform/cmd_line.h"

namespace quillet::windows {

class AppDiscovery {
  public:
    AppDiscovery(windowsModule& module, types::DiscoveryQualityField key)
        : m(module), key_(std::move(key)) {}

    windowsModule& m;
    const types::DiscoveryQualityField& Key() const { return key_; }

    // Merges a status into the discoverer's score ("nop" records nothing).
    // Once a program was refused by the access check, or a file or folder was
    // not read for its name, an "ok" is merged as "partial": what the
    // discoverer learned later does not hide what it was not allowed to run
    // or could not read.
    void Score(const types::DiscoveryScoreStatus& status);

    // Runs a command of cmd (NonSystem unless told otherwise) and scores its
    // status. A machine value that cmd could misread is refused before it
    // runs: logged, "failed".
    types::DiscoveryScoreStatus Exec(const std::string& command, std::vector<platform::CmdArg> args,
                                     const connectors::TextCallback& callback,
                                     bool nonSystem = true);
    // `type` of one file (the path as a machine value), read as the file's
    // bytes. A path that holds a percent sign, which cmd would expand even
    // inside quotes, is not read: logged as a warning, "partial" (and later
    // "ok"s with it). The same holds for the folders of the two listings.
    types::DiscoveryScoreStatus TypeFile(const std::string& path,
                                         const connectors::TextCallback& callback);
    // `dir "<pattern>" /s/b`: full paths of the files found, one a line.
    types::DiscoveryScoreStatus SearchFiles(const std::string& pattern,
                                            const connectors::TextCallback& callback);
    // `dir /b /a-d "<directory>"`: the bare file names of a directory.
    types::DiscoveryScoreStatus ListFiles(const std::string& directory,
                                          const connectors::TextCallback& callback);
    // Runs a program of another product, found by its bare name on the PATH
    // or given by its full path - only when ProgramToRun allows it.
    types::DiscoveryScoreStatus RunProgram(const std::string& name,
                                           std::vector<platform::CmdArg> args,
                                           const connectors::TextCallback& callback,
                                           bool nonSystem = true);
    // RunProgram that merges nothing: the status (a refused program or
    // command line is "failed") is the caller's to merge or to drop. A program
    // refused by the access check still caps every later "ok".
    types::DiscoveryScoreStatus RunProgramUnscored(const std::string& name,
                                                   std::vector<platform::CmdArg> args,
                                                   const connectors::TextCallback& callback,
                                                   bool nonSystem = true);
    // The full path of a program that may run. Otherwise logs why, scores
    // "failed" and returns the reason; a program that was found but may be
    // changed by others also caps every later "ok" (Score).
    result::Result<std::string> ProgramToRun(const std::string& name);

    // Runs a prepared command and scores its status; a command line that the
    // builder refuses is logged with refusal and scored "failed".
    types::DiscoveryScoreStatus RunExec(const windata::WinExec& exec,
                                        const connectors::TextCallback& callback,
                                        const char* refusal);

    // True when a file command's output says nothing was found: empty, "File
    // not found" (any case), "The system cannot find the path specified".
    static bool Rejected(const std::string& output);

    // Whether configuration texts are captured at all.
    bool StoringConfigs() const;
    // Captures a configuration text under name (TextConfigFiles, or
    // XMLConfigFiles when xml) when capture is on; "ok" when it is off. The
    // text itself is never logged, only its size.
    types::DiscoveryScoreStatus StoreConfig(types::BaseData& record, const std::string& name,
                                            const std::string& content, bool xml = false);

  private:
    // True when name holds a percent sign: logs that the file or folder
    // (noun) is not read and why, scores "partial" and caps later "ok"s.
    bool UnsafeName(const std::string& name, const char* noun);
    // `dir` with the given arguments, its names read in Unicode.
    types::DiscoveryScoreStatus ListNames(std::vector<platform::CmdArg> args,
                                          const connectors::TextCallback& callback);
    // Runs a prepared command and returns its status without merging it; a
    // refused command line is logged with refusal and is "failed".
    types::DiscoveryScoreStatus Launch(const windata::WinExec& exec,
                                       const connectors::TextCallback& callback,
                                       const char* refusal);
    // The full path of a program that may run, or the reason it may not,
    // logged; a refusal by the access check caps later "ok"s.
    result::Result<std::string> Allowed(const std::string& name);
    // The full path of a program that may run, or the reason it may not;
    // refused tells that it was found and failed the access check.
    result::Result<std::string> Vet(const std::string& name, bool& refused);

    types::DiscoveryQualityField key_;
    bool refused_ = false;
};

}  // namespace quillet::windows
