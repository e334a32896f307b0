/*
 * Builds one search over the given secrets and their Base64 forms, then finds spelled runs and
 * widens those touching a Base64 form.
 */
#include "pkg/nvx-shared/nvxlogger/secret_search.h"

#include "pkg/nvx-shared/nvxlogger/spelled_runs.h"

namespace quillet::nvxlogger {

SecretSearch::SecretSearch(const std::vector<std::string>& texts) : base64_(texts) {
    std::vector<std::string> all = texts;
    // Reads base64_, which is built first because it is declared before search_.
    all.insert(all.end(), base64_.Texts().begin(), base64_.Texts().end());
    search_ = TextSearch(all);
}

std::vector<TextSearch::Run> SecretSearch::Runs(
    std::string_view text, const ReadText* json,
    const std::function<bool(size_t, size_t)>& keep) const {
    // No texts means no runs, with no scan.
    if (search_.empty()) return {};
    return base64_.Widen(text, SpelledRuns(text, search_, json, keep));
}

}  // namespace quillet::nvxlogger
