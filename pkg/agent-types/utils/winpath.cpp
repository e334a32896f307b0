/*
 * Cleans Windows paths lexically, treating only "\" as a separator; WinDir cuts a path after its
 * last "\" and cleans that head with WinClean.
 */
#include "pkg/agent-types/utils/winpath.h"

#include <vector>

namespace quillet::utils {

std::string WinClean(std::string_view path) {
    // Only a leading "\" roots the path; a drive prefix such as "C:" is an ordinary element.
    const bool rooted = !path.empty() && path[0] == '\\';
    std::vector<std::string_view> elems;
    size_t i = 0;
    // "<=" lets the text after the last "\" be read; a trailing "\" yields one last empty element,
    // which is skipped.
    while (i <= path.size()) {
        size_t e = path.find('\\', i);
        if (e == std::string_view::npos) e = path.size();
        std::string_view el = path.substr(i, e - i);
        i = e + 1;
        if (el.empty() || el == ".") continue;
        if (el == "..") {
            // A ".." that cannot cancel an element is kept in a relative path, so "..\a\..\.."
            // gives "..\..", and dropped under the root.
            if (!elems.empty() && elems.back() != "..") {
                elems.pop_back();
            } else if (!rooted) {
                elems.push_back(el);
            }
            continue;
        }
        elems.push_back(el);
    }
    std::string out = rooted ? "\\" : "";
    for (size_t k = 0; k < elems.size(); ++k) {
        if (k) out += '\\';
        out.append(elems[k]);
    }
    // An empty path, or one whose elements all cancel, gives ".".
    return out.empty() ? "." : out;
}

std::string WinDir(std::string_view path) {
    size_t last = path.rfind('\\');
    if (last == std::string_view::npos) return ".";
    // Keeping the last "\" makes "\x" give the root "\" rather than "."; "a\b\c.txt" gives "a\b".
    return WinClean(path.substr(0, last + 1));
}

}  // namespace quillet::utils
