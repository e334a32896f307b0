#include "pkg/nvx-shared/nvxlogger/whole_characters.h"

#include <algorithm>
#include <cstdint>

#include "pkg/nvx-shared/nvxlogger/escape_reading.h"
#include "pkg/nvx-shared/unicode/utf8.h"

namespace quillet::nvxlogger {
namespace {

constexpr size_t kEscape = 6;  // \uXXXX

// The escapes that a run is widened over: those of every reading but the
// doubled quotes (a quote split off its double reads as it stands, and a
// JSON document's own quotes may stand doubled).
constexpr Escapes kWidened[] = {Escapes::Backslash, Escapes::Markup, Escapes::Percent,
                                Escapes::Backtick, Escapes::ShellQuotes};

// Whether the backslash (or backtick) at p is itself escaped: an odd number
// of them stands right before it. The count stops at floor (the end of the
// run before, whose bytes are masked anyway), so that the runs of a text are
// widened in one pass over it.
bool Escaped(std::string_view text, size_t p, size_t floor) {
    size_t n = 0;
    for (; p > floor && text[p - 1] == text[p]; --p) ++n;
    return n % 2 == 1;
}

// The unit written by the \uXXXX escape at p, or -1 when none stands there
// (a lone surrogate's or U+0000's escape is one).
int32_t UnitAt(std::string_view text, size_t p, size_t floor) {
    if (p + kEscape > text.size() || text[p] != '\\' || text[p + 1] != 'u') return -1;
    const int unit = HexUnit(text, p + 2);
    return unit < 0 || Escaped(text, p, floor) ? -1 : unit;
}

bool Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The bytes of the escapes that hold byte i (i < text.size()): from the
// first byte of the earliest to the end of the one that reaches farthest;
// empty when none does. A \uXXXX escape counts however its unit reads, and
// the two of a surrogate pair as one.
TextSearch::Run EscapesHolding(std::string_view text, size_t i, size_t floor) {
    TextSearch::Run held{i, i};
    const auto hold = [&](size_t begin, size_t end) {
        if (held.begin == held.end) {
            held = {begin, end};
            return;
        }
        held.begin = std::min(held.begin, begin);
        held.end = std::max(held.end, end);
    };
    for (size_t p = i >= kEscape - 1 ? i - (kEscape - 1) : 0; p <= i; ++p) {
        const int32_t unit = UnitAt(text, p, floor);
        if (unit < 0) continue;
        size_t begin = p, end = p + kEscape;
        if (IsLowSurrogate(unit) && p >= kEscape &&
            IsHighSurrogate(UnitAt(text, p - kEscape, floor)))
            begin = p - kEscape;
        if (IsHighSurrogate(unit) && IsLowSurrogate(UnitAt(text, end, floor))) end += kEscape;
        hold(begin, end);
    }
    for (size_t p = i >= kLongestEscape - 1 ? i - (kLongestEscape - 1) : 0; p <= i; ++p) {
        if (std::string_view("\\&%+`'").find(text[p]) == std::string_view::npos) continue;
        for (Escapes kind : kWidened) {
            if ((text[p] == '\\' || text[p] == '`') && Escaped(text, p, floor)) continue;
            const Escape e = EscapeAt(text, p, kind);
            if (e.size != 0 && p + e.taken > i) hold(p, p + e.taken);
        }
    }
    return held;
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
size_t CharacterBegin(std::string_view text, size_t i, size_t floor, bool escapes) {
    const TextSearch::Run held = escapes ? EscapesHolding(text, i, floor) : TextSearch::Run{i, i};
    if (held.begin != held.end) return held.begin;
    return Utf8Begin(text, i);
}

// The end of the character that holds byte i (i < text.size()).
size_t CharacterEnd(std::string_view text, size_t i, size_t floor, bool escapes) {
    const TextSearch::Run held = escapes ? EscapesHolding(text, i, floor) : TextSearch::Run{i, i};
    if (held.begin != held.end) return held.end;
    const size_t begin = Utf8Begin(text, i);
    const unicode::DecodedRune d = unicode::DecodeRune(text, begin);
    return d.valid ? begin + d.size : i + 1;
}

}  // namespace

std::vector<TextSearch::Run> WholeCharacterRuns(std::string_view text,
                                                std::vector<TextSearch::Run> runs,
                                                Widening widening) {
    const bool escapes = widening == Widening::CharactersAndEscapes;
    std::vector<TextSearch::Run> out;
    out.reserve(runs.size());
    for (TextSearch::Run run : runs) {
        if (run.begin >= run.end) continue;
        const size_t floor = out.empty() ? 0 : out.back().end;
        run.begin = CharacterBegin(text, run.begin, floor, escapes);
        run.end = CharacterEnd(text, run.end - 1, floor, escapes);
        if (!out.empty() && out.back().end >= run.begin) {
            if (run.end > out.back().end) out.back().end = run.end;
            continue;
        }
        out.push_back(run);
    }
    return out;
}

}  // namespace quillet::nvxlogger
