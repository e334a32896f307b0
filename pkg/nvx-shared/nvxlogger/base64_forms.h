// A secret inside a Base64-encoded text: a Basic authorization's
// "user:password", a connection string that a tool stored encoded. Its bytes
// start at one of three bit offsets of the encoding (the text before it
// holds 0, 1 or 2 bytes past a whole three), and at each offset the
// characters that its bits alone decide are a literal text: the masks of the
// configured secrets search those, and widen what they find to the whole
// Base64 characters that carry the secret's bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/nvx-shared/nvxlogger/text_search.h"

namespace quillet::nvxlogger {

// No form shorter than this many characters is searched: a short one would
// mask letters of ordinary words everywhere. A secret of three bytes has one
// form (at offset 0), one of four or more bytes has one at each offset.
inline constexpr size_t kShortestBase64Form = 4;

class Base64Forms {
  public:
    Base64Forms() = default;
    // The forms of each non-empty secret at the three offsets, in the
    // standard alphabet and, where that differs, in the URL-safe one ("-"
    // and "_" for "+" and "/").
    explicit Base64Forms(const std::vector<std::string>& secrets);

    // The texts to search beside the secrets (each once).
    const std::vector<std::string>& Texts() const { return texts_; }

    // The runs of text (in order, apart; as SpelledRuns gives them for a
    // search that holds Texts()) widened where a run begins or ends with a
    // form: by the Base64 character before it whose low bits are the
    // secret's first bits (offsets 1 and 2), and by the character after it
    // whose high bits are its last bits, then the "=" padding that ends the
    // encoding there, where the text holds them. A character or "=" counts
    // as it stands or as JSON's \/ and \u00HH or a URL's %HH writes it.
    // Runs that meet are joined; none splits a character or an escape.
    std::vector<TextSearch::Run> Widen(std::string_view text,
                                       std::vector<TextSearch::Run> runs) const;

  private:
    struct Form {
        std::string text;
        bool before = false;  // a character before it carries the secret's first bits
        uint8_t padding = 0;  // a character after it carries its last bits, then this many "="
    };
    std::vector<Form> forms_;
    std::vector<std::string> texts_;
    // The forms with a character before them, and those with one after them
    // and then one or two "=".
    TextSearch begins_, endsOne_, endsTwo_;
};

}  // namespace quillet::nvxlogger
