#include "pkg/nvx-shared/nvxlogger/secret_texts.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "pkg/nvx-shared/nvxlogger/secret_marker.h"
#include "pkg/nvx-shared/nvxlogger/secret_search.h"

namespace quillet::nvxlogger {
namespace {

// The texts in force (with their Base64 forms) as one search. Writers of
// lines take a reference to the search under the shared lock and mask
// without it; a new list replaces the old one whole.
struct Registry {
    std::atomic<bool> any{false};
    std::shared_mutex mu;
    std::shared_ptr<const SecretSearch> texts;
};

Registry& TheRegistry() {
    static Registry r;
    return r;
}

// Whether [at, at + size) lies inside a marker that the text already holds.
bool InsideMarker(std::string_view text, size_t at, size_t size) {
    if (size > kSecretMarker.size()) return false;
    const size_t first = at + size > kSecretMarker.size() ? at + size - kSecretMarker.size() : 0;
    for (size_t m = first; m <= at; ++m) {
        if (text.compare(m, kSecretMarker.size(), kSecretMarker) == 0) return true;
    }
    return false;
}

}  // namespace

void SetSecretTexts(std::vector<std::string> texts) {
    auto list = std::make_shared<const SecretSearch>(texts);
    Registry& r = TheRegistry();
    std::unique_lock<std::shared_mutex> lock(r.mu);
    r.any.store(!list->empty(), std::memory_order_release);
    r.texts = std::move(list);
}

bool MaskSecretTexts(std::string_view text, std::string& out) {
    Registry& r = TheRegistry();
    if (!r.any.load(std::memory_order_acquire)) return false;
    std::shared_ptr<const SecretSearch> texts;
    {
        std::shared_lock<std::shared_mutex> lock(r.mu);
        texts = r.texts;
    }
    if (!texts) return false;
    // An occurrence inside a marker is asked of the longest text ending at a
    // place: the shorter ones ending there lie inside it, so inside the same
    // marker. The readings of the line's escapes find the texts however the
    // line escapes them; a run never splits a character or an escape. A
    // Base64 form takes the characters that carry the secret's bits beside it.
    const std::vector<TextSearch::Run> runs = texts->Runs(
        text, nullptr, [text](size_t at, size_t size) { return !InsideMarker(text, at, size); });
    if (runs.empty()) return false;
    std::string masked;
    masked.reserve(text.size());
    size_t i = 0;
    for (const TextSearch::Run& run : runs) {
        masked.append(text.substr(i, run.begin - i));
        masked += kSecretMarker;
        i = run.end;
    }
    masked.append(text.substr(i));
    out = std::move(masked);
    return true;
}

std::string MaskedSecretTexts(std::string_view text) {
    std::string out;
    if (MaskSecretTexts(text, out)) return out;
    return std::string(text);
}

}  // namespace quillet::nvxlogger
