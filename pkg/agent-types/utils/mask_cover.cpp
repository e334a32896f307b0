/*
 * Builds masked copies of text. CoverRange raises per-byte marks in a MaskCover, ReadJson supplies
 * the decoded text, and AppendMaskedCopy writes the text with each marked run replaced by one
 * marker. It then strips "Password:" from the part it appended.
 */
#include "pkg/agent-types/utils/mask_cover.h"

#include <algorithm>

#include "pkg/nvx-shared/nvxlogger/secret_marker.h"

namespace quillet::utils {

void CoverRange(MaskCover& cover, size_t begin, size_t end, Mark mark) {
    end = std::min(end, cover.size());
    // Taking the max keeps a quoted marker (2) where a plain one (1) is laid over it. An empty or
    // inverted range changes nothing.
    for (size_t i = begin; i < end; ++i) cover[i] = std::max<uint8_t>(cover[i], mark);
}

namespace {

// The text without any of its occurrences of what from `from` on, removed
// in place: the masked copy of a document is megabytes long.
void EraseAll(std::string& text, std::string_view what, size_t from) {
    size_t at = text.find(what, from);
    if (at == std::string::npos) return;
    // Bytes between matches slide down over the removed ones in one pass, and the string is cut
    // once at the end instead of erasing each match.
    size_t to = at;
    while (at != std::string::npos) {
        const size_t next = at + what.size();
        at = text.find(what, next);
        const size_t end = at == std::string::npos ? text.size() : at;
        std::copy(text.begin() + next, text.begin() + end, text.begin() + to);
        to += end - next;
    }
    text.resize(to);
}

}  // namespace

JsonRead ReadJson(std::string_view in) {
    std::optional<JsonRead> read = nvxlogger::ReadEscapes(in, nvxlogger::Escapes::Json);
    // Text that the escape reader refuses is kept exactly as given.
    if (read) return std::move(*read);
    JsonRead r;
    r.text = std::string(in);
    r.at.Note(0, 0, 1);
    return r;
}

void AppendMaskedCopy(std::string& out, std::string_view text, const MaskCover& cover) {
    static const std::string quoted = "\"" + std::string(nvxlogger::kSecretMarker) + "\"";
    const size_t start = out.size();
    out.reserve(out.size() + text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto marked = std::find_if(cover.begin() + static_cast<std::ptrdiff_t>(i),
                                         cover.end(), [](uint8_t m) { return m != kShown; });
        const size_t m = std::min(text.size(), static_cast<size_t>(marked - cover.begin()));
        out.append(text.substr(i, m - i));
        if (m >= text.size()) break;
        // A run ends where the mark changes, so adjacent runs with different marks give two
        // markers.
        const uint8_t mark = cover[m];
        out += mark == kQuotedMarker ? std::string_view(quoted) : nvxlogger::kSecretMarker;
        i = m;
        while (i < text.size() && cover[i] == mark) ++i;
    }
    // Erasing from start leaves untouched whatever out held before this call.
    EraseAll(out, "Password:", start);
}

}  // namespace quillet::utils
