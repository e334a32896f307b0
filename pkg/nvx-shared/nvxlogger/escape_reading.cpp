#include "pkg/nvx-shared/nvxlogger/escape_reading.h"

#include <algorithm>
#include <cstring>

#include "pkg/nvx-shared/unicode/hex_digit.h"
#include "pkg/nvx-shared/unicode/number_text.h"
#include "pkg/nvx-shared/unicode/utf8.h"

namespace quillet::nvxlogger {
namespace {

constexpr size_t kUnit = 6;          // \uXXXX
constexpr size_t kMaxRefDigits = 8;  // &#x0010FFFF;

Escape OneByte(char c, size_t taken) {
    Escape e;
    e.bytes[0] = c;
    e.size = 1;
    e.taken = static_cast<uint8_t>(taken);
    return e;
}

// The character as an escape of `taken` bytes; none for U+0000, surrogates
// and values above U+10FFFF.
Escape Character(uint64_t rune, size_t taken) {
    if (rune == 0 || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) return {};
    std::string utf8;
    unicode::AppendRune(utf8, static_cast<char32_t>(rune));
    Escape e;
    std::memcpy(e.bytes, utf8.data(), utf8.size());
    e.size = static_cast<uint8_t>(utf8.size());
    e.taken = static_cast<uint8_t>(taken);
    return e;
}

// \uXXXX at `at`, and the low half of a pair after a high half.
Escape UnitEscape(std::string_view text, size_t at) {
    const int unit = HexUnit(text, at + 2);
    if (unit < 0 || IsLowSurrogate(unit)) return {};
    if (!IsHighSurrogate(unit)) return Character(static_cast<uint64_t>(unit), kUnit);
    const size_t low = at + kUnit;
    if (low + 1 >= text.size() || text[low] != '\\' || text[low + 1] != 'u') return {};
    const int second = HexUnit(text, low + 2);
    if (!IsLowSurrogate(second)) return {};
    return Character(0x10000 + ((static_cast<uint64_t>(unit) - 0xD800) << 10) +
                         (static_cast<uint64_t>(second) - 0xDC00),
                     2 * kUnit);
}

Escape BackslashEscape(std::string_view text, size_t at, bool json) {
    if (text[at] != '\\' || at + 1 >= text.size()) return {};
    const char e = text[at + 1];
    if (e == 'u') return UnitEscape(text, at);
    if (e == '\'' && json) return {};
    static constexpr std::string_view from = "\"\\/bfnrt'", to = "\"\\/\b\f\n\r\t'";
    const size_t k = from.find(e);
    if (k == std::string_view::npos) return {};
    return OneByte(to[k], 2);
}

Escape MarkupEscape(std::string_view text, size_t at) {
    if (text[at] != '&') return {};
    const std::string_view rest = text.substr(at + 1);
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
    for (const auto& [name, c] : kEntities) {
        if (rest.substr(0, name.size()) == name) return OneByte(c, 1 + name.size());
    }
    if (rest.size() < 3 || rest[0] != '#') return {};
    const bool hex = rest[1] == 'x' || rest[1] == 'X';
    const size_t first = hex ? 2 : 1;
    const size_t semi = rest.substr(0, first + kMaxRefDigits + 1).find(';', first);
    if (semi == std::string_view::npos || semi == first) return {};
    const std::optional<uint64_t> rune = unicode::ParseInteger<uint64_t>(
        rest.substr(first, semi - first), {.sign = unicode::Sign::None, .base = hex ? 16 : 10});
    if (!rune) return {};
    return Character(*rune, 1 + semi + 1);
}

Escape PercentEscape(std::string_view text, size_t at) {
    if (text[at] == '+') return OneByte(' ', 1);
    if (text[at] != '%' || text.size() - at < 3) return {};
    const int high = unicode::HexDigit(text[at + 1]), low = unicode::HexDigit(text[at + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return {};
    return OneByte(static_cast<char>(high * 16 + low), 3);
}

bool Quote(char c) {
    return c == '\'' || c == '"';
}

// The byte that a backslash escape or the byte itself at `at` reads as (0
// for an escape of more than one byte), and how many bytes it takes.
std::pair<char, size_t> BackslashByte(std::string_view text, size_t at) {
    const Escape e = BackslashEscape(text, at, false);
    if (e.size == 0) return {text[at], 1};
    return {e.size == 1 ? e.bytes[0] : '\0', e.taken};
}

Escape DoubledQuote(std::string_view text, size_t at, bool backslash) {
    if (!backslash) {
        if (Quote(text[at]) && at + 1 < text.size() && text[at + 1] == text[at])
            return OneByte(text[at], 2);
        return {};
    }
    const auto [first, taken] = BackslashByte(text, at);
    if (Quote(first) && at + taken < text.size()) {
        const auto [second, more] = BackslashByte(text, at + taken);
        if (second == first) return OneByte(first, taken + more);
    }
    return BackslashEscape(text, at, false);
}

// Whether an escape of the kind may start at `at`, told from its first two
// bytes: most bytes that can start one start none (a quote that is not
// doubled, a backslash before a letter of a path), and the scan passes them
// over at little cost.
bool MayStart(std::string_view text, size_t at, Escapes kind) {
    const char c = text[at];
    const char next = at + 1 < text.size() ? text[at + 1] : '\0';
    static constexpr std::string_view kLetters = "\"\\/bfnrtu'";
    switch (kind) {
        case Escapes::Json:
        case Escapes::Backslash:
            return next != '\0' && kLetters.find(next) != std::string_view::npos;
        case Escapes::Markup:
            return next == '#' || next == 'l' || next == 'g' || next == 'a' || next == 'q';
        case Escapes::Percent:
            return c == '+' || unicode::HexDigit(next) >= 0;
        case Escapes::DoubledQuotes:
            return next == c;
        case Escapes::BackslashDoubledQuotes:
            if (c == '\\') return next != '\0' && kLetters.find(next) != std::string_view::npos;
            return next == c || next == '\\';
    }
    return false;
}

std::string_view Starts(Escapes kind) {
    switch (kind) {
        case Escapes::Json:
        case Escapes::Backslash:
            return "\\";
        case Escapes::Markup:
            return "&";
        case Escapes::Percent:
            return "%+";
        case Escapes::DoubledQuotes:
            return "'\"";
        case Escapes::BackslashDoubledQuotes:
            break;
    }
    return "\\'\"";
}

}  // namespace

int HexUnit(std::string_view text, size_t at) {
    if (at > text.size() || text.size() - at < 4) return -1;
    return unicode::ParseInteger<int>(text.substr(at, 4), {.sign = unicode::Sign::None, .base = 16})
        .value_or(-1);
}

bool IsHighSurrogate(int unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(int unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

Escape EscapeAt(std::string_view text, size_t at, Escapes kind) {
    if (at >= text.size()) return {};
    switch (kind) {
        case Escapes::Json:
            return BackslashEscape(text, at, true);
        case Escapes::Backslash:
            return BackslashEscape(text, at, false);
        case Escapes::Markup:
            return MarkupEscape(text, at);
        case Escapes::Percent:
            return PercentEscape(text, at);
        case Escapes::DoubledQuotes:
            return DoubledQuote(text, at, false);
        case Escapes::BackslashDoubledQuotes:
            return DoubledQuote(text, at, true);
    }
    return {};
}

EscapeScan::EscapeScan(std::string_view text, Escapes kind)
    : text_(text), kind_(kind), starts_(Starts(kind)) {
    for (size_t k = 0; k < starts_.size(); ++k)
        next_[k] = std::min(text_.find(starts_[k]), text_.size());
}

size_t EscapeScan::Next(size_t from, Escape& e) {
    for (;;) {
        size_t best = text_.size();
        for (size_t k = 0; k < starts_.size(); ++k) {
            if (next_[k] < from) next_[k] = std::min(text_.find(starts_[k], from), text_.size());
            best = std::min(best, next_[k]);
        }
        if (best >= text_.size()) return text_.size();
        if (MayStart(text_, best, kind_)) {
            e = EscapeAt(text_, best, kind_);
            if (e.size != 0) return best;
        }
        from = best + 1;
    }
}

std::optional<ReadText> ReadEscapes(std::string_view text, Escapes kind) {
    std::optional<ReadText> out;
    EscapeScan scan(text, kind);
    Escape e;
    size_t done = 0;  // the bytes before it are read
    for (size_t at = scan.Next(0, e); at < text.size(); at = scan.Next(done, e)) {
        if (!out) {
            out.emplace();
            out->text.reserve(text.size());
        }
        if (at > done) {
            out->at.Note(out->text.size(), done, 1);
            out->text.append(text.substr(done, at - done));
        }
        out->at.Note(out->text.size(), at, e.size == 1 ? 1 : 0);
        out->text.append(e.text());
        done = at + e.taken;
    }
    if (!out) return out;
    out->at.Note(out->text.size(), done, 1);
    out->text.append(text.substr(done));
    out->at.Note(out->text.size(), text.size(), 1);
    return out;
}

}  // namespace quillet::nvxlogger
