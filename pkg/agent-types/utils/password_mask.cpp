#include "pkg/agent-types/utils/password_mask.h"

#include <algorithm>

#include "pkg/agent-types/utils/mask_cover.h"
#include "pkg/agent-types/utils/secrets.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"

namespace quillet::utils {

namespace {

constexpr size_t npos = std::string_view::npos;

// The longest tag of a dollar quote and the most # of a raw string: no real
// one is longer, and each search for its closer stays linear.
constexpr size_t kMaxTag = 64;

// Keys on one line beyond this many hide the rest of their text: no real
// line holds so many, and each key's own reading stays bounded.
constexpr size_t kMaxKeysOnLine = 16;

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

bool LineEnd(char c) {
    return c == '\n' || c == '\r';
}

bool Space(char c) {
    return Blank(c) || LineEnd(c) || c == '\v' || c == '\f';
}

bool Quote(char c) {
    return c == '"' || c == '\'';
}

using unicode::AsciiEqualFold;
using unicode::AsciiLower;

bool NameChar(char c) {
    return unicode::AsciiAlnum(c) || c == '_' || c == '-' || c == '.';
}

// Whether the word stands at `at`, in any case.
bool StartsNoCase(std::string_view text, size_t at, std::string_view word) {
    return at <= text.size() && unicode::AsciiHasPrefixFold(text.substr(at), word);
}

// The length of the password word (password, passwd, pwd) at `at`, or 0.
size_t WordAt(std::string_view p, size_t at) {
    if (AsciiLower(p[at]) != 'p') return 0;
    if (StartsNoCase(p, at, "password")) return 8;
    if (StartsNoCase(p, at, "passwd")) return 6;
    return StartsNoCase(p, at, "pwd") ? 3 : 0;
}

// The keys of one text in one pass forward. Where the scan stands (the
// line, the tag it is in, how far the text is hidden) is kept as it moves,
// so that no key looks back over the text.
class KeyMask {
  public:
    // text as read; with a JSON document (json) at maps its bytes to the
    // document, whose own quotes end each of its texts.
    KeyMask(std::string_view text, const OffsetMap* at, std::string_view json, MaskCover& cover)
        : p_(text), at_(at), json_(json), cover_(cover) {}

    void Run() {
        for (size_t i = 0; i < p_.size();) {
            const size_t w = WordAt(p_, i);
            if (w != 0) {
                i = Key(i, w);
            } else if (p_[i] == ':' && p_.compare(i, 3, "://") == 0) {
                Url(i);
                i += 3;
            } else {
                ++i;
            }
        }
    }

  private:
    size_t Written(size_t i) const { return at_ ? (*at_)[i] : i; }

    // A quote of the JSON document itself: the start or end of a text.
    bool Bound(size_t i) const { return !json_.empty() && json_[Written(i)] == '"'; }

    // Moves the scan's state to `to`.
    void Track(size_t to) {
        for (; tracked_ < to; ++tracked_) {
            const char c = p_[tracked_];
            if (c == '"' && Bound(tracked_)) {
                tagOpen_ = npos;
                tagQuote_ = 0;
            }
            if (LineEnd(c) || (c == '"' && Bound(tracked_))) {
                lineStart_ = tracked_ + 1;
                ++line_;
                quotes_[0] = quotes_[1] = false;
            } else if (c == '<') {
                // No tag holds a "<": the one before it opened none.
                const char n = tracked_ + 1 < p_.size() ? p_[tracked_ + 1] : 0;
                tagOpen_ = unicode::AsciiLetter(n) || n == '_' ? tracked_ : npos;
                tagQuote_ = 0;
            } else if (tagQuote_ != 0) {
                if (c == tagQuote_) tagQuote_ = 0;
            } else if (tagOpen_ != npos && Quote(c) && tagEquals_) {
                // A ">" inside an attribute's value does not end the tag.
                tagQuote_ = c;
                tagQuoteAt_ = tracked_;
            } else if (c == '>') {
                tagOpen_ = npos;
            }
            if (lineStart_ == tracked_ + 1) {
                escaped_ = false;
            } else {
                if (Quote(c) && !escaped_) quotes_[c == '\''] = !quotes_[c == '\''];
                escaped_ = c == '\\' && !escaped_;
            }
            if (!Space(c)) tagEquals_ = c == '=';
        }
    }

    // The end of the text that `at` stands in: the next quote of the JSON
    // document, or the end.
    size_t TextEnd(size_t at) {
        if (json_.empty()) return limit_ = p_.size();
        if (haveLimit_ && limit_ >= at) return limit_;
        size_t j = at;
        while ((j = p_.find('"', j)) != npos && !Bound(j)) ++j;
        haveLimit_ = true;
        return limit_ = j == npos ? p_.size() : j;
    }

    // The first c in [from, end of the text), or the end of the text.
    size_t FindIn(char c, size_t from) const {
        return std::min(p_.substr(0, limit_).find(c, from), limit_);
    }

    size_t LineEndFrom(size_t x) const {
        for (; x < limit_; ++x)
            if (LineEnd(p_[x])) return x;
        return limit_;
    }
    // The start of the line after the line end at e.
    size_t NextLine(size_t e) const {
        return p_[e] == '\r' && e + 1 < limit_ && p_[e + 1] == '\n' ? e + 2 : e + 1;
    }
    // The end of the line that holds `at`.
    size_t LineOf(size_t at) const { return at >= limit_ ? limit_ : LineEndFrom(at); }

    // The start of the first line after the line end at e for which
    // found(start, end) holds, or the end of the text.
    template <class Found>
    size_t FindLine(size_t e, Found&& found) const {
        while (e < limit_) {
            const size_t s = NextLine(e);
            e = LineEndFrom(s);
            if (found(s, e)) return s;
        }
        return limit_;
    }

