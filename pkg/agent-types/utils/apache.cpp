/*
 * Reads the root and configuration-file settings out of httpd -V lines and turns them into a
 * sorted, duplicate-free set of candidate configuration paths.
 */
#include "pkg/agent-types/utils/apache.h"

#include "pkg/agent-types/utils/strings.h"

namespace quillet::utils {

void ParseApache(std::string_view line, std::string& root, std::string& confFile) {
    // Blanks, tabs, equals signs and both quotes all split, so the setting name stands as a piece
    // of its own and is matched exactly against the two names below.
    auto pieces = SplitAndTrim(line, " \t='\"");
    if (pieces.size() < 3 || pieces[0] != "-D") return;
    std::string* into = pieces[1] == "HTTPD_ROOT"           ? &root
                        : pieces[1] == "SERVER_CONFIG_FILE" ? &confFile
                                                            : nullptr;
    if (!into) return;
    // A quoted value is taken whole: "C:/Program Files/Apache24" keeps its
    // blank.
    size_t eq = line.find('=');
    if (eq != std::string_view::npos) {
        std::string_view rest = TrimSpaceView(line.substr(eq + 1));
        if (!rest.empty() && (rest[0] == '"' || rest[0] == '\'')) {
            size_t close = rest.find(rest[0], 1);
            // close > 1 requires something between the quotes; empty quotes or a missing closing
            // quote fall back to the third split piece.
            if (close != std::string_view::npos && close > 1) {
                *into = TrimSpace(rest.substr(1, close - 1));
                return;
            }
        }
    }
    *into = pieces[2];
}

std::set<std::string> ApacheDiscoveryConfFiles(std::string_view name, std::string_view serverRoot,
                                               std::string_view confFile,
                                               std::string_view installFolder,
                                               bool includeInstallFolder,
                                               std::string_view separator) {
    std::string root;
    if (serverRoot.empty()) {
        root = std::string(installFolder) + std::string(name);
    } else {
        // Trailing slashes of either kind are cut so the join below adds exactly one separator.
        root = std::string(unicode::TrimRightChars(TrimSpaceView(serverRoot), "/\\"));
    }
    std::string file = TrimSpace(confFile);
    if (file.empty()) file = std::string(name) + ".conf";
    std::set<std::string> out;
    // An absolute file is a candidate by itself and is still joined to the root; the set drops a
    // repeat when two entries give the same text.
    if (file[0] == '/' || file[0] == '\\') out.insert(file);
    out.insert(root + std::string(separator) + file);
    if (includeInstallFolder)
        out.insert(std::string(installFolder) + std::string(separator) + file);
    return out;
}

}  // namespace quillet::utils
