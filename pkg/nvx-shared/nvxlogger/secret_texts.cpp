#include "pkg/nvx-shared/nvxlogger/secret_texts.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace quillet::nvxlogger {
namespace {

constexpr std::string_view kMarker = "<secret>";

using Texts = std::vector<std::string>;

// The texts in force. Writers of lines take a reference to the list under the
// shared lock and mask without it; a new list replaces the old one whole.
struct Registry {
    std::atomic<bool> any{false};
    std::shared_mutex mu;
    std::shared_ptr<const Texts> texts;
};

Registry& TheRegistry() {
    static Registry r;
    return r;
}

// Whether [at, at + size) lies inside a marker that the text already holds.
bool InsideMarker(std::string_view text, size_t at, size_t size) {
    if (size > kMarker.size()) return false;
    const size_t first = at + size > kMarker.size() ? at + size - kMarker.size() : 0;
    for (size_t m = first; m <= at; ++m) {
        if (text.compare(m, kMarker.size(), kMarker) == 0) return true;
    }
    return false;
}

}  // namespace

void SetSecretTexts(std::vector<std::string> texts) {
    texts.erase(
        std::remove_if(texts.begin(), texts.end(), [](const std::string& t) { return t.empty(); }),
        texts.end());
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    auto list = std::make_shared<const Texts>(std::move(texts));
    Registry& r = TheRegistry();
    std::unique_lock<std::shared_mutex> lock(r.mu);
    r.any.store(!list->empty(), std::memory_order_release);
    r.texts = std::move(list);
}

bool MaskSecretTexts(std::string_view text, std::string& out) {
    Registry& r = TheRegistry();
    if (!r.any.load(std::memory_order_acquire)) return false;
    std::shared_ptr<const Texts> texts;
    {
        std::shared_lock<std::shared_mutex> lock(r.mu);
        texts = r.texts;
    }
    if (!texts) return false;
    // One flag per byte, made at the first occurrence only.
    std::vector<bool> cover;
    for (const std::string& t : *texts) {
        for (size_t i = text.find(t); i != std::string_view::npos; i = text.find(t, i + 1)) {
            if (InsideMarker(text, i, t.size())) continue;
            if (cover.empty()) cover.assign(text.size(), false);
            std::fill(cover.begin() + static_cast<std::ptrdiff_t>(i),
                      cover.begin() + static_cast<std::ptrdiff_t>(i + t.size()), true);
        }
    }
    if (cover.empty()) return false;
    std::string masked;
    masked.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t end = i;
        while (end < text.size() && !cover[end]) ++end;
        masked.append(text.substr(i, end - i));
        if (end == text.size()) break;
        masked += kMarker;
        while (end < text.size() && cover[end]) ++end;
        i = end;
    }
    out = std::move(masked);
    return true;
}

std::string MaskedSecretTexts(std::string_view text) {
    std::string out;
    if (MaskSecretTexts(text, out)) return out;
    return std::string(text);
}

}  // namespace quillet::nvxlogger