    // Whether a key at the scan's place (a line ending at lineEnd) is read:
    // not when the text is hidden to its end or the key's line lies inside a
    // run of lines hidden whole; past the keys a line may hold, the rest of
    // the text is hidden.
    bool Admit(size_t from, size_t lineEnd) {
        if (covered_ >= limit_) return false;
        if (lineEnd < covered_ && line_ != coveredLine_) return false;
        if (keysLine_ != line_) {
            keysLine_ = line_;
            keys_ = 0;
        }
        if (++keys_ <= kMaxKeysOnLine) return true;
        Cover(from, limit_);
        return false;
    }

    void Cover(size_t from, size_t to) {
        from = std::max(from, covered_);
        if (to <= from) return;
        CoverRange(cover_, Written(from), Written(to));
        covered_ = to;
        coveredLine_ = line_;
    }

    size_t CurrentLineEnd(size_t at) {
        if (lineEndOf_ != line_) {
            lineEndOf_ = line_;
            lineEnd_ = LineEndFrom(at);
        }
        return lineEnd_;
    }

    size_t Key(size_t i, size_t w) {
        size_t ks = i;
        while (ks > 0 && NameChar(p_[ks - 1])) --ks;
        size_t ke = i + w;
        while (ke < p_.size() && NameChar(p_[ke])) ++ke;
        Track(ks);
        TextEnd(ks);
        const size_t lineEnd = CurrentLineEnd(ks);
        if (!Admit(ke, lineEnd) || EndTagName(ks, ke, lineEnd)) return ke;
        const size_t v = AfterSeparator(ks, ke, lineEnd, AttributeClose(ke, lineEnd));
        // The key's line, the next one and the deeper ones, whatever they
        // hold; an opened value or tag to its closer.
        size_t end = std::max(NextLineEnd(lineEnd), DeeperLinesEnd(lineEnd));
        size_t backtick = npos;
        end = std::max(end, OpenedEnd(v, lineEnd, false, backtick));
        end = std::max(end, BeforeKeyEnd(ks, lineEnd));
        // A key's line that ends at its separator: what the next line opens.
        if (EndsAtSeparator(ke, v, lineEnd))
            end = std::max(end, NextLineOpenedEnd(lineEnd, backtick));
        end = std::max(end, TagEnd(ks, ke, lineEnd));
        Cover(v, Continued(end, backtick));
        return ke;
    }

    // scheme://user:password@host: from the password on.
    void Url(size_t i) {
        Track(i);
        TextEnd(i);
        const size_t lineEnd = CurrentLineEnd(i);
        size_t colon = i + 3;
        while (colon < lineEnd && p_[colon] != ':' && !Space(p_[colon]) &&
               std::string_view("/?#@\"'<>").find(p_[colon]) == npos)
            ++colon;
        if (colon >= lineEnd || p_[colon] != ':') return;
        if (atSign_ == npos || atSign_ <= colon) atSign_ = std::min(p_.find('@', colon), p_.size());
        if (stop_ == npos || stop_ <= colon)
            stop_ = std::min(p_.find_first_of(" \t\r\n\"'<>", colon), p_.size());
        if (atSign_ >= std::min(stop_, lineEnd) || !Admit(colon + 1, lineEnd)) return;
        Cover(colon + 1, Continued(lineEnd));
    }

    // </password>, </cfg:Password >: an end tag, whose name carries no value.
    bool EndTagName(size_t ks, size_t ke, size_t lineEnd) const {
        size_t j = ks;
        while (j > 0 && (NameChar(p_[j - 1]) || p_[j - 1] == ':')) --j;
        if (j < 2 || p_[j - 1] != '/' || p_[j - 2] != '<') return false;
        while (ke < lineEnd && Blank(p_[ke])) ++ke;
        return ke < lineEnd && p_[ke] == '>';
    }

    // Whether the key stands in a quoted attribute value that opened on the
    // key's line: then its closing quote ends the name, and opens nothing.
    bool InAttribute() const {
        return tagOpen_ != npos && tagQuote_ != 0 && tagQuoteAt_ >= lineStart_;
    }
    // The quote that closes the attribute value holding the key, on the
    // key's line and followed by what goes on in a tag (blanks and a ">", a
    // "/" or another attribute's name and "="), or npos: any other quote may
    // open a value as well.
    size_t AttributeClose(size_t ke, size_t lineEnd) const {
        if (!InAttribute()) return npos;
        const size_t q = p_.substr(0, lineEnd).find(tagQuote_, ke);
        if (q == npos) return npos;
        size_t k = q + 1;
        while (k < lineEnd && Blank(p_[k])) ++k;
        if (k < lineEnd && (p_[k] == '>' || p_[k] == '/')) return q;
        const size_t name = k;
        while (k < lineEnd && NameChar(p_[k])) ++k;
        if (k == name) return npos;
        while (k < lineEnd && Blank(p_[k])) ++k;
        return k < lineEnd && p_[k] == '=' ? q : npos;
    }

    // Whether the quote at k closes a string that the key at ks stands in:
    // one of its kind opens the key (the scan is at ks) or an odd number of
    // them, not after a backslash, stand before it on its line.
    bool ClosesKeyString(size_t ks, size_t k) const {
        if (!Quote(p_[k])) return false;
        return (ks > 0 && p_[ks - 1] == p_[k]) || quotes_[p_[k] == '\''];
    }

