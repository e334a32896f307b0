#include "pkg/nvx-shared/nvxlogger/text_search.h"

namespace quillet::nvxlogger {

TextSearch::TextSearch(const std::vector<std::string>& texts) {
    std::vector<std::string_view> sorted;
    for (const std::string& t : texts) {
        if (!t.empty()) sorted.push_back(t);
    }
    if (sorted.empty()) return;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (std::string_view t : sorted) longestText_ = std::max(longestText_, t.size());

    // The trie, state by state in the order they are made: each text adds
    // the states past its common prefix with the text before it, so in
    // sorted order the children of a state are made in increasing order of
    // their byte, and a text's last state is the one made last.
    std::vector<uint32_t> parent{0};
    std::vector<unsigned char> label{0};
    std::vector<uint32_t> depth{0};
    std::vector<bool> whole{false};
    std::vector<uint32_t> path{0};  // the states of the text before
    std::string_view before;
    for (std::string_view t : sorted) {
        size_t common = 0;
        while (common < before.size() && common < t.size() && before[common] == t[common]) ++common;
        path.resize(common + 1);
        for (size_t d = common; d < t.size(); ++d) {
            path.push_back(static_cast<uint32_t>(parent.size()));
            parent.push_back(path[d]);
            label.push_back(static_cast<unsigned char>(t[d]));
            depth.push_back(static_cast<uint32_t>(d + 1));
            whole.push_back(false);
        }
        whole.back() = true;
        before = t;
    }

    const size_t states = parent.size();
    first_.assign(states + 1, 0);
    for (size_t s = 1; s < states; ++s) ++first_[parent[s] + 1];
    for (size_t s = 0; s < states; ++s) first_[s + 1] += first_[s];
    labels_.resize(states - 1);
    targets_.resize(states - 1);
    std::vector<uint32_t> next(first_.begin(), first_.end() - 1);
    for (size_t s = 1; s < states; ++s) {
        const uint32_t e = next[parent[s]]++;
        labels_[e] = label[s];
        targets_[e] = static_cast<uint32_t>(s);
    }
    for (uint32_t e = first_[0]; e < first_[1]; ++e) root_[labels_[e]] = targets_[e];

    // Suffix links breadth first: a state's link is found from the links of
    // states nearer the root.
    fail_.assign(states, 0);
    longest_.assign(states, 0);
    std::vector<uint32_t> queue{0};
    queue.reserve(states);
    for (size_t q = 0; q < queue.size(); ++q) {
        const uint32_t u = queue[q];
        for (uint32_t e = first_[u]; e < first_[u + 1]; ++e) {
            const uint32_t v = targets_[e];
            fail_[v] = u == 0 ? 0 : Step(fail_[u], labels_[e]);
            longest_[v] = whole[v] ? depth[v] : longest_[fail_[v]];
            queue.push_back(v);
        }
    }
}

}  // namespace quillet::nvxlogger
