#include "pkg/agent-types/utils/mask_cover.h"

#include <algorithm>

#include "pkg/nvx-shared/nvxlogger/secret_marker.h"
#include "pkg/nvx-shared/unicode/number_text.h"
#include "pkg/nvx-shared/unicode/utf8.h"

namespace quillet::utils {

void CoverRange(MaskCover& cover, size_t begin, size_t end, Mark mark) {
    end = std::min(end, cover.size());
    for (size_t i = begin; i < end; ++i) cover[i] = std::max<uint8_t>(cover[i], mark);
}

void OffsetMap::Note(size_t read, size_t written, size_t step) {
    if (!runs_.empty()) {
        const Run& last = runs_.back();
        if (last.step == step && last.written + step * (read - last.read) == written) return;
    }
    runs_.push_back({read, written, step});
}

size_t OffsetMap::operator[](size_t i) const {
    auto it = std::upper_bound(runs_.begin(), runs_.end(), i,
                               [](size_t v, const Run& r) { return v < r.read; });
    const Run& r = *std::prev(it);
    return r.written + r.step * (i - r.read);
}

namespace {

// The value of four hex digits at `at`, or -1.
int Hex4(std::string_view in, size_t at) {
    if (at > in.size() || in.size() - at < 4) return -1;
    return unicode::ParseInteger<int>(in.substr(at, 4), {unicode::Sign::None, 16}).value_or(-1);
}

// The text without any of its occurrences of what from `from` on, removed
// in place: the masked copy of a document is megabytes long.
void EraseAll(std::string& text, std::string_view what, size_t from) {
    size_t at = text.find(what, from);
    if (at == std::string::npos) return;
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
    JsonRead r;
    r.text.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        r.at.Note(r.text.size(), i, 1);
        if (in[i] != '\\' || i + 1 >= in.size()) {
            r.text += in[i++];
            continue;
        }
        const char e = in[i + 1];
        if (e == 'u') {
            int v = Hex4(in, i + 2);
            size_t taken = 6;
            if (v >= 0xD800 && v <= 0xDBFF && i + 7 < in.size() && in[i + 6] == '\\' &&
                in[i + 7] == 'u') {
                const int low = Hex4(in, i + 8);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
                    taken = 12;
                }
            }
            if (v > 0) {
                // Every byte of the character stands for the whole escape.
                const size_t before = r.text.size();
                unicode::AppendRune(r.text, static_cast<char32_t>(v));
                if (r.text.size() > before + 1) r.at.Note(before + 1, i, 0);
                i += taken;
                continue;
            }
        }
        const std::string_view from = "\"\\/nrt", to = "\"\\/\n\r\t";
        const size_t k = from.find(e);
        if (k == std::string_view::npos) {
            r.text += in[i++];
            continue;
        }
        r.text += to[k];
        i += 2;
    }
    r.at.Note(r.text.size(), in.size(), 1);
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
        const uint8_t mark = cover[m];
        out += mark == kQuotedMarker ? std::string_view(quoted) : nvxlogger::kSecretMarker;
        i = m;
        while (i < text.size() && cover[i] == mark) ++i;
    }
    EraseAll(out, "Password:", start);
}

}  // namespace quillet::utils
