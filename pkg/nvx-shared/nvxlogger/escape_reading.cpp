/*
 * Reads the escapes of one writer's style in a text into the bytes they stand for, and keeps for
 * each byte of the reading its offset in the text. A reader for each kind looks at one offset and
 * returns an Escape holding the bytes it writes and the bytes it takes, or an empty one, and
 * EscapeAt picks the reader by kind. EscapeScan finds the bytes that can begin an escape with
 * string searches it caches per byte, drops most of them by their next byte, and only then calls
 * EscapeAt. ReadEscapes walks the scan left to right, copying plain runs and each escape's bytes
 * into the output and noting offsets; it returns nothing when the scan finds no escape.
 */
#include "pkg/nvx-shared/nvxlogger/escape_reading.h"

#include <algorithm>
#include <cstring>

#include "pkg/nvx-shared/nvxlogger/named_references.h"
#include "pkg/nvx-shared/unicode/hex_digit.h"
#include "pkg/nvx-shared/unicode/number_text.h"
#include "pkg/nvx-shared/unicode/utf8.h"

namespace quillet::nvxlogger {
namespace {

// The bytes one unit takes, and so its Escape's taken; a surrogate pair takes twice this.
constexpr size_t kUnit = 6;          // \uXXXX
// The semicolon is looked for only within this many digits after "&#" or "&#x", so a ninth digit,
// even a leading zero, leaves the reference unread.
constexpr size_t kMaxRefDigits = 8;  // &#x0010FFFF;

// An escape that writes the single byte c and takes `taken` bytes of the text; callers pass at
// most 5, which fits the uint8_t.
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
    // A rejected value yields an empty Escape, so every reader that ends here turns a reference to
    // NUL, a surrogate or a value past U+10FFFF into no escape.
    if (rune == 0 || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) return {};
    std::string utf8;
    // UTF-8 writes any value up to U+10FFFF in at most four bytes, which is what bytes[4] can
    // hold.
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
    // Not a surrogate: one character of six bytes, where Character still rejects U+0000.
    if (!IsHighSurrogate(unit)) return Character(static_cast<uint64_t>(unit), kUnit);
    const size_t low = at + kUnit;
    if (low + 1 >= text.size() || text[low] != '\\' || text[low + 1] != 'u') return {};
    const int second = HexUnit(text, low + 2);
    if (!IsLowSurrogate(second)) return {};
    // Each half gives ten bits: D83D and DE00 make 0x10000 + (0x3D << 10) + 0x200 = U+1F600,
    // taking twelve bytes.
    return Character(0x10000 + ((static_cast<uint64_t>(unit) - 0xD800) << 10) +
                         (static_cast<uint64_t>(second) - 0xDC00),
                     2 * kUnit);
}

bool OctalDigit(char c) {
    return c >= '0' && c <= '7';
}

// One \xHH or octal escape at `at`: its byte's value (0 for none) and the
// bytes it takes.
std::pair<unsigned, size_t> ByteEscape(std::string_view text, size_t at, char style) {
    // A value of 0 means no escape, so a NUL written as \x00 or as an octal zero is never read.
    if (at + 1 >= text.size() || text[at] != '\\') return {0, 0};
    if (style == 'x') {
        if (text[at + 1] != 'x') return {0, 0};
        // HexValue returns -1 for missing or non-hex digits, so v > 0 rejects both those and "00";
        // the escape takes four bytes.
        const int64_t v = HexValue(text, at + 2, 2);
        return v > 0 ? std::pair<unsigned, size_t>{static_cast<unsigned>(v), 4}
                     : std::pair<unsigned, size_t>{0, 0};
    }
    if (!OctalDigit(text[at + 1])) return {0, 0};
    // Three digits only up to 0377.
    const size_t most = text[at + 1] <= '3' ? 3 : 2;
    unsigned v = 0;
    size_t n = 0;
    // Reads up to `most` digits, stopping at the end of the text or at a non-octal byte; "\477"
    // has most 2, so it reads 047, a single quote, taking three bytes and leaving the "7".
    while (n < most && at + 1 + n < text.size() && OctalDigit(text[at + 1 + n]))
        v = v * 8 + static_cast<unsigned>(text[at + 1 + n++] - '0');
    // v may be 0 here ("\0"), which ByteEscapes then treats as none.
    return {v, 1 + n};
}

// A \xHH or octal escape: below 80 one byte; else the UTF-8 character that
// it and the escapes of its style after it spell, or U+0080 to U+00FF.
Escape ByteEscapes(std::string_view text, size_t at, char style) {
    const auto [first, taken] = ByteEscape(text, at, style);
    if (first == 0) return {};
    if (first < 0x80) return OneByte(static_cast<char>(first), taken);
    // The first byte fixes how long a UTF-8 character starting with it must be: F0 and up 4, E0 3,
    // C0 2, and a continuation byte 80 to BF 1, which the check below never accepts as a sequence.
    const size_t size = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    std::string bytes(1, static_cast<char>(first));
    size_t end = at + taken;
    // Collects the following escapes of the same style until the length is reached, stopping at
    // the first byte that is no such escape; "\xc3x" collects only C3.
    while (bytes.size() < size) {
        const auto [next, more] = ByteEscape(text, end, style);
        if (next == 0) break;
        bytes += static_cast<char>(next);
        end += more;
    }
    const unicode::DecodedRune d = unicode::DecodeRune(bytes, 0);
    // Only a multi-byte sequence that DecodeRune reports valid and of exactly the expected length
    // is taken whole; "\xc3\xa9" gives C3 A9, two bytes, taking eight.
    if (size > 1 && d.valid && d.size == size) {
        Escape e;
        std::memcpy(e.bytes, bytes.data(), size);
        e.size = static_cast<uint8_t>(size);
        e.taken = static_cast<uint8_t>(end - at);
        return e;
    }
    // Otherwise the first byte alone is the code point U+0080 to U+00FF and takes only its own
    // escape, so in "\xc3\x41" the \x41 is read by the next call.
    return Character(first, taken);
}

bool AsciiPunctuation(char c) {
    // The four runs of printable ASCII that are neither letters nor digits.
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
           (c >= '{' && c <= '~');
}

Escape BackslashEscape(std::string_view text, size_t at, bool json) {
    // EscapeAt has already checked at < size, so text[at] is in range before at + 1 is tested.
    if (text[at] != '\\' || at + 1 >= text.size()) return {};
    const char e = text[at + 1];
    if (e == 'u') return UnitEscape(text, at);
    // The two strings are parallel: a byte at index k of `from` reads as index k of `to`, so 'n',
    // index 5, reads as a newline.
    static constexpr std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
    const size_t k = from.find(e);
    if (k != std::string_view::npos) return OneByte(to[k], 2);
    if (json) return {};
    if (e == 'x') return ByteEscapes(text, at, 'x');
    // Any style but 'x' reads octal digits.
    if (OctalDigit(e)) return ByteEscapes(text, at, '0');
    if (e == 'U') {
        // Eight digits after "\U", taking ten bytes; Character rejects surrogates and values past
        // U+10FFFF.
        const int64_t rune = HexValue(text, at + 2, 8);
        return rune < 0 ? Escape{} : Character(static_cast<uint64_t>(rune), 10);
    }
    // Reached only for punctuation the table does not hold; letters, a blank or a non-ASCII byte
    // after the backslash are none.
    if (AsciiPunctuation(e)) return OneByte(e, 2);
    return {};
}

Escape MarkupEscape(std::string_view text, size_t at) {
    if (text[at] != '&') return {};
    const std::string_view rest = text.substr(at + 1);
    // A named reference: its name ends at the semicolon, looked for within kLongestReferenceName +
    // 1 bytes, so a longer name and "&;" are none; "&amp;" has semi 3 and takes 5 bytes. A lone
    // "&" at the end falls through to the size test below.
    if (!rest.empty() && rest[0] != '#') {
        const size_t semi = rest.substr(0, kLongestReferenceName + 1).find(';');
        if (semi == std::string_view::npos || semi == 0) return {};
        // The value NamedReference gives goes through Character, so a result of 0 reads as none.
        return Character(NamedReference(rest.substr(0, semi)), 1 + semi + 1);
    }
    if (rest.size() < 3) return {};
    const bool hex = rest[1] == 'x' || rest[1] == 'X';
    const size_t first = hex ? 2 : 1;
    // The semicolon is looked for from the first digit; "&#x0010FFFF;" has first 2 and semi 10,
    // taking twelve bytes, and semi == first means no digits.
    const size_t semi = rest.substr(0, first + kMaxRefDigits + 1).find(';', first);
    if (semi == std::string_view::npos || semi == first) return {};
    const std::optional<uint64_t> rune = unicode::ParseInteger<uint64_t>(
        rest.substr(first, semi - first), {.sign = unicode::Sign::None, .base = hex ? 16 : 10});
    // A digit string that ParseInteger does not accept, as in "&#3a;", is none.
    if (!rune) return {};
    return Character(*rune, 1 + semi + 1);
}

Escape PercentEscape(std::string_view text, size_t at) {
    // "+" stands for a blank and needs no byte after it.
    if (text[at] == '+') return OneByte(' ', 1);
    if (text[at] != '%') return {};
    const int64_t v = HexValue(text, at + 1, 2);
    // v <= 0 rejects both a missing hex digit and "%00"; the escape takes three bytes.
    if (v <= 0) return {};
    return OneByte(static_cast<char>(v), 3);
}

bool Quote(char c) {
    return c == '\'' || c == '"';
}

Escape DoubledQuote(std::string_view text, size_t at) {
    if (!Quote(text[at]) || at + 1 >= text.size() || text[at + 1] != text[at]) return {};
    // A quote after a backslash is the backslash's escape of it.
    size_t backslashes = 0;
    while (backslashes < at && text[at - 1 - backslashes] == '\\') ++backslashes;
    // An odd run of backslashes before the first quote escapes it, so the pair is not a doubled
    // quote; an even run, as in a\\'' , escapes only itself.
    if (backslashes % 2 == 1) return {};
    // The pair reads as one quote taking two bytes, so "'''" reads its first two as one quote and
    // leaves the third.
    return OneByte(text[at], 2);
}

Escape BacktickEscape(std::string_view text, size_t at) {
    if (text[at] != '`' || at + 1 >= text.size()) return {};
    const char e = text[at + 1];
    // Parallel strings as in BackslashEscape; 'e' reads as the ESC control byte.
    static constexpr std::string_view from = "\"'$`abefnrtv", to = "\"'$`\a\b\x1b\f\n\r\t\v";
    const size_t k = from.find(e);
    if (k != std::string_view::npos) return OneByte(to[k], 2);
    if (e != 'u' || at + 2 >= text.size() || text[at + 2] != '{') return {};
    // `u{H} with one to six hex digits.
    const size_t close = text.substr(at + 3, 7).find('}');
    // The closing brace is looked for in the seven bytes after "{", so at most six digits stand
    // before it; "`u{}" is none.
    if (close == std::string_view::npos || close == 0) return {};
    const int64_t rune = HexValue(text, at + 3, close);
    // The escape takes "`u{", the digits and "}"; "`u{e9}" has close 2 and takes six bytes.
    return rune < 0 ? Escape{} : Character(static_cast<uint64_t>(rune), 3 + close + 1);
}

// '\'' and '"'"', each a single quote inside single quotes.
Escape ShellQuote(std::string_view text, size_t at) {
    const std::string_view rest = text.substr(at);
    // '\'' takes four bytes and '"'"' five, each writing one quote.
    if (rest.substr(0, 4) == "'\\''") return OneByte('\'', 4);
    if (rest.substr(0, 5) == "'\"'\"'") return OneByte('\'', 5);
    return {};
}

// Whether an escape of the kind may start at `at`, told from its first two
// bytes: most bytes that can start one start none (a quote that is not
// doubled, a backslash before a letter of a path), and the scan passes them
// over at little cost.
bool MayStart(std::string_view text, size_t at, Escapes kind) {
    const char c = text[at];
    // A NUL stands for the end of the text; no kind's second byte can be a NUL, so a real NUL
    // after c rules out an escape too.
    const char next = at + 1 < text.size() ? text[at + 1] : '\0';
    switch (kind) {
        case Escapes::Json:
            return next != '\0' &&
                   std::string_view("\"\\/bfnrtu").find(next) != std::string_view::npos;
        case Escapes::Backslash:
            return next != '\0' &&
                   (AsciiPunctuation(next) || OctalDigit(next) ||
                    std::string_view("bfnrtuxU").find(next) != std::string_view::npos);
        case Escapes::Markup:
            return next != '\0' && next != ' ';
        case Escapes::Percent:
            // "+" always reads; "%" needs a hex digit next, and EscapeAt checks the second.
            return c == '+' || unicode::HexDigit(next) >= 0;
        case Escapes::DoubledQuotes:
            return next == c;
        case Escapes::Backtick:
            return next != '\0' && next != ' ';
        case Escapes::ShellQuotes:
            // The second byte of '\'' or of '"'"'.
            return next == '\\' || next == '"';
    }
    return false;
}

std::string_view Starts(Escapes kind) {
    // The bytes that can begin an escape of the kind; none has more than three, the size of next_.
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
        case Escapes::Backtick:
            return "`";
        case Escapes::ShellQuotes:
            break;
    }
    return "'";
}

}  // namespace