    // Where the value starts after the key: past the quote that closes the
    // string or the attribute value it stands in, the "]" or "}" of an index
    // before a separator, blanks, one of = : := => , > and blanks; past the
    // attribute's closing quote there too.
    size_t AfterSeparator(size_t ks, size_t ke, size_t lineEnd, size_t attributeClose) const {
        size_t k = ke;
        if (k == attributeClose) {
            ++k;
        } else {
            // The quote that closes the string the key stands in; then the
            // "]" or "}" of an index (and the quote of "${...}") where a
            // separator follows it.
            if (k < lineEnd && ClosesKeyString(ks, k)) ++k;
            if (k < lineEnd && (p_[k] == ']' || p_[k] == '}')) {
                size_t j = k + 1;
                if (j < lineEnd && ClosesKeyString(ks, j)) ++j;
                size_t b = j;
                while (b < lineEnd && Blank(p_[b])) ++b;
                if (b < lineEnd && std::string_view("=:,>").find(p_[b]) != npos) k = j;
            }
        }
        while (k < lineEnd && Blank(p_[k])) ++k;
        if (k + 1 < lineEnd &&
            ((p_[k] == ':' && p_[k + 1] == '=') || (p_[k] == '=' && p_[k + 1] == '>'))) {
            k += 2;
        } else if (k < lineEnd && std::string_view("=:,>").find(p_[k]) != npos) {
            ++k;
        }
        while (k < lineEnd && Blank(p_[k])) ++k;
        if (k == attributeClose) {
            ++k;
            while (k < lineEnd && Blank(p_[k])) ++k;
        }
        return k;
    }

    // How a quoted text escapes its quote: a backslash (C, shells, JSON) or
    // a backtick (PowerShell) takes the byte after it; in every reading a
    // doubled quote stands for one (SQL, C# verbatim strings, YAML), but not
    // in a backtick string (Go, JavaScript, shells).
    enum class Escape { None, Backslash, Backtick };

    static bool Escapes(char c, Escape e) {
        return (e == Escape::Backslash && c == '\\') || (e == Escape::Backtick && c == '`');
    }

    // The closing quote q after `from` in one reading. In a single-quoted
    // text the shell's '\'' and '"'"' (a quote put between two strings)
    // close nothing.
    size_t QuoteClose(size_t from, char q, Escape escape, bool doubled = true) const {
        for (size_t j = from; j < limit_; ++j) {
            if (Escapes(p_[j], escape)) {
                ++j;
            } else if (q == '\'' && p_.compare(j, 4, "'\\''") == 0) {
                j += 3;
            } else if (q == '\'' && p_.compare(j, 5, "'\"'\"'") == 0) {
                j += 4;
            } else if (p_[j] == q) {
                if (doubled && j + 1 < limit_ && p_[j + 1] == q) {
                    ++j;
                    continue;
                }
                return j;
            }
        }
        return limit_;
    }
    size_t TripleClose(size_t from, char q, Escape escape) const {
        for (size_t j = from; j < limit_; ++j) {
            if (Escapes(p_[j], escape)) {
                ++j;
            } else if (p_[j] == q && j + 2 < limit_ && p_[j + 1] == q && p_[j + 2] == q) {
                return j;
            }
        }
        return limit_;
    }
    // The latest closer that any reading allows.
    size_t LatestClose(size_t from, char q, bool triple) const {
        size_t closer = 0;
        for (const Escape e : {Escape::None, Escape::Backslash, Escape::Backtick})
            closer = std::max(closer, triple ? TripleClose(from, q, e) : QuoteClose(from, q, e));
        return closer;
    }
    // The bracket that closes the one at `b`, quotes passed over or not.
    size_t BracketClose(size_t b, bool quotes) const {
        size_t depth = 0;
        for (size_t j = b; j < limit_; ++j) {
            const char c = p_[j];
            if (quotes && Quote(c)) {
                j = QuoteClose(j + 1, c, Escape::Backslash);
            } else if (c == '[' || c == '{' || c == '(') {
                ++depth;
            } else if ((c == ']' || c == '}' || c == ')') && --depth == 0) {
                return j;
            }
        }
        return limit_;
    }
    size_t LatestBracketClose(size_t b) const {
        return std::max(BracketClose(b, true), BracketClose(b, false));
    }

    // The first line after the line end at lineEnd that holds the tag as a
    // whole word after its blanks (and, with margin, a "|" and a "-").
    size_t TagLine(size_t lineEnd, std::string_view tag, bool margin) const {
        return FindLine(lineEnd, [&](size_t s, size_t e) {
            auto blanks = [&] {
                while (s < e && Blank(p_[s])) ++s;
            };
            blanks();
            if (margin) {
                if (s < e && p_[s] == '|') ++s;
                blanks();
                if (s < e && p_[s] == '-') ++s;
                blanks();
            }
            return p_.compare(s, tag.size(), tag) == 0 &&
                   (s + tag.size() >= e || !NameChar(p_[s + tag.size()]));
        });
    }
    // The word of letters, digits and "_" at k, k moved past it.
    std::string_view Word(size_t& k, size_t lineEnd) const {
        const size_t t = k;
        while (k < lineEnd && (unicode::AsciiAlnum(p_[k]) || p_[k] == '_')) ++k;
        return p_.substr(t, k - t);
    }
    // <<TAG, <<-TAG, <<~TAG, <<'TAG', <<<TAG: the line of the tag.
    size_t HereDocClose(size_t v, size_t lineEnd) const {
        size_t k = v + 2;
        if (k < lineEnd && p_[k] == '<') ++k;
        if (k < lineEnd && (p_[k] == '-' || p_[k] == '~')) ++k;
        while (k < lineEnd && (Blank(p_[k]) || Quote(p_[k]))) ++k;
        const std::string_view tag = Word(k, lineEnd);
        return tag.empty() ? v : TagLine(lineEnd, tag, false);
    }
    // @(TAG), @("TAG"), @(TAG:json/L) (Puppet): the line of the tag, where
    // the parenthesis holds such a tag alone; else v.
    size_t MarginHereDocClose(size_t v, size_t lineEnd) const {
        size_t k = v + 2;
        const bool quoted = k < lineEnd && p_[k] == '"';
        if (quoted) ++k;
        if (k >= lineEnd || !(unicode::AsciiLetter(p_[k]) || p_[k] == '_')) return v;
        const std::string_view tag = Word(k, lineEnd);
        if (quoted && (k >= lineEnd || p_[k++] != '"')) return v;
        if (k < lineEnd && (p_[k] == ':' || p_[k] == '/')) {
            while (k < lineEnd && p_[k] != ')') ++k;
        }
        if (k >= lineEnd || p_[k] != ')') return v;
        return TagLine(lineEnd, tag, true);
    }
    // @' and @" at the end of their line (PowerShell): the line that starts
    // with '@ or "@.
    size_t HereStringClose(size_t q, size_t lineEnd) const {
        const char close[] = {p_[q], '@'};
        const std::string_view closer(close, 2);
        return FindLine(lineEnd, [&](size_t s, size_t e) {
            while (s < e && Blank(p_[s])) ++s;
            return p_.compare(s, 2, closer) == 0;
        });
    }

