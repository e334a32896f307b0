// The Apache configuration reader: the table of configuration files still to
// read and the one-line parser that turns directives into sites, bindings,
// applications and virtual directories. Platform-independent.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pkg/agent-types/modules/windows/apache_vars.h"
#include "pkg/agent-types/types/apps.h"

namespace quillet::windows {

// The configuration files of one server: each path once (by its cleaned,
// drive-qualified, case-folded form), in the order met, with whether it was
// read already. Every lookup is a hash lookup: an Include line costs the same
// however many files were met before it.
class ApacheConfFiles {
  public:
    // Adds a path not read yet; false when the same file is already there.
    // A path without a drive takes the drive of drive (when it has one) for
    // the comparison. When the file is there, not read yet, under a path
    // without a drive and this one names the drive, this one replaces it:
    // a path without a drive would be read on the agent's own drive.
    bool Add(const std::string& path, std::string_view drive = {});
    // The first path not read yet; empty when every path was read.
    std::string NextUnread() const;
    void MarkRead(const std::string& path);
    bool Has(const std::string& path) const;
    const std::vector<std::string>& Paths() const { return paths_; }

  private:
    std::vector<std::string> paths_;
    std::vector<bool> read_;
    std::unordered_map<std::string, size_t> byKey_;   // comparison form -> index
    std::unordered_map<std::string, size_t> byPath_;  // path as kept -> index
    size_t firstUnread_ = 0;                          // no unread path before it
    std::string drive_;                               // of the first path that has one
};

// The quotes that a path of the configuration or of a service may carry at
// both ends (trimmed with utils::TrimChars).
inline constexpr std::string_view kApacheQuotes = "'\"";
// The path with every "/" as "\".
std::string ApacheBackslashed(std::string_view path);

// The install folder of a server executable: the executable's folder
// without the "bin" folder (in any letter case) that holds it; the folder
// itself when it is not named "bin".
std::string ApacheInstallDir(std::string_view exe);

// The comparison form of a path: "/" as "\", cleaned, lower case, the drive
// (or the given drive when it has none) in front; a UNC path keeps "\\".
std::string ApachePathKey(std::string_view path, std::string_view drive);

// The path of an Include argument (quotes already trimmed): absolute when it
// begins with "/", a drive letter or "\\" (UNC, which keeps its "\\"),
// otherwise joined to base and cleaned; a directory (a trailing "/" or "\")
// gets "*" appended; doubled separators become one.
std::string ApacheIncludePath(std::string_view path, std::string_view base);

// What the parser carries from one line of a file to the next.
struct ApacheParseState {
    std::shared_ptr<types::WebSiteData> mainSite;
    std::shared_ptr<types::WebAppData> mainApp;
    std::shared_ptr<types::WebBindingData> mainBinding;
    std::shared_ptr<types::WebSiteData> vhostSite;
    std::shared_ptr<types::WebAppData> vhostApp;
    std::shared_ptr<types::WebBindingData> vhostBinding;
};

// The arguments of a line as httpd splits them: at blanks, tabs and line
// ends; an argument that begins with a double or a single quote runs to the
// next such quote (or to the end of the line) and is one argument without
// its quotes; any other argument stays as written.
std::vector<std::string> ApacheWords(std::string_view line);

// The directives of a configuration text, one a line, as httpd reads them:
// a line whose last character is a backslash goes on with the next line,
// the backslash dropped and the two joined as written (the next line's
// leading blanks kept), however many lines follow in this way. The
// backslash must end the line: one followed by a blank continues nothing.
// A comment line continues too, its next line then part of the comment. A
// doubled backslash at the end stands for one and continues nothing; a
// backslash on the last line of the text is dropped. Carriage returns are
// dropped first, so a line ending in CR LF ends where its LF does.
std::vector<std::string> ApacheConfLines(std::string_view text);

// Applies one configuration line of the file at path, its ${NAME}s expanded
// first (a line the variables refuse changes nothing). httpd reads the names
// of directives and sections in any letter case, and so does this: Define
// and UnDefine change the variables, includes grow files, the other
// directives fill record through state. A directive with nowhere to go (an
// Alias outside any site, a certificate without a binding) is passed over,
// as httpd's own directives outside the sites described are.
void ApacheDiscoveryParseLine(types::WebServerData& record, const std::string& path,
                              std::string_view line, ApacheConfFiles& files,
                              const std::string& base, ApacheParseState& state,
                              ApacheVariables& variables);

}  // namespace quillet::windows
