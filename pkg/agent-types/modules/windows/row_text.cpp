#include "pkg/agent-types/modules/windows/row_text.h"

#include "pkg/agent-types/utils/convert.h"
#include "pkg/nvx-shared/unicode/utf8.h"

namespace quillet::windows {

namespace {

// A small reader of the JSON subset that the connector writes: strings,
// lists of strings and objects of strings.
class TextReader {
  public:
    explicit TextReader(std::string_view text) : s_(text) {}

    bool Done() {
        Blank();
        return i_ == s_.size();
    }
    bool Take(char c) {
        Blank();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    std::optional<std::string> String() {
        if (!Take('"')) return std::nullopt;
        std::string out;
        while (i_ < s_.size()) {
            char c = s_[i_++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return std::nullopt;
            char e = s_[i_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    auto unit = Hex4();
                    if (!unit) return std::nullopt;
                    char32_t rune = *unit;
                    if (rune >= 0xD800 && rune < 0xDC00 && i_ + 1 < s_.size() && s_[i_] == '\\' &&
                        s_[i_ + 1] == 'u') {
                        i_ += 2;
                        auto low = Hex4();
                        if (!low) return std::nullopt;
                        if (*low >= 0xDC00 && *low < 0xE000) {
                            rune = 0x10000 + ((rune - 0xD800) << 10) + (*low - 0xDC00);
                        } else {
                            unicode::AppendRune(out, rune);
                            rune = *low;
                        }
                    }
                    unicode::AppendRune(out, rune);
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        return std::nullopt;
    }

  private:
    void Blank() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n'))
            ++i_;
    }
    std::optional<char32_t> Hex4() {
        if (s_.size() - i_ < 4) return std::nullopt;
        char32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s_[i_++];
            v <<= 4;
            if (c >= '0' && c <= '9') {
                v |= static_cast<char32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                v |= static_cast<char32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                v |= static_cast<char32_t>(c - 'A' + 10);
            } else {
                return std::nullopt;
            }
        }
        return v;
    }

    std::string_view s_;
    size_t i_ = 0;
};

}  // namespace

const std::string& Col(const windata::WMIRow& row, const std::string& name) {
    static const std::string empty;
    auto it = row.find(name);
    return it != row.end() ? it->second : empty;
}

bool Has(const windata::WMIRow& row, const std::string& name) {
    return row.count(name) != 0;
}

std::optional<int64_t> WmiInt(std::string_view text) {
    return utils::ParseInt64(text);
}

int64_t PositiveInt(std::string_view text) {
    auto v = WmiInt(text);
    return v && *v > 0 ? *v : 0;
}

std::optional<bool> WmiBool(std::string_view text) {
    if (text == "1" || text == "t" || text == "T" || text == "TRUE" || text == "true" ||
        text == "True")
        return true;
    if (text == "0" || text == "f" || text == "F" || text == "FALSE" || text == "false" ||
        text == "False")
        return false;
    return std::nullopt;
}

std::optional<std::vector<std::string>> ParseTextList(std::string_view text) {
    TextReader r(text);
    if (!r.Take('[')) return std::nullopt;
    std::vector<std::string> out;
    if (r.Take(']')) return r.Done() ? std::optional(out) : std::nullopt;
    do {
        auto s = r.String();
        if (!s) return std::nullopt;
        out.push_back(std::move(*s));
    } while (r.Take(','));
    if (!r.Take(']') || !r.Done()) return std::nullopt;
    return out;
}

std::optional<std::map<std::string, std::string>> ParseTextObject(std::string_view text) {
    TextReader r(text);
    if (!r.Take('{')) return std::nullopt;
    std::map<std::string, std::string> out;
    if (r.Take('}')) return r.Done() ? std::optional(out) : std::nullopt;
    do {
        auto key = r.String();
        if (!key || !r.Take(':')) return std::nullopt;
        auto value = r.String();
        if (!value) return std::nullopt;
        out[*key] = std::move(*value);
    } while (r.Take(','));
    if (!r.Take('}') || !r.Done()) return std::nullopt;
    return out;
}

std::string CutText(std::string_view text, size_t limit) {
    if (text.size() <= limit) return std::string(text);
    size_t end = 0;
    while (end < text.size()) {
        unicode::DecodedRune d = unicode::DecodeRune(text, end);
        if (end + d.size > limit) break;
        end += d.size;
    }
    return std::string(text.substr(0, end));
}

}  // namespace quillet::windows