    bool BlankTo(size_t k, size_t lineEnd) const {
        while (k < lineEnd && Blank(p_[k])) ++k;
        return k >= lineEnd;
    }

    // The byte that closes a delimiter of q{} %w[] and the like: the other
    // of a bracket pair, the same byte for / | ! #, else 0.
    static char DelimiterClose(char d) {
        switch (d) {
            case '(':
                return ')';
            case '[':
                return ']';
            case '{':
                return '}';
            case '<':
                return '>';
            case '/':
            case '|':
            case '!':
            case '#':
                return d;
            default:
                return 0;
        }
    }
    // The closer of the delimiter at d: its pair, nested pairs counted, or
    // the same byte again; the later of the readings with and without
    // backslash escapes.
    size_t DelimitedClose(size_t d) const {
        const char open = p_[d], close = DelimiterClose(open);
        if (open == close)
            return std::max(QuoteClose(d + 1, close, Escape::None, false),
                            QuoteClose(d + 1, close, Escape::Backslash, false));
        size_t latest = 0;
        for (const Escape e : {Escape::None, Escape::Backslash}) {
            size_t depth = 0, j = d;
            for (; j < limit_; ++j) {
                if (Escapes(p_[j], e)) {
                    ++j;
                } else if (p_[j] == open) {
                    ++depth;
                } else if (p_[j] == close && --depth == 0) {
                    break;
                }
            }
            latest = std::max(latest, std::min(j, limit_));
        }
        return latest;
    }
    // q qq qw (Perl) and % %q %Q %w %W %i %I (Ruby) at k, and a delimiter:
    // its closer, or npos.
    size_t WordQuoteClose(size_t k, size_t lineEnd) const {
        if (p_[k] == 'q') {
            if (k + 1 < lineEnd && (p_[k + 1] == 'q' || p_[k + 1] == 'w')) ++k;
        } else if (k + 1 < lineEnd && std::string_view("qQwWiI").find(p_[k + 1]) != npos) {
            ++k;
        }
        ++k;
        if (k >= lineEnd || DelimiterClose(p_[k]) == 0) return npos;
        // A bare % takes brackets alone.
        if (p_[k - 1] == '%' && p_[k] == DelimiterClose(p_[k])) return npos;
        return DelimitedClose(k);
    }
    // r#"..."#, br##"..."##, #"..."# (Rust, Swift): the quote followed by as
    // many #; npos where no quote follows the #s at k.
    size_t RawQuoteClose(size_t k, size_t lineEnd) const {
        size_t n = 0;
        while (k + n < lineEnd && p_[k + n] == '#') ++n;
        if (n > kMaxTag || k + n >= lineEnd || p_[k + n] != '"') return npos;
        for (size_t j = k + n + 1; (j = FindIn('"', j)) < limit_; ++j) {
            size_t m = 0;
            while (m < n && j + 1 + m < limit_ && p_[j + 1 + m] == '#') ++m;
            if (m == n) return j;
        }
        return limit_;
    }
    // $tag$ and $$ (SQL dollar quotes): the same tag again; npos where no
    // such tag stands at k.
    size_t DollarQuoteClose(size_t k, size_t lineEnd) const {
        size_t e = k + 1;
        if (e < lineEnd && (unicode::AsciiLetter(p_[e]) || p_[e] == '_')) Word(e, lineEnd);
        if (e - k > kMaxTag || e >= lineEnd || p_[e] != '$') return npos;
        const std::string_view tag = p_.substr(k, e + 1 - k);
        const size_t close = p_.substr(0, limit_).find(tag, e + 1);
        return close == npos ? limit_ : close;
    }
    // <name ...>: the "<" of its end tag, or the ">" of an empty element;
    // npos where no tag stands at k.
    size_t ElementClose(size_t k, size_t lineEnd) const {
        if (k + 1 >= lineEnd || !(unicode::AsciiLetter(p_[k + 1]) || p_[k + 1] == '_')) return npos;
        const size_t close = TagCloseFrom(k);
        if (close >= limit_) return npos;
        if (p_[close - 1] == '/') return close;
        return ElementEnd(close + 1, NameAt(k + 1));
    }

