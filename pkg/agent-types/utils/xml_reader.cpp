/*
 * Parses an XML text into a tree of XmlElement values with a recursive-descent Reader that walks
 * the input once by a byte offset. Document skips a byte-order mark and the blanks, comments and
 * processing instructions around one root element; Element reads a start tag and its attributes,
 * then content up to the matching end tag, recursing for children up to a fixed depth. Chars
 * expands references in both attribute values and text. Errors carry the offset where reading
 * stopped, and partly read elements stay attached to their parents.
 */
#include "pkg/agent-types/utils/xml_reader.h"

#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/nvx-shared/unicode/number_text.h"
#include "pkg/nvx-shared/unicode/utf8.h"

namespace quillet::utils {

namespace {

// The root has depth 0, so failing only above 64 allows 65 nested levels.
constexpr int kMaxDepth = 64;

// ASCII letters and digits, "_", "-", ".", ":" and any byte of 0x80 or above, so multi-byte UTF-8
// names pass without decoding; there is no separate rule for a name's first character.
bool IsNameChar(char c) {
    return unicode::AsciiAlnum(c) || c == '_' || c == '-' || c == '.' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Only the four white-space characters of XML, unlike the Unicode IsSpace of strings.h.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Keeps the part after the last colon: "soap:Body" gives "Body", and "a:b:c" gives "c".
std::string LocalName(std::string_view qname) {
    size_t colon = qname.rfind(':');
    return std::string(colon == std::string_view::npos ? qname : qname.substr(colon + 1));
}

class Reader {
  public:
    explicit Reader(std::string_view text) : s_(text) {}

    result::Result<XmlElement> Document() {
        // Skips a UTF-8 byte-order mark so that it is not taken for content before the root.
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
        if (auto err = Misc()) return err;
        // Anything other than "<" after the prologue, an empty text included, means there is no
        // root.
        if (pos_ >= s_.size() || s_[pos_] != '<') return Fail("no root element");
        XmlElement root;
        bool opened = false;
        // opened is not needed here: the root is returned beside the error in any case, empty when
        // its start tag failed.
        if (auto err = Element(root, 0, opened)) return {std::move(root), std::move(err)};
        if (auto err = Misc()) return {std::move(root), std::move(err)};
        // Only blanks, comments and processing instructions may follow the root.
        if (pos_ != s_.size()) return {std::move(root), Fail("text after the root element")};
        return root;
    }

  private:
    result::Error Fail(const std::string& what) const {
        return result::Error(gofmt::Sprintf("XML syntax error at offset %d: %s", pos_, what));
    }

    // substr shortens the view near the end, so a pattern longer than what is left simply does not
    // match.
    bool Starts(std::string_view p) const { return s_.substr(pos_, p.size()) == p; }

    void Spaces() {
        while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
    }

    // Skips to the end of a construct; false when it never ends.
    bool SkipPast(std::string_view end) {
        size_t at = s_.find(end, pos_);
        if (at == std::string_view::npos) return false;
        pos_ = at + end.size();
        return true;
    }

    // Blanks, comments and processing instructions between the parts.
    result::Error Misc() {
        for (;;) {
            Spaces();
            if (Starts("<!--")) {
                if (!SkipPast("-->")) return Fail("unterminated comment");
            } else if (Starts("<?")) {
                if (!SkipPast("?>")) return Fail("unterminated processing instruction");
            } else if (Starts("<!")) {
                // Checked after "<!--", so comments pass and every other "<!" form is refused.
                return Fail("document type declarations are not accepted");
            } else {
                return {};
            }
        }
    }

    result::Result<std::string> Name() {
        size_t b = pos_;
        while (pos_ < s_.size() && IsNameChar(s_[pos_])) ++pos_;
        // An empty name, as in "<>" or "< a>", is reported at the offending byte.
        if (pos_ == b) return Fail("name expected");
        return std::string(s_.substr(b, pos_ - b));
    }

    // Character data up to stop, references expanded.
    result::Error Chars(char stop, std::string& out) {
        while (pos_ < s_.size() && s_[pos_] != stop) {
            char c = s_[pos_];
            // An attribute value may not hold a raw "<"; in text "<" is the stop itself.
            if (c == '<' && stop != '<') return Fail("'<' in an attribute value");
            if (c != '&') {
                out += c;
                ++pos_;
                continue;
            }
            size_t semi = s_.find(';', pos_);
            // The ";" must come at most 12 bytes after the "&", so a reference holds at most 11
            // characters, enough for "#x10FFFF".
            if (semi == std::string_view::npos || semi - pos_ > 12) return Fail("bad reference");
            std::string_view ref = s_.substr(pos_ + 1, semi - pos_ - 1);
            // pos_ moves past ";" before the reference is checked, so its errors report the offset
            // after it.
            pos_ = semi + 1;
            if (ref == "lt")
                out += '<';
            else if (ref == "gt")
                out += '>';
            else if (ref == "amp")
                out += '&';
            else if (ref == "quot")
                out += '"';
            else if (ref == "apos")
                out += '\'';
            else if (ref.size() > 1 && ref[0] == '#') {
                // Only a lower-case "x" selects base 16; otherwise the digits after "#" are read
                // in base 10, with no sign allowed.
                const bool hex = ref[1] == 'x';
                const std::optional<uint64_t> cp = unicode::ParseInteger<uint64_t>(
                    ref.substr(hex ? 2 : 1), {.sign = unicode::Sign::None, .base = hex ? 16 : 10});
                // Values above U+10FFFF name no character and are refused as well; "&#233;"
                // appends the two UTF-8 bytes of "é".
                if (!cp || *cp == 0 || *cp > 0x10FFFF || (*cp >= 0xD800 && *cp <= 0xDFFF))
                    return Fail("bad character reference");
                unicode::AppendRune(out, static_cast<char32_t>(*cp));
            } else {
                return Fail("unknown entity");
            }
        }
        return {};
    }

    // One element into el; opened is set once its start tag has been read,
    // so that a caller keeps what was read of it before an error.
    result::Error Element(XmlElement& el, int depth, bool& opened) {
        // Checked before anything is read, so the error offset is the "<" of the element that is
        // too deep.
        if (depth > kMaxDepth) return Fail("nesting too deep");
        ++pos_;  // '<'
        auto qname = Name();
        if (!qname.ok()) return qname.error();
        // Only the local name is stored, while qname keeps the full name for matching the end tag.
        el.name = LocalName(qname.value());
        for (;;) {
            Spaces();
            if (pos_ >= s_.size()) return Fail("unterminated start tag");
            if (Starts("/>")) {
                pos_ += 2;
                opened = true;
                return {};
            }
            if (s_[pos_] == '>') {
                ++pos_;
                opened = true;
                break;
            }
            auto attr = Name();
            if (!attr.ok()) return attr.error();
            Spaces();
            if (pos_ >= s_.size() || s_[pos_] != '=') return Fail("'=' expected");
            ++pos_;
            Spaces();
            if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\''))
                return Fail("quote expected");
            char q = s_[pos_++];
            std::string value;
            if (auto err = Chars(q, value)) return err;
            if (pos_ >= s_.size()) return Fail("unterminated attribute value");
            ++pos_;
            // Keyed by local name, so a repeated attribute, or two with different prefixes and one
            // local name, keeps the last value.
            el.attributes[LocalName(attr.value())] = std::move(value);
        }
        for (;;) {
            if (pos_ >= s_.size()) return Fail("unterminated element " + el.name);
            if (Starts("</")) {
                pos_ += 2;
                auto end = Name();
                if (!end.ok()) return end.error();
                // The end tag must repeat the start tag's full name exactly: "<a:x></b:x>" fails
                // although both local names are "x".
                if (LocalName(end.value()) != el.name || end.value() != qname.value())
                    return Fail("mismatched end tag " + end.value());
                Spaces();
                if (pos_ >= s_.size() || s_[pos_] != '>') return Fail("'>' expected");
                ++pos_;
                return {};
            }
            if (Starts("<!--")) {
                if (!SkipPast("-->")) return Fail("unterminated comment");
            } else if (Starts("<![CDATA[")) {
                // b is the first byte after "<![CDATA["; after SkipPast, pos_ - 3 is where "]]>"
                // starts, so the section's bytes join the text unexpanded.
                size_t b = pos_ + 9;
                if (!SkipPast("]]>")) return Fail("unterminated CDATA section");
                el.text.append(s_.substr(b, pos_ - 3 - b));
            } else if (Starts("<?")) {
                if (!SkipPast("?>")) return Fail("unterminated processing instruction");
            } else if (Starts("<!")) {
                return Fail("declarations are not accepted inside elements");
            } else if (s_[pos_] == '<') {
                XmlElement child;
                bool childOpened = false;
                result::Error err = Element(child, depth + 1, childOpened);
                // The child is kept whenever its start tag was read, even when an error ends it,
                // so the tree read up to the failure survives.
                if (childOpened) el.children.push_back(std::move(child));
                if (err) return err;
            } else {
                // Text runs up to the next "<" with references expanded; blanks between children
                // are appended to text too.
                if (auto err = Chars('<', el.text)) return err;
            }
        }
    }

    std::string_view s_;
    // Offset of the next unread byte; it only moves forward.
    size_t pos_ = 0;
};

}  // namespace

// Compares local names, the only names stored, and the first match in document order wins.
const XmlElement* XmlElement::Child(std::string_view childName) const {
    for (const XmlElement& c : children)
        if (c.name == childName) return &c;
    return nullptr;
}

// An empty path gives this element itself; each step takes the first child of that name, so later
// siblings of the same name are never reached.
const XmlElement* XmlElement::At(std::initializer_list<std::string_view> path) const {
    const XmlElement* at = this;
    for (std::string_view p : path) {
        at = at->Child(p);
        if (!at) return nullptr;
    }
    return at;
}

std::string XmlElement::TextAt(std::initializer_list<std::string_view> path) const {
    const XmlElement* at = At(path);
    return at ? at->text : std::string();
}

// Each call reads with a fresh Reader that views the caller's text only during the call; the
// returned elements hold their own strings.
result::Result<XmlElement> ParseXml(std::string_view text) {
    return Reader(text).Document();
}

}  // namespace quillet::utils
