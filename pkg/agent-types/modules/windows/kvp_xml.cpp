#include "pkg/agent-types/modules/windows/kvp_xml.h"

#include <cstdint>

#include "pkg/nvx-shared/unicode/utf8.h"

namespace quillet::windows {

namespace {

constexpr int kMaxDepth = 32;

class Reader {
  public:
    explicit Reader(std::string_view text) : t_(text) {}

    result::Error Read(kec& out) {
        if (auto err = Misc()) return err;
        if (!Peek('<')) return Fail("no root element");
        std::string name;
        std::vector<std::pair<std::string, std::string>> attrs;
        bool empty = false;
        if (auto err = StartTag(name, attrs, empty)) return err;
        if (empty) return {};
        return Content(name, 1,
                       [&](const std::string& child, const auto& childAttrs, Reader& r,
                           bool childEmpty) -> result::Error {
                           if (child != "PROPERTY") return r.Skip(child, childEmpty, 2);
                           kecProperty p;
                           for (const auto& [k, v] : childAttrs) {
                               if (k == "NAME") p.Name = v;
                               if (k == "TYPE") p.Type = v;
                           }
                           result::Error err;
                           if (!childEmpty) {
                               err = r.Content(child, 2,
                                               [&](const std::string& n, const auto&, Reader& rr,
                                                   bool e) -> result::Error {
                                                   if (n != "VALUE") return rr.Skip(n, e, 3);
                                                   if (e) return {};
                                                   std::string text;
                                                   auto sub = rr.Text(n, 3, text);
                                                   p.Value = text;
                                                   return sub;
                                               });
                           }
                           out.Properties.push_back(std::move(p));
                           return err;
                       });
    }

  private:
    using Attrs = std::vector<std::pair<std::string, std::string>>;