    // What closes an opened value; kOpeners names what opens each.
    enum class Closer {
        Quote,
        Triple,
        HereString,
        Backtick,
        RawQuote,
        DollarQuote,
        MarginHereDoc,
        Bracket,
        HereDoc,
        WordQuote,
        Element,
        EndDefine,
    };
    // Where an opener stands: where the value starts, at the start of the
    // line after a key's line that ends at its separator (there the
    // value-openers too), or before the key on its line.
    enum class Where { Value, NextLine, BeforeKey };
    struct Opener {
        std::string_view open;
        // Bytes of which up to three may stand before it.
        std::string_view prefixes;
        Closer closer;
        Where where;
    };
    // The openers of values that go on over lines, in the order they are
    // tried; where a closer finds that its opener is none there, the next
    // is tried.
    static constexpr std::string_view kStringPrefixes = "rRbBuUfFnNeE@$";
    static constexpr Opener kOpeners[] = {
        // Triple quotes: the same triple quote.
        {"\"\"\"", kStringPrefixes, Closer::Triple, Where::Value},
        {"'''", kStringPrefixes, Closer::Triple, Where::Value},
        // @" @' ending their line (PowerShell here-strings): the line that
        // starts with "@ or '@, or the verbatim string's closing quote.
        {"@\"", "$", Closer::HereString, Where::Value},
        {"@'", "$", Closer::HereString, Where::Value},
        // Quotes, after r b u f N E @ $ (Python, SQL, C#, shells): the latest
        // closer that a backslash, a backtick or a doubled quote as escape
        // allows; '\'' and '"'"' do not close a single-quoted value.
        {"\"", kStringPrefixes, Closer::Quote, Where::Value},
        {"'", kStringPrefixes, Closer::Quote, Where::Value},
        // Backtick strings: the later closer of the readings with and
        // without backslash escapes.
        {"`", "", Closer::Backtick, Where::Value},
        // r#"..."#, #"..."#, up to 64 # (Rust, Swift): a quote and as
        // many #.
        {"#", "rRbBcC", Closer::RawQuote, Where::Value},
        // $tag$ $$ (SQL dollar quotes): the same tag.
        {"$", "", Closer::DollarQuote, Where::Value},
        // @(TAG) @("TAG") (Puppet): the line holding the tag after blanks, a
        // "|" and a "-", or the bracket's pair, whichever comes later.
        {"@(", "", Closer::MarginHereDoc, Where::Value},
        // Brackets, also $( ${ @( @{ @[: the matching bracket, with quotes
        // passed over or not.
        {"(", "$@", Closer::Bracket, Where::Value},
        {"[", "$@", Closer::Bracket, Where::Value},
        {"{", "$@", Closer::Bracket, Where::Value},
        // <<TAG <<-TAG <<~TAG <<<TAG, the tag quoted or not: the line holding
        // the tag as a whole word.
        {"<<", "", Closer::HereDoc, Where::Value},
        // q qq qw (Perl), % %q %Q %w %W %i %I (Ruby) and a delimiter: its
        // bracket's pair or the same byte of / | ! # (a bare % takes
        // brackets alone).
        {"q", "", Closer::WordQuote, Where::Value},
        {"%", "", Closer::WordQuote, Where::Value},
        // An element starting the next line: its end tag.
        {"<", "", Closer::Element, Where::NextLine},
        // define NAME (make): the line of endef.
        {"define", "", Closer::EndDefine, Where::BeforeKey},
    };

    // The closer of the opener o found at k, or npos where o opens nothing
    // there.
    size_t Close(const Opener& o, size_t k, size_t lineEnd, size_t& backtick) const {
        switch (o.closer) {
            case Closer::Triple:
                return LatestClose(k + 3, p_[k], true);
            case Closer::HereString:
                if (!BlankTo(k + 2, lineEnd)) return npos;
                return std::max(HereStringClose(k + 1, lineEnd),
                                LatestClose(k + 2, p_[k + 1], false));
            case Closer::Quote:
                return LatestClose(k + 1, p_[k], false);
            case Closer::Backtick: {
                const size_t raw = QuoteClose(k + 1, '`', Escape::None, false);
                const size_t closer =
                    std::max(raw, QuoteClose(k + 1, '`', Escape::Backslash, false));
                if (closer == raw && closer < limit_) backtick = closer;
                return closer;
            }
            case Closer::RawQuote:
                return RawQuoteClose(k, lineEnd);
            case Closer::DollarQuote:
                return DollarQuoteClose(k, lineEnd);
            case Closer::MarginHereDoc:
                return std::max(MarginHereDocClose(k, lineEnd), LatestBracketClose(k + 1));
            case Closer::Bracket:
                return LatestBracketClose(k);
            case Closer::HereDoc:
                return HereDocClose(k, lineEnd);
            case Closer::WordQuote:
                return WordQuoteClose(k, lineEnd);
            case Closer::Element:
                return ElementClose(k, lineEnd);
            case Closer::EndDefine:
                return TagLine(lineEnd, "endef", false);
        }
        return npos;
    }

    // The end of the lines that a value opening at v goes on over: the line
    // of its closer, where its own line does not close it. On the line after
    // a key's line that ends at its separator (nextLine) an element opens a
    // value too. Where a backtick string's readings with and without
    // backslash escapes close at one backtick, that is `backtick`.
    size_t OpenedEnd(size_t v, size_t lineEnd, bool nextLine, size_t& backtick) const {
        if (v >= lineEnd) return lineEnd;
        for (const Opener& o : kOpeners) {
            if (o.where == Where::BeforeKey || (o.where == Where::NextLine && !nextLine)) continue;
            size_t k = v;
            while (k < lineEnd && k - v < 3 && o.prefixes.find(p_[k]) != npos) ++k;
            if (k + o.open.size() > lineEnd || p_.compare(k, o.open.size(), o.open) != 0) continue;
            const size_t closer = Close(o, k, lineEnd, backtick);
            if (closer == npos) continue;
            return closer < lineEnd ? lineEnd : LineOf(closer);
        }
        return lineEnd;
    }

    // The end of the lines that an opener standing as a word before the key
    // (define NAME) goes on over, or lineEnd.
    size_t BeforeKeyEnd(size_t ks, size_t lineEnd) const {
        size_t k = ks;
        while (k > lineStart_ && Blank(p_[k - 1])) --k;
        if (k == ks) return lineEnd;
        size_t backtick = npos;
        for (const Opener& o : kOpeners) {
            if (o.where != Where::BeforeKey || k - lineStart_ < o.open.size()) continue;
            const size_t w = k - o.open.size();
            if (p_.compare(w, o.open.size(), o.open) != 0) continue;
            if (w > lineStart_ && !Blank(p_[w - 1])) continue;
            const size_t closer = Close(o, w, lineEnd, backtick);
            if (closer != npos) return std::max(lineEnd, LineOf(closer));
        }
        return lineEnd;
    }

