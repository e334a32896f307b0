#include "pkg/agent-types/utils/strings.h"

#include <cstdint>

#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/nvx-shared/unicode/utf8.h"

namespace quillet::utils {

using unicode::AppendRune;
using unicode::DecodeLastRune;
using unicode::DecodeRune;

bool IsSpace(char32_t r) {
    switch (r) {
        case ' ':
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r':
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return r >= 0x2000 && r <= 0x200A;
    }
}

std::string_view TrimSpaceView(std::string_view text) {
    size_t b = 0;
    while (b < text.size()) {
        auto d = DecodeRune(text, b);
        if (!d.valid || !IsSpace(d.rune)) break;
        b += d.size;
    }
    size_t e = text.size();
    while (e > b) {
        auto d = DecodeLastRune(text.substr(b, e - b));
        if (!d.valid || !IsSpace(d.rune)) break;
        e -= d.size;
    }
    return text.substr(b, e - b);
}

std::string TrimSpace(std::string_view text) {
    return std::string(TrimSpaceView(text));
}

bool IsBlank(std::string_view text) {
    return TrimSpaceView(text).empty();
}

namespace {

char32_t LowerRune(char32_t r) {
    if (r < 0x80) return static_cast<unsigned char>(unicode::AsciiLower(static_cast<char>(r)));
    if ((r >= 0xC0 && r <= 0xDE && r != 0xD7)) return r + 32;
    if (r == 0x130) return 'i';
    if (r >= 0x100 && r <= 0x137) return r | 1;
    if (r >= 0x139 && r <= 0x148) return (r & 1) ? r + 1 : r;
    if (r >= 0x14A && r <= 0x177) return r | 1;
    if (r == 0x178) return 0xFF;
    if (r >= 0x179 && r <= 0x17E) return (r & 1) ? r + 1 : r;
    if (r == 0x386) return 0x3AC;
    if (r >= 0x388 && r <= 0x38A) return r + 37;
    if (r == 0x38C) return 0x3CC;
    if (r == 0x38E || r == 0x38F) return r + 63;
    if (r >= 0x391 && r <= 0x3AB && r != 0x3A2) return r + 32;
    if (r >= 0x400 && r <= 0x40F) return r + 80;
    if (r >= 0x410 && r <= 0x42F) return r + 32;
    if (r >= 0x460 && r <= 0x4FF && r != 0x482 && !(r >= 0x483 && r <= 0x489) && r != 0x4C0 &&
        r != 0x4CF) {
        if (r >= 0x4C1 && r <= 0x4CE) return (r & 1) ? r + 1 : r;
        return r | 1;
    }
    return r;
}

char32_t UpperRune(char32_t r) {
    if (r < 0x80) return static_cast<unsigned char>(unicode::AsciiUpper(static_cast<char>(r)));
    if (r >= 0xE0 && r <= 0xFE && r != 0xF7) return r - 32;
    if (r == 0xFF) return 0x178;
    if (r == 0x131) return 'I';
    if (r >= 0x100 && r <= 0x137) return r & ~char32_t{1};
    if (r >= 0x139 && r <= 0x148) return (r & 1) ? r : r - 1;
    if (r >= 0x14A && r <= 0x177) return r & ~char32_t{1};
    if (r >= 0x179 && r <= 0x17E) return (r & 1) ? r : r - 1;
    if (r == 0x3AC) return 0x386;
    if (r >= 0x3AD && r <= 0x3AF) return r - 37;
    if (r == 0x3CC) return 0x38C;
    if (r == 0x3CD || r == 0x3CE) return r - 63;
    if (r == 0x3C2) return 0x3A3;
    if (r >= 0x3B1 && r <= 0x3CB) return r - 32;
    if (r >= 0x430 && r <= 0x44F) return r - 32;
    if (r >= 0x450 && r <= 0x45F) return r - 80;
    if (r >= 0x460 && r <= 0x4FF && r != 0x482 && !(r >= 0x483 && r <= 0x489) && r != 0x4C0 &&
        r != 0x4CF) {
        if (r >= 0x4C1 && r <= 0x4CE) return (r & 1) ? r : r - 1;
        return r & ~char32_t{1};
    }
    return r;
}

template <class F>
std::string MapRunes(std::string_view text, F f) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(f(c));
            ++i;
            continue;
        }
        auto d = DecodeRune(text, i);
        if (!d.valid) {
            out += text[i];
            ++i;
            continue;
        }
        AppendRune(out, f(d.rune));
        i += d.size;
    }
    return out;
}

}  // namespace

