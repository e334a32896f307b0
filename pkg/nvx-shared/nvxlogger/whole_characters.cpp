#include "pkg/nvx-shared/nvxlogger/whole_characters.h"

#include <cstdint>

#include "pkg/nvx-shared/nvxlogger/escape_reading.h"
#include "pkg/nvx-shared/unicode/utf8.h"

namespace quillet::nvxlogger {
namespace {

constexpr size_t kEscape = 6;      // \uXXXX
constexpr size_t kReference = 12;  // &#x0010FFFF;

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
int32_t UnitAt(std::string_view text, size_t p, size_t floor) {
    if (p + kEscape > text.size() || text[p] != '\\' || text[p + 1] != 'u') return -1;
    const int unit = HexUnit(text, p + 2);
    return unit < 0 || Escaped(text, p, floor) ? -1 : unit;
}

// Whether a backslash before c makes an escape of two bytes (\n, \", \').
bool EscapeLetter(char c) {
    return std::string_view("\"\\/bfnrtu'").find(c) != std::string_view::npos;
}

// The percent escape (%XX) or the character reference (&amp;, &#233;) that
// holds byte i: its first byte and its size, or npos.
std::pair<size_t, size_t> PercentOrReferenceHolding(std::string_view text, size_t i) {
    for (size_t p = i >= 2 ? i - 2 : 0; p <= i; ++p) {
        const Escape e = EscapeAt(text, p, Escapes::Percent);
        if (e.taken == 3 && p + 3 > i) return {p, 3};
    }
    for (size_t p = i >= kReference - 1 ? i - (kReference - 1) : 0; p <= i; ++p) {
        if (text[p] != '&') continue;
        const Escape e = EscapeAt(text, p, Escapes::Markup);
        if (e.size != 0 && p + e.taken > i) return {p, e.taken};
    }
    return {std::string_view::npos, 0};
}

bool Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The escape that holds byte i (i < text.size()): its first byte, or npos.
size_t EscapeHolding(std::string_view text, size_t i, size_t floor) {
    for (size_t p = i >= kEscape - 1 ? i - (kEscape - 1) : 0; p <= i; ++p) {
        if (UnitAt(text, p, floor) >= 0) return p;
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
        if (IsLowSurrogate(UnitAt(text, p, floor)) && p >= kEscape &&
            IsHighSurrogate(UnitAt(text, p - kEscape, floor)))
            return p - kEscape;
        return p;
    }
    if (i > 0 && text[i - 1] == '\\' && EscapeLetter(text[i]) && !Escaped(text, i - 1, floor))
        return i - 1;
    const size_t q = PercentOrReferenceHolding(text, i).first;
    if (q != std::string_view::npos) return q;
    return Utf8Begin(text, i);
}

// The end of the character that holds byte i (i < text.size()).
size_t CharacterEnd(std::string_view text, size_t i, size_t floor) {
    const size_t p = EscapeHolding(text, i, floor);
    if (p != std::string_view::npos) {
        if (IsHighSurrogate(UnitAt(text, p, floor)) &&
            IsLowSurrogate(UnitAt(text, p + kEscape, floor)))
            return p + 2 * kEscape;
        return p + kEscape;
    }
    if (text[i] == '\\' && i + 1 < text.size() && EscapeLetter(text[i + 1]) &&
        !Escaped(text, i, floor))
        return i + 2;
    const auto [q, size] = PercentOrReferenceHolding(text, i);
    if (q != std::string_view::npos) return q + size;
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