    // Whether the key's line ends at its separator: nothing but blanks after
    // v, or after an end tag right after the key (<key>Password</key>).
    bool EndsAtSeparator(size_t ke, size_t v, size_t lineEnd) const {
        if (BlankTo(v, lineEnd)) return true;
        if (ke + 2 >= lineEnd || p_[ke] != '<' || p_[ke + 1] != '/') return false;
        size_t k = ke + 2;
        while (k < lineEnd && (NameChar(p_[k]) || p_[k] == ':')) ++k;
        return k < lineEnd && p_[k] == '>' && BlankTo(k + 1, lineEnd);
    }

    // The end of the lines that a value opening at the start of the line
    // after the key's line (ending at lineEnd) goes on over, or lineEnd.
    size_t NextLineOpenedEnd(size_t lineEnd, size_t& backtick) const {
        if (lineEnd >= limit_) return lineEnd;
        size_t s = NextLine(lineEnd);
        const size_t e = LineEndFrom(s);
        while (s < e && Blank(p_[s])) ++s;
        return std::max(lineEnd, OpenedEnd(s, e, true, backtick));
    }

    // The ">" that ends the tag whose "<" is at t, its attributes' quotes
    // passed over, or the end of the text where a "<" or the end comes
    // first: then the "<" opens no tag.
    size_t TagCloseFrom(size_t t) const {
        char q = 0;
        bool equals = false;
        for (size_t j = t + 1; j < limit_; ++j) {
            const char c = p_[j];
            if (c == '<') return limit_;
            if (q != 0) {
                if (c == q) q = 0;
            } else if (Quote(c) && equals) {
                q = c;
            } else if (c == '>') {
                return j;
            }
            if (!Space(c)) equals = c == '=';
        }
        return limit_;
    }
    // TagCloseFrom for the tag the scan is in, found once per tag.
    size_t TagClose() {
        if (tagCloseOf_ == tagOpen_) return tagClose_;
        tagCloseOf_ = tagOpen_;
        return tagClose_ = TagCloseFrom(tagOpen_);
    }

    // The element name at n.
    std::string_view NameAt(size_t n) const {
        size_t e = n;
        while (e < limit_ && (NameChar(p_[e]) || p_[e] == ':')) ++e;
        return p_.substr(n, e - n);
    }
    std::string_view TagName() const { return NameAt(tagOpen_ + 1); }

    bool NameEnds(size_t k) const {
        return k >= limit_ || Space(p_[k]) || p_[k] == '>' || p_[k] == '/';
    }

    // The "<" of the end tag of the element whose start tag ends before
    // `from` (elements of the same name inside it counted).
    size_t ElementEnd(size_t from, std::string_view name) const {
        size_t depth = 1;
        for (size_t j = from; (j = FindIn('<', j)) < limit_; ++j) {
            const bool end = j + 1 < limit_ && p_[j + 1] == '/';
            const size_t n = j + (end ? 2 : 1);
            if (p_.compare(n, name.size(), name) != 0 || !NameEnds(n + name.size())) continue;
            if (!end) {
                ++depth;
            } else if (--depth == 0) {
                return j;
            }
        }
        return limit_;
    }

    // <password ...>, <cfg:Password ...>: the key is the tag's name.
    bool NamesElement(size_t ks, size_t ke) const {
        if (!NameEnds(ke)) return false;
        if (ks == tagOpen_ + 1) return true;
        if (ks < tagOpen_ + 3 || p_[ks - 1] != ':') return false;
        for (size_t j = tagOpen_ + 1; j + 1 < ks; ++j)
            if (!NameChar(p_[j])) return false;
        return true;
    }

    // name="Password", key='DbPassword', name="Admin Password": the key
    // stands in the value of the tag's name or key attribute.
    bool NamedByAttribute() const {
        if (!InAttribute()) return false;
        size_t j = tagQuoteAt_;
        while (j > tagOpen_ && Space(p_[j - 1])) --j;
        if (j <= tagOpen_ + 1 || p_[j - 1] != '=') return false;
        --j;
        while (j > tagOpen_ && Space(p_[j - 1])) --j;
        const size_t e = j;
        while (j > tagOpen_ && NameChar(p_[j - 1])) --j;
        const std::string_view name = p_.substr(j, e - j);
        return AsciiEqualFold(name, "name") || AsciiEqualFold(name, "key");
    }

    // The values of the attributes named like value (value, Value,
    // defaultValue) that stand in the tag before the key; once per tag.
    void CoverValueAttributes(size_t ks) {
        if (valuesOf_ == tagOpen_) return;
        valuesOf_ = tagOpen_;
        for (size_t j = tagOpen_ + 1; j < ks;) {
            if (!NameChar(p_[j]) || !Space(p_[j - 1])) {
                ++j;
                continue;
            }
            size_t e = j;
            while (e < ks && NameChar(p_[e])) ++e;
            bool value = false;
            for (size_t k = j; k < e && !value; ++k) value = StartsNoCase(p_, k, "value");
            size_t k = e;
            while (k < ks && Space(p_[k])) ++k;
            if (k < ks && p_[k] == '=') ++k;
            while (k < ks && Space(p_[k])) ++k;
            if (k >= ks || !Quote(p_[k])) {
                j = e;
                continue;
            }
            const size_t close = std::min(p_.substr(0, ks).find(p_[k], k + 1), ks);
            if (value) CoverRange(cover_, Written(k + 1), Written(close));
            j = close + 1;
        }
    }

    // The tag that holds the key: the line of its ">" when its line does not
    // close it; for an element named by the key, the line of its end.
    size_t TagEnd(size_t ks, size_t ke, size_t lineEnd) {
        size_t end = std::max(lineEnd, NameElementEnd(ks, ke));
        if (tagOpen_ == npos || tagOpen_ >= ks) return end;
        // A "<" with no ">" before the next "<" or the end opens no tag.
        const size_t close = TagClose();
        if (close >= limit_) return end;
        if (close > lineEnd) end = std::max(end, LineOf(close));
        const bool byAttribute = NamedByAttribute();
        if (!byAttribute && !NamesElement(ks, ke)) return end;
        if (byAttribute) CoverValueAttributes(ks);
        if (p_[close - 1] == '/') return end;
        return std::max(end, LineOf(ElementEnd(close + 1, TagName())));
    }