// At most 15 digits keep the value below 16^15, which fits int64_t; the length checks come before
// any byte is read, and zero digits give 0.
int64_t HexValue(std::string_view text, size_t at, size_t digits) {
    if (digits > 15 || at > text.size() || text.size() - at < digits) return -1;
    int64_t v = 0;
    for (size_t k = 0; k < digits; ++k) {
        const int d = unicode::HexDigit(text[at + k]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

int HexUnit(std::string_view text, size_t at) {
    // Four digits are at most 0xFFFF, so the narrowing keeps the value, and -1 passes through.
    return static_cast<int>(HexValue(text, at, 4));
}

bool IsHighSurrogate(int unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(int unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

Escape EscapeAt(std::string_view text, size_t at, Escapes kind) {
    // An offset at or past the end is none, so callers may pass any offset.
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
            return DoubledQuote(text, at);
        case Escapes::Backtick:
            return BacktickEscape(text, at);
        case Escapes::ShellQuotes:
            return ShellQuote(text, at);
    }
    return {};
}

EscapeScan::EscapeScan(std::string_view text, Escapes kind)
    : text_(text), kind_(kind), starts_(Starts(kind)) {
    // find returns npos when a byte is absent, which min turns into the text's size, the mark for
    // none left.
    for (size_t k = 0; k < starts_.size(); ++k)
        next_[k] = std::min(text_.find(starts_[k]), text_.size());
}

size_t EscapeScan::Next(size_t from, Escape& e) {
    for (;;) {
        size_t best = text_.size();
        for (size_t k = 0; k < starts_.size(); ++k) {
            // Only a cached offset behind `from` is searched again, and from `from`, so each find
            // covers bytes no earlier find did and `from` must never go back.
            if (next_[k] < from) next_[k] = std::min(text_.find(starts_[k], from), text_.size());
            best = std::min(best, next_[k]);
        }
        if (best >= text_.size()) return text_.size();
        // The cheap two-byte test drops most candidates before the full reader runs.
        if (MayStart(text_, best, kind_)) {
            e = EscapeAt(text_, best, kind_);
            if (e.size != 0) return best;
        }
        // A candidate that starts no escape is passed over and the search goes on from the byte
        // after it.
        from = best + 1;
    }
}

std::optional<ReadText> ReadEscapes(std::string_view text, Escapes kind) {
    std::optional<ReadText> out;
    EscapeScan scan(text, kind);
    Escape e;
    size_t done = 0;  // the bytes before it are read
    for (size_t at = scan.Next(0, e); at < text.size(); at = scan.Next(done, e)) {
        // The output is made only at the first escape, so a text with none returns nothing; it is
        // reserved at the text's size because a reading is never longer.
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
    // The trailing run, then the end, so the reading's end maps to the text's end.
    out->at.Note(out->text.size(), done, 1);
    out->text.append(text.substr(done));
    out->at.Note(out->text.size(), text.size(), 1);
    return out;
}

}  // namespace quillet::nvxlogger
