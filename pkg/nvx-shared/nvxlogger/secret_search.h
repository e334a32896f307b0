// The search of the configured secrets that both masks of them run (the log's
// list, secret_texts.*, and the masked copies of utils/secrets.*): the
// secrets' texts and their Base64 forms in one automaton, built once.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/nvx-shared/nvxlogger/base64_forms.h"
#include "pkg/nvx-shared/nvxlogger/escape_reading.h"
#include "pkg/nvx-shared/nvxlogger/text_search.h"

namespace quillet::nvxlogger {

class SecretSearch {
  public:
    SecretSearch() = default;
    explicit SecretSearch(const std::vector<std::string>& texts);

    // Whether there is no text to find.
    bool empty() const { return search_.empty(); }

    // SpelledRuns (spelled_runs.h) of the texts and their Base64 forms, each
    // run that begins or ends with a Base64 form widened by the characters
    // beside it that carry the secret's bits (Base64Forms::Widen).
    std::vector<TextSearch::Run> Runs(std::string_view text, const ReadText* json = nullptr,
                                      const std::function<bool(size_t, size_t)>& keep = {}) const;

  private:
    Base64Forms base64_;
    TextSearch search_;
};

}  // namespace quillet::nvxlogger