    // <name>db.password</name> followed by <value>...</value>: the line of
    // the value's end tag.
    size_t NameElementEnd(size_t ks, size_t ke) const {
        if (ks < 6 || !StartsNoCase(p_, ks - 6, "<name>") || !StartsNoCase(p_, ke, "</name>"))
            return 0;
        size_t w = ke + 7;
        while (w < limit_ && Space(p_[w])) ++w;
        if (!StartsNoCase(p_, w, "<value")) return 0;
        for (size_t j = w; (j = FindIn('<', j + 1)) < limit_;)
            if (StartsNoCase(p_, j, "</value")) return LineOf(j);
        return limit_;
    }

    // The end of the lines below the key's line that are indented deeper
    // than it (blank lines between them included).
    size_t DeeperLinesEnd(size_t lineEnd) const {
        size_t indent = 0;
        while (lineStart_ + indent < lineEnd && Blank(p_[lineStart_ + indent])) ++indent;
        size_t end = lineEnd;
        FindLine(lineEnd, [&](size_t s, size_t e) {
            size_t k = s;
            while (k < e && Blank(p_[k])) ++k;
            if (k == e) return false;
            if (k - s <= indent) return true;
            end = e;
            return false;
        });
        return end;
    }

    // The end of the line after the line end at e, or e at the end of the
    // text.
    size_t NextLineEnd(size_t e) const { return e < limit_ ? LineEndFrom(NextLine(e)) : e; }

    // Whether the line ending at e ends in a continuation mark: "\", a blank
    // and "_" (VBScript, AutoIt), "^" (cmd) or a backtick (PowerShell) that
    // closes no string, blanks after it passed over.
    bool ContinuationAt(size_t e, size_t backtick) const {
        size_t k = e;
        while (k > 0 && Blank(p_[k - 1])) --k;
        if (k == 0) return false;
        const char c = p_[k - 1];
        if (c == '`') return !ClosesString(k - 1, backtick);
        if (c == '\\' || c == '^') return true;
        return c == '_' && k >= 2 && Blank(p_[k - 2]);
    }

    // The start of the line that holds `at`.
    size_t LineStartOf(size_t at) const {
        while (at > 0 && !LineEnd(p_[at - 1]) && !(p_[at - 1] == '"' && Bound(at - 1))) --at;
        return at;
    }

    // Whether the backtick at b, the last of its line, closes a string: not
    // after a blank or a backslash, it is the closer of an opened backtick
    // string (`backtick`), or it pairs with a backtick of its line (an odd
    // number of them before it) that opens a string: at the line's start,
    // after a blank or after one of = ( , : [ {.
    bool ClosesString(size_t b, size_t backtick) const {
        const size_t s = LineStartOf(b);
        if (b > s && (Blank(p_[b - 1]) || p_[b - 1] == '\\')) return false;
        if (b == backtick) return true;
        size_t count = 0, last = npos;
        for (size_t j = s; j < b; ++j) {
            if (p_[j] != '`') continue;
            ++count;
            last = j;
        }
        if (count % 2 == 0) return false;
        return last == s || Blank(p_[last - 1]) ||
               std::string_view("=(,:[{").find(p_[last - 1]) != npos;
    }

    // Past the lines that end in a continuation mark from the line ending
    // at `end`; `backtick` is the closer of an opened backtick string.
    size_t Continued(size_t end, size_t backtick = npos) const {
        while (end < limit_ && ContinuationAt(end, backtick)) end = LineEndFrom(NextLine(end));
        return end;
    }

    std::string_view p_;
    const OffsetMap* at_;
    std::string_view json_;
    MaskCover& cover_;