    bool Peek(char c) const { return i_ < t_.size() && t_[i_] == c; }
    bool At(std::string_view s) const { return t_.substr(i_, s.size()) == s; }
    result::Error Fail(const std::string& what) const {
        return result::Error("XML syntax error at offset " + std::to_string(i_) + ": " + what);
    }
    void Blanks() {
        while (i_ < t_.size() &&
               (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\r' || t_[i_] == '\n'))
            ++i_;
    }
    // Comments, processing instructions and blanks outside the root.
    result::Error Misc() {
        while (true) {
            Blanks();
            if (At("<?")) {
                size_t end = t_.find("?>", i_);
                if (end == std::string_view::npos) return Fail("unterminated declaration");
                i_ = end + 2;
            } else if (At("<!--")) {
                size_t end = t_.find("-->", i_);
                if (end == std::string_view::npos) return Fail("unterminated comment");
                i_ = end + 3;
            } else if (At("<!")) {
                return Fail("document type declarations are not accepted");
            } else {
                return {};
            }
        }
    }
    std::string Name() {
        size_t start = i_;
        while (i_ < t_.size()) {
            char c = t_[i_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>' ||
                c == '=' || c == '<' || c == '"' || c == '\'')
                break;
            ++i_;
        }
        return std::string(t_.substr(start, i_ - start));
    }
    // Character references and the five predefined entities.
    result::Error Unescape(std::string_view raw, std::string& out) {
        for (size_t k = 0; k < raw.size(); ++k) {
            if (raw[k] != '&') {
                out.push_back(raw[k]);
                continue;
            }
            size_t semi = raw.find(';', k);
            if (semi == std::string_view::npos || semi - k > 12) return Fail("bad reference");
            std::string_view ref = raw.substr(k + 1, semi - k - 1);
            if (ref == "lt")
                out.push_back('<');
            else if (ref == "gt")
                out.push_back('>');
            else if (ref == "amp")
                out.push_back('&');
            else if (ref == "quot")
                out.push_back('"');
            else if (ref == "apos")
                out.push_back('\'');
            else if (ref.size() > 1 && ref[0] == '#') {
                bool hex = ref[1] == 'x';
                std::string_view digits = ref.substr(hex ? 2 : 1);
                if (digits.empty()) return Fail("bad character reference");
                uint32_t cp = 0;
                for (char d : digits) {
                    int v = (d >= '0' && d <= '9')          ? d - '0'
                            : hex && (d >= 'a' && d <= 'f') ? d - 'a' + 10
                            : hex && (d >= 'A' && d <= 'F') ? d - 'A' + 10
                                                            : -1;
                    if (v < 0) return Fail("bad character reference");
                    cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(v);
                    if (cp > 0x10FFFF) return Fail("bad character reference");
                }
                unicode::AppendRune(out, static_cast<char32_t>(cp));
            } else {
                return Fail("unknown entity");
            }
            k = semi;
        }
        return {};
    }
    result::Error StartTag(std::string& name, Attrs& attrs, bool& empty) {
        ++i_;  // '<'
        name = Name();
        if (name.empty()) return Fail("element without a name");
        while (true) {
            Blanks();
            if (At("/>")) {
                i_ += 2;
                empty = true;
                return {};
            }
            if (Peek('>')) {
                ++i_;
                return {};
            }
            std::string key = Name();
            if (key.empty()) return Fail("bad attribute");
            Blanks();
            if (!Peek('=')) return Fail("attribute without a value");
            ++i_;
            Blanks();
            if (!Peek('"') && !Peek('\'')) return Fail("unquoted attribute value");
            char q = t_[i_++];
            size_t end = t_.find(q, i_);
            if (end == std::string_view::npos) return Fail("unterminated attribute value");
            std::string value;
            if (auto err = Unescape(t_.substr(i_, end - i_), value)) return err;
            i_ = end + 1;
            attrs.emplace_back(std::move(key), std::move(value));
        }
    }
    // The children of the open element name, each handed to onChild; text
    // between them is ignored.
    template <class F>
    result::Error Content(const std::string& name, int depth, F&& onChild) {
        if (depth > kMaxDepth) return Fail("nesting too deep");
        while (true) {
            size_t lt = t_.find('<', i_);
            if (lt == std::string_view::npos) return Fail("unterminated element " + name);
            i_ = lt;
            if (At("</")) {
                i_ += 2;
                std::string closing = Name();
                Blanks();
                if (closing != name || !Peek('>')) return Fail("mismatched end of " + name);
                ++i_;
                return {};
            }
            if (At("<!--")) {
                size_t end = t_.find("-->", i_);
                if (end == std::string_view::npos) return Fail("unterminated comment");
                i_ = end + 3;
                continue;
            }
            if (At("<![CDATA[")) {
                size_t end = t_.find("]]>", i_);
                if (end == std::string_view::npos) return Fail("unterminated CDATA");
                i_ = end + 3;
                continue;
            }
            if (At("<!") || At("<?")) return Fail("unexpected markup");
            std::string child;
            Attrs attrs;
            bool empty = false;
            if (auto err = StartTag(child, attrs, empty)) return err;
            if (auto err = onChild(child, attrs, *this, empty)) return err;
        }
    }
    result::Error Skip(const std::string& name, bool empty, int depth) {
        if (empty) return {};
        return Content(name, depth, [&](const std::string& n, const Attrs&, Reader& r, bool e) {
            return r.Skip(n, e, depth + 1);
        });
    }
    // The text of an element without child elements (CDATA included).
    result::Error Text(const std::string& name, int depth, std::string& out) {
        if (depth > kMaxDepth) return Fail("nesting too deep");
        while (true) {
            size_t lt = t_.find('<', i_);
            if (lt == std::string_view::npos) return Fail("unterminated element " + name);
            if (auto err = Unescape(t_.substr(i_, lt - i_), out)) return err;
            i_ = lt;
            if (At("<![CDATA[")) {
                size_t end = t_.find("]]>", i_);
                if (end == std::string_view::npos) return Fail("unterminated CDATA");
                out.append(t_.substr(i_ + 9, end - i_ - 9));
                i_ = end + 3;
                continue;
            }
            if (At("<!--")) {
                size_t end = t_.find("-->", i_);
                if (end == std::string_view::npos) return Fail("unterminated comment");
                i_ = end + 3;
                continue;
            }
            if (At("</")) {
                i_ += 2;
                std::string closing = Name();
                Blanks();
                if (closing != name || !Peek('>')) return Fail("mismatched end of " + name);
                ++i_;
                return {};
            }
            return Fail("element inside " + name);
        }
    }

    std::string_view t_;
    size_t i_ = 0;
};

}  // namespace

result::Result<kec> ParseKec(std::string_view xml) {
    kec out;
    Reader reader(xml);
    result::Error err = reader.Read(out);
    if (err) return {std::move(out), std::move(err)};
    return out;
}

}  // namespace quillet::windows
