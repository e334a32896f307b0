// Apache compile settings ("httpd -V" lines) and the configuration files
// they point at.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace quillet::utils {

// Reads one line of "httpd -V": -D HTTPD_ROOT="..." sets root,
// -D SERVER_CONFIG_FILE="..." sets confFile; other lines change nothing.
void ParseApache(std::string_view line, std::string& root, std::string& confFile);

// The candidate paths of the main configuration file: the file itself when
// it is absolute, the root joined with it, and with includeInstallFolder the
// install folder joined with it. Without a root the install folder followed
// by the name is the root; without a file "<name>.conf" is the file.
std::set<std::string> ApacheDiscoveryConfFiles(std::string_view name, std::string_view serverRoot,
                                               std::string_view confFile,
                                               std::string_view installFolder,
                                               bool includeInstallFolder,
                                               std::string_view separator);

}  // namespace quillet::utils