    size_t tracked_ = 0;
    size_t lineStart_ = 0;
    size_t line_ = 0;
    size_t tagOpen_ = npos;
    char tagQuote_ = 0;
    size_t tagQuoteAt_ = 0;
    bool tagEquals_ = false;
    // Whether an odd number of double and of single quotes, not after a
    // backslash, stand on the line before the scan.
    bool quotes_[2] = {false, false};
    bool escaped_ = false;
    size_t limit_ = 0;
    bool haveLimit_ = false;
    size_t lineEndOf_ = npos, lineEnd_ = 0;
    size_t keysLine_ = npos, keys_ = 0;
    size_t covered_ = 0, coveredLine_ = npos;
    size_t tagCloseOf_ = npos, tagClose_ = 0;
    size_t valuesOf_ = npos;
    size_t atSign_ = npos, stop_ = npos;
};

// The end of a JSON string whose quote is at q: its closing quote (escapes
// read), or the end of the line or of the range.
size_t JsonStringEnd(std::string_view p, size_t q, size_t end) {
    size_t e = q + 1;
    for (; e < end && p[e] != '"' && !LineEnd(p[e]); ++e) {
        if (p[e] == '\\' && e + 1 < end && !LineEnd(p[e + 1])) ++e;
    }
    return e;
}

// The end of the JSON value at k: past the bracket that closes an object or
// list (its strings passed over), or, for a number or word, at the next
// "," "}" "]" quote or line end (a blank does not end it).
size_t JsonValueEnd(std::string_view p, size_t k, size_t end) {
    if (p[k] != '{' && p[k] != '[') {
        while (k < end && !LineEnd(p[k]) && std::string_view(",{}[]\"").find(p[k]) == npos) ++k;
        return k;
    }
    size_t depth = 0;
    for (size_t e = k; e < end; ++e) {
        if (p[e] == '"') {
            e = JsonStringEnd(p, e, end);
        } else if (p[e] == '{' || p[e] == '[') {
            ++depth;
        } else if ((p[e] == '}' || p[e] == ']') && --depth == 0) {
            return e + 1;
        }
    }
    return end;
}

// The members of JSON objects in p[begin, end): a member named like a
// password hides its value whole, and so does the "value" member of an
// object whose "name" or "key" member names a password (before or after
// it), whatever the value is. at maps the bytes to the cover (identity when
// null); in the document itself (document) a value that is no string is
// written as a quoted marker and names are read with their escapes.
void CoverJsonMembers(std::string_view p, size_t begin, size_t end, const OffsetMap* at,
                      bool document, MaskCover& cover) {
    // An object or list that is open where the scan stands. An object's
    // "value" member that is an object or list is open above it until its
    // bracket closes (valueOpen), so that no value is read twice.
    struct Open {
        bool object = false;
        bool named = false;
        bool text = false;
        bool valueOpen = false;
        size_t value = npos, valueEnd = 0;
    };
    auto mark = [&](size_t from, size_t to, bool text) {
        if (to <= from) return;
        const Mark m = text || !document ? kMarker : kQuotedMarker;
        CoverRange(cover, at ? (*at)[from] : from, at ? (*at)[to] : to, m);
    };
    auto close = [&](const Open& o) {
        if (o.named && o.value != npos) mark(o.value, o.valueEnd, o.text);
    };
    auto passwordName = [&](std::string_view name) {
        if (document && name.find('\\') != npos) return IsPasswordName(ReadJson(name).text);
        return IsPasswordName(name);
    };
    // Containers nested deeper than this are hidden whole (deeper counts
    // them, from the first of them at deepFrom): no member inside them is
    // paired with its object.
    constexpr size_t kMaxDepth = 256;
    std::vector<Open> open;
    size_t deeper = 0, deepFrom = 0;
    for (size_t i = begin; i < end;) {
        const char c = p[i];
        if (c == '{' || c == '[') {
            if (open.size() < kMaxDepth) {
                Open o;
                o.object = c == '{';
                open.push_back(o);
            } else if (deeper++ == 0) {
                deepFrom = i;
            }
        } else if (c == '}' || c == ']') {
            if (deeper > 0) {
                if (--deeper == 0) mark(deepFrom, i + 1, false);
            } else if (!open.empty()) {
                close(open.back());
                open.pop_back();
                if (!open.empty() && open.back().valueOpen) {
                    open.back().valueOpen = false;
                    open.back().valueEnd = i + 1;
                }
            }
        }
        if (c != '"') {
            ++i;
            continue;
        }
        const size_t nameEnd = JsonStringEnd(p, i, end);
        size_t k = nameEnd + 1;
        // In a text a member stands on one line.
        auto gap = [document](char c) { return document ? Space(c) : Blank(c); };
        while (k < end && gap(p[k])) ++k;
        if (nameEnd >= end || p[nameEnd] != '"' || k >= end || p[k] != ':') {
            i = nameEnd < end && p[nameEnd] == '"' ? nameEnd + 1 : nameEnd;
            continue;
        }
        const std::string_view name = p.substr(i + 1, nameEnd - i - 1);
        ++k;
        while (k < end && gap(p[k])) ++k;
        if (k >= end) break;
        const bool text = p[k] == '"';
        const bool container = p[k] == '{' || p[k] == '[';
        const bool password = passwordName(name);
        const size_t value = text ? k + 1 : k;
        // A value hidden whole is passed over; any other object or list is
        // read on.
        size_t valueEnd = k;
        if (text)
            valueEnd = JsonStringEnd(p, k, end);
        else if (password || !container)
            valueEnd = JsonValueEnd(p, k, end);
        i = text ? std::min(valueEnd + 1, end) : valueEnd;
        if (password) {
            mark(value, valueEnd, text);
            continue;
        }
        if (open.empty() || deeper > 0 || !open.back().object) continue;
        Open& o = open.back();
        if (AsciiEqualFold(name, "value")) {
            o.value = value;
            o.text = text;
            o.valueOpen = container;
            o.valueEnd = container ? end : valueEnd;
        } else if (text && (AsciiEqualFold(name, "name") || AsciiEqualFold(name, "key")) &&
                   passwordName(p.substr(value, valueEnd - value))) {
            o.named = true;
        }
    }
    if (deeper > 0) mark(deepFrom, end, false);
    for (; !open.empty(); open.pop_back()) close(open.back());
}

}  // namespace

bool IsPasswordName(std::string_view name) {
    for (size_t i = 0; i < name.size(); ++i)
        if (WordAt(name, i) != 0) return true;
    return false;
}

void AppendMaskedConfidential(std::string& out, std::string_view text,
                              const std::vector<std::string>& secrets, TextForm form) {
    MaskCover cover(text.size(), kShown);
    if (form == TextForm::Json) {
        const JsonRead r = ReadJson(text);
        CoverSecretForms(text, &r, secrets, cover);
        KeyMask(r.text, &r.at, text, cover).Run();
        CoverJsonMembers(text, 0, text.size(), nullptr, true, cover);
        // The JSON files that the document's strings hold.
        size_t from = 0;
        for (size_t i = 0; i <= r.text.size(); ++i) {
            if (i < r.text.size() && !(r.text[i] == '"' && text[r.at[i]] == '"')) continue;
            CoverJsonMembers(r.text, from, i, &r.at, false, cover);
            from = i + 1;
        }
    } else {
        CoverSecretForms(text, nullptr, secrets, cover);
        KeyMask(text, nullptr, {}, cover).Run();
        CoverJsonMembers(text, 0, text.size(), nullptr, false, cover);
    }
    AppendMaskedCopy(out, text, cover);
}

std::string MaskConfidential(std::string_view text, const std::vector<std::string>& secrets,
                             TextForm form) {
    std::string out;
    AppendMaskedConfidential(out, text, secrets, form);
    return out;
}

}  // namespace quillet::utils