std::string ToLower(std::string_view text) {
    return MapRunes(text, LowerRune);
}
std::string ToUpper(std::string_view text) {
    return MapRunes(text, UpperRune);
}
bool EqualFold(std::string_view a, std::string_view b) {
    return ToLower(a) == ToLower(b);
}

bool HasPrefix(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool HasSuffix(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t f = text.find(from, pos);
        if (f == std::string_view::npos) break;
        out.append(text.substr(pos, f - pos));
        out.append(to);
        pos = f + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::vector<std::string> Split(std::string_view text, std::string_view sep) {
    std::vector<std::string> out;
    if (sep.empty()) {
        out.emplace_back(text);
        return out;
    }
    size_t pos = 0;
    while (true) {
        size_t f = text.find(sep, pos);
        if (f == std::string_view::npos) break;
        out.emplace_back(text.substr(pos, f - pos));
        pos = f + sep.size();
    }
    out.emplace_back(text.substr(pos));
    return out;
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out.append(sep);
        out.append(parts[i]);
    }
    return out;
}

bool InSlice(std::string_view text, const std::vector<std::string>& list) {
    std::string lower = ToLower(text);
    for (const auto& item : list) {
        if (ToLower(item) == lower) return true;
    }
    return false;
}

bool InStringIC(std::string_view text, std::string_view part) {
    return ToLower(text).find(ToLower(part)) != std::string::npos;
}

std::vector<std::string> SplitAndTrim(std::string_view text, std::string_view separators) {
    std::vector<std::string> out;
    if (IsBlank(text)) return out;
    std::vector<char32_t> seps;
    for (size_t i = 0; i < separators.size();) {
        auto d = DecodeRune(separators, i);
        seps.push_back(d.valid ? d.rune : static_cast<unsigned char>(separators[i]) | 0x80000000u);
        i += d.valid ? d.size : 1;
    }
    auto isSep = [&](char32_t r) {
        for (char32_t s : seps) {
            if (s == r) return true;
        }
        return false;
    };
    size_t start = 0;
    auto flush = [&](size_t end) {
        std::string piece = TrimSpace(text.substr(start, end - start));
        if (!piece.empty()) out.push_back(std::move(piece));
    };
    for (size_t i = 0; i < text.size();) {
        auto d = DecodeRune(text, i);
        char32_t r = d.valid ? d.rune : static_cast<unsigned char>(text[i]) | 0x80000000u;
        size_t n = d.valid ? d.size : 1;
        if (isSep(r)) {
            flush(i);
            start = i + n;
        }
        i += n;
    }
    flush(text.size());
    return out;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::string clean;
    for (char c : TrimSpaceView(text)) {
        if (c != '\r') clean += c;
    }
    return Split(clean, "\n");
}

std::vector<std::string> SplitLinesAndRemoveEmpty(std::string_view text) {
    std::vector<std::string> out;
    for (const auto& line : SplitLines(text)) {
        std::string t = TrimSpace(line);
        if (!t.empty()) out.push_back(std::move(t));
    }
    return out;
}

std::pair<std::string, std::string> SplitAndTrimFirst(std::string_view text, char separator) {
    if (IsBlank(text)) return {};
    size_t f = text.find(separator);
    if (f == std::string_view::npos) return {TrimSpace(text), std::string()};
    return {TrimSpace(text.substr(0, f)), TrimSpace(text.substr(f + 1))};
}

std::string GetFileName(std::string_view path) {
    if (IsBlank(path)) return "unknown_config_file_name";
    size_t b = 0;
    size_t e = path.size();
    auto quote = [](char c) { return c == '"' || c == '\''; };
    while (b < e && quote(path[b])) ++b;
    while (e > b && quote(path[e - 1])) --e;
    std::string_view p = TrimSpaceView(path.substr(b, e - b));
    size_t cut = p.find_last_of("\\/");
    if (cut == std::string_view::npos) return std::string(p);
    return std::string(p.substr(cut + 1));
}

std::string FilePathBase(std::string_view path, std::string_view separator) {
    if (separator.empty()) {
        // Cut between characters: the last character.
        if (path.empty()) return {};
        auto d = DecodeLastRune(path);
        return std::string(path.substr(path.size() - (d.valid ? d.size : 1)));
    }
    size_t f = path.rfind(separator);
    if (f == std::string_view::npos) return std::string(path);
    return std::string(path.substr(f + separator.size()));
}

}  // namespace quillet::utils
