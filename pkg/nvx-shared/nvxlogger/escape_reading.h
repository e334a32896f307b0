// The readings of a text's escapes: the text as a reader of one writer's
// escapes reads it (JSON's or a C-like backslash, XML's and HTML's character
// references, a URL's percent escapes, quotes doubled inside a string quoted
// with them), with the map back to the text's own bytes. The masks of secrets
// find a secret in each reading, however a writer escaped it.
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
    // Json's and \' (C, JavaScript, Python, a shell's $'...').
    Backslash,
    // XML's and HTML's: &lt; &gt; &amp; &quot; &apos; and the character
    // references &#N; and &#xH; (or &#XH;), of at most 8 digits.
    Markup,
    // A URL's: %XX (hex digits of either case), and "+" for a blank.
    Percent,
    // A quote doubled inside a string quoted with it: '' and "" (SQL,
    // VBScript, cmd, PowerShell, CSV).
    DoubledQuotes,
    // Backslash's, and the quotes that the text then holds doubled: how a JSON
    // text writes a string that doubled its quotes.
    BackslashDoubledQuotes,
};

// One escape as read: the bytes it stands for (one character, or one byte of
// a percent escape) and the bytes of the text it takes.
struct Escape {
    char bytes[4] = {};
    uint8_t size = 0;   // 0: no escape of the kind stands there
    uint8_t taken = 0;  // at most 24 (a surrogate pair's two quotes)

    std::string_view text() const { return {bytes, size}; }
};

// The escape of the kind that starts at byte `at` of text (at < size), read
// as if the escape before it ended there. Malformed escapes are none: a
// backslash before another byte, "\u" without four hex digits, a lone or
// mismatched surrogate, an unknown entity, a reference to U+0000, a
// surrogate or a value above U+10FFFF, "%" without two hex digits. No escape
// reads as a NUL byte. Never reads past the text.
Escape EscapeAt(std::string_view text, size_t at, Escapes kind);

// The escapes of one kind in a text, in order: each call finds the first
// escape at or after `from`, which never goes back, so that one scan over a
// text costs about as much as finding the bytes that can start one ("\\",
// "&", "%" or "+", a quote).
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

// The value of the four hex digits (of either case) at `at`, or -1 where the
// text is shorter or another byte stands among them.
int HexUnit(std::string_view text, size_t at);

bool IsHighSurrogate(int unit);
bool IsLowSurrogate(int unit);

}  // namespace quillet::nvxlogger
