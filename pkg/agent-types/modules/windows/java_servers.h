// What the Java application-server discoverers (Tomcat, ColdFusion, JBoss)
// read from program outputs and command lines.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pkg/agent-types/types/apps.h"
#include "pkg/agent-types/types/process.h"

namespace quillet::windows {

// For each line that holds a colon, sets the property named by the text
// before the first colon to the rest (both trimmed); a line with either part
// empty sets nothing. The count of properties set.
int SetColonProperties(types::GenericApplicationData& record,
                       const std::vector<std::string>& lines);

// The install folder of the first service whose path has a folder named bin
// in it (a "\bin" that is a whole path element, so not "\binaries"): the
// path before that "\bin", without the blanks and double quotes around it.
// Empty when no service has one.
std::string HomeBeforeBin(const std::vector<std::shared_ptr<types::ServiceData>>& services);

// Reads the output of JBoss's `standalone.bat -V`: the lines between the
// first two separator lines (ten "=" in a row) as colon properties, and after
// the second a line naming "JBoss EAP" as "VERSION", its terminal colour codes
// removed and nothing else (a carriage return stays). True when it set a
// property.
bool ParseJbossVersion(const std::string& output, types::GenericApplicationData& record);

// The blank-separated words of a command line; double quotes group blanks
// into a word and are removed.
std::vector<std::string> CommandWords(const std::string& cmd);

// The value of the first word that begins with option ("--server-config=",
// "-Dname="), trimmed; none when no word does.
std::optional<std::string> OptionValue(const std::vector<std::string>& words,
                                       const std::string& option);

// The configuration named by JBoss's -c option: the word after a "-c" word,
// or the rest of a "-c=" word. Empty without one.
std::string JbossConfigOption(const std::vector<std::string>& words);

// Where to search a JBoss process's configuration files: the base folder's
// "configuration" folder (from -Djboss.server.base.dir=, else home's
// "standalone\configuration") joined to the file named by --server-config=
// or -c. Empty when there is no folder to search: an empty base folder, or no
// base option and no home.
std::string JbossConfigSearch(const std::string& cmd, const std::string& home);

// The first of "JBOSS_CONFIG_DIR", "JBOSS_CONFIG_DIR_1", "JBOSS_CONFIG_DIR_2"
// ... that the record does not hold.
std::string NextJbossConfigKey(const types::GenericApplicationData& record);

}  // namespace quillet::windows
