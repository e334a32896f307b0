// The readings of a text's escapes: the text as a reader of one writer's
// escapes reads it (JSON's or a C-like backslash, XML's and HTML's character
// references, a URL's percent escapes, quotes doubled inside a string quoted
// with them, PowerShell's backtick, a shell's quote inside single quotes),
// with the map back to the text's own bytes. The masks of secrets find a
// secret in each reading, and in the readings of readings, however a writer
// escaped it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/nvx-shared/nvxlogger/offset_map.h"

namespace quillet::nvxlogger {

// The escapes that a reading reads; every other byte reads as itself.
enum class Escapes : uint8_t {
    // A JSON string's: \" \\ \/ \b \f \n \r \t and \uXXXX (hex digits of
    // either case; above U+FFFF a surrogate pair of two).
    Json,
    // Json's, and those of C, Python, YAML, Go, Java's properties and the
    // shells: \xHH (two hex digits), \UXXXXXXXX (eight), octal \o, \oo and
    // \ooo (up to 0377), and a backslash before any other ASCII punctuation
    // (\' \# \: \= \$ \` ...) standing for that byte. A \xHH or octal escape
    // of 80 to FF starts, with the escapes of its kind after it, the bytes of a
    // UTF-8 character (C's "\xc3\xa9", bash's $'\303\251'); alone it stands
    // for the character U+0080 to U+00FF, as YAML and Python write them.
    Backslash,
    // XML's and HTML's: the named references of named_references.h (&lt;
    // &amp; &quot; &apos; &eacute; &nbsp; &euro; ...) and the character
    // references &#N; and &#xH; (or &#XH;), of at most 8 digits.
    Markup,
    // A URL's: %XX (hex digits of either case), and "+" for a blank.
    Percent,
    // A quote doubled inside a string quoted with it: '' and "" (SQL,
    // VBScript, cmd, PowerShell, CSV); not a quote that a backslash escapes
    // (\"").
    DoubledQuotes,
    // PowerShell's backtick escapes: `" `' `$ `` and `a `b `e `f `n `r `t `v
    // and `u{H} (one to six hex digits); `0 (a NUL) is not read.
    Backtick,
    // A single quote inside a POSIX shell's single quotes: '\'' and '"'"'.
    ShellQuotes,
};

// The readings that the masks compose, each read on top of the one before:
// every kind but Json, whose escapes Backslash reads too.
inline constexpr Escapes kReadings[] = {Escapes::Backslash, Escapes::Markup,
                                        Escapes::Percent,   Escapes::DoubledQuotes,
                                        Escapes::Backtick,  Escapes::ShellQuotes};

// Whether a reading of the kind is read again in one chain of readings, each
// read on top of the one before. Doubled quotes are not: their second
// reading would read the quote that ends a string with a doubled quote
// before it.
constexpr bool ReadAgain(Escapes kind) {
    return kind != Escapes::DoubledQuotes;
}

// The kind as one bit of a set of kinds.
constexpr unsigned KindBit(Escapes kind) {
    return 1u << static_cast<unsigned>(kind);
}

// The most bytes that one escape takes (four \xHH escapes of a character).
inline constexpr size_t kLongestEscape = 16;

// One escape as read: the bytes it stands for (one character, or one byte of
// a percent escape) and the bytes of the text it takes.
struct Escape {
    char bytes[4] = {};
    uint8_t size = 0;   // 0: no escape of the kind stands there
    uint8_t taken = 0;  // at most kLongestEscape

    std::string_view text() const { return {bytes, size}; }
};

// The escape of the kind that starts at byte `at` of text (at < size), read
// as if the escape before it ended there. Malformed escapes are none: a
// backslash before another byte, "\u" without four hex digits, a lone or
// mismatched surrogate, an unknown entity, a reference to U+0000, a
// surrogate or a value above U+10FFFF, "%" without two hex digits, "\x"
// without two, "\U" without eight. No escape reads as a NUL byte. Never reads
// past the text.
Escape EscapeAt(std::string_view text, size_t at, Escapes kind);

// The escapes of one kind in a text, in order: each call finds the first
// escape at or after `from`, which never goes back, so that one scan over a
// text costs about as much as finding the bytes that can start one ("\\",
// "&", "%" or "+", a quote, a backtick).
class EscapeScan {
  public:
    EscapeScan(std::string_view text, Escapes kind);
    // The offset of that escape (text.size() when none is left), read into e.
    size_t Next(size_t from, Escape& e);

  private:
    std::string_view text_;
    Escapes kind_;
    std::string_view starts_;
    size_t next_[3];  // the next offset of each byte of starts_
};

// A text as a reading reads it, with the offset in the text of each of its
// bytes (and of its end): every byte of a character that an escape writes
// stands for the whole escape.
struct ReadText {
    std::string text;
    OffsetMap at;
};

// The text with every escape of the kind read, left to right, each read from
// where the one before it ends (so "\\u0041" is a backslash and "u0041"); none
// when the text holds no escape of the kind. The reading is never longer than
// the text: every escape takes at least as many bytes as it stands for.
std::optional<ReadText> ReadEscapes(std::string_view text, Escapes kind);

// The value of the `digits` hex digits (of either case, at most 15 of them)
// at `at`, or -1 where the text is shorter or another byte stands among them:
// the one reader of the escapes' fixed runs of hex digits.
int64_t HexValue(std::string_view text, size_t at, size_t digits);
// HexValue of four digits: a \uXXXX escape's unit.
int HexUnit(std::string_view text, size_t at);

bool IsHighSurrogate(int unit);
bool IsLowSurrogate(int unit);

}  // namespace quillet::nvxlogger
