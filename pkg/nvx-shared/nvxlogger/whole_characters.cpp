#include "pkg/nvx-shared/nvxlogger/whole_characters.h"

#include <cstdint>

#include "pkg/nvx-shared/unicode/number_text.h"
#include "pkg/nvx-shared/unicode/utf8.h"

namespace quillet::nvxlogger {
namespace {

constexpr size_t kEscape = 6;  // \uXXXX

// Whether the backslash at p is itself escaped: an odd number of backslashes
// stands right before it. The count stops at floor (the end of the run before,
// whose bytes are masked anyway), so that the runs of a text are widened in
// one pass over it.
bool Escaped(std::string_view text, size_t p, size_t floor) {
    size_t n = 0;
    for (; p > floor && text[p - 1] == '\\'; --p) ++n;
    return n % 2 == 1;
}

// The unit written by the \uXXXX escape at p, or -1 when none stands there.
int32_t EscapeAt(std::string_view text, size_t p, size_t floor) {
    if (p + kEscape > text.size() || text[p] != '\\' || text[p + 1] != 'u') return -1;
    const std::optional<int> unit = unicode::ParseInteger<int>(
        text.substr(p + 2, kEscape - 2), {.sign = unicode::Sign::None, .base = 16});
    return !unit || Escaped(text, p, floor) ? -1 : *unit;
}

bool High(int32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool Low(int32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Whether a backslash before c makes a JSON escape of two bytes (\n, \").
bool EscapeLetter(char c) {
    return std::string_view("\"\\/bfnrtu").find(c) != std::string_view::npos;
}

bool Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The escape that holds byte i (i < text.size()): its first byte, or npos.
size_t EscapeHolding(std::string_view text, size_t i, size_t floor) {
    for (size_t p = i >= kEscape - 1 ? i - (kEscape - 1) : 0; p <= i; ++p) {
        if (EscapeAt(text, p, floor) >= 0) return p;
    }
    return std::string_view::npos;
}

// The first byte of the UTF-8 character that holds byte i (i itself when
// no valid sequence does).
size_t Utf8Begin(std::string_view text, size_t i) {
    if (!Continuation(text[i])) return i;
    for (size_t k = 1; k <= 3 && k <= i; ++k) {
        const unicode::DecodedRune d = unicode::DecodeRune(text, i - k);
        if (d.valid && d.size > k) return i - k;
    }
    return i;
}

// The first byte of the character that holds byte i (i < text.size()).
size_t CharacterBegin(std::string_view text, size_t i, size_t floor) {
    const size_t p = EscapeHolding(text, i, floor);
    if (p != std::string_view::npos) {
        if (Low(EscapeAt(text, p, floor)) && p >= kEscape &&
            High(EscapeAt(text, p - kEscape, floor)))
            return p - kEscape;
        return p;
    }
    if (i > 0 && text[i - 1] == '\\' && EscapeLetter(text[i]) && !Escaped(text, i - 1, floor))
        return i - 1;
    return Utf8Begin(text, i);
}

// The end of the character that holds byte i (i < text.size()).
size_t CharacterEnd(std::string_view text, size_t i, size_t floor) {
    const size_t p = EscapeHolding(text, i, floor);
    if (p != std::string_view::npos) {
        if (High(EscapeAt(text, p, floor)) && Low(EscapeAt(text, p + kEscape, floor)))
            return p + 2 * kEscape;
        return p + kEscape;
    }
    if (text[i] == '\\' && i + 1 < text.size() && EscapeLetter(text[i + 1]) &&
        !Escaped(text, i, floor))
        return i + 2;
    const size_t begin = Utf8Begin(text, i);
    const unicode::DecodedRune d = unicode::DecodeRune(text, begin);
    return d.valid ? begin + d.size : i + 1;
}

}  // namespace

std::vector<TextSearch::Run> WholeCharacterRuns(std::string_view text,
                                                std::vector<TextSearch::Run> runs) {
    std::vector<TextSearch::Run> out;
    out.reserve(runs.size());
    for (TextSearch::Run run : runs) {
        if (run.begin >= run.end) continue;
        const size_t floor = out.empty() ? 0 : out.back().end;
        run.begin = CharacterBegin(text, run.begin, floor);
        run.end = CharacterEnd(text, run.end - 1, floor);
        if (!out.empty() && out.back().end >= run.begin) {
            if (run.end > out.back().end) out.back().end = run.end;
            continue;
        }
        out.push_back(run);
    }
    return out;
}

}  // namespace quillet::nvxlogger
