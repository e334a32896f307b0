#include "pkg/agent-types/connectors/database/odbc_text.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "pkg/agent-types/utils/convert.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/unicode/number_text.h"

namespace quillet::database {

namespace {

// A field of the text at pos: blanks skipped, an optional sign, then all the
// digits that follow; pos moves past it. None where no digit stands there or
// the value is beyond an int.
std::optional<int> Field(std::string_view s, size_t& pos) {
    size_t at = s.size() - utils::TrimLeftAsciiSpace(s.substr(std::min(pos, s.size()))).size();
    const size_t start = at;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) ++at;
    const size_t end = unicode::DigitsEnd(s, at);
    if (end == at) return std::nullopt;
    pos = end;
    return unicode::ParseInteger<int>(s.substr(start, end - start));
}

// The byte c at pos, which moves past it.
bool Expect(std::string_view s, size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

Value NumberFromText(const std::string& s) {
    if (auto i = utils::ParseInt64(s)) return *i;
    if (auto d = unicode::ParseReal(utils::TrimLeftAsciiSpace(s), unicode::OutOfRange::Rounded))
        return *d;
    return s;
}

Value TimeFromOffsetText(const std::string& s) {
    const std::string_view text = s;
    size_t p = 0;
    int f[6] = {};
    for (int i = 0; i < 6; ++i) {
        // "y-m-d h:m:s": a "-" after the first two fields, a ":" after the
        // fourth and fifth.
        std::optional<int> v = Field(text, p);
        if (!v) return s;
        f[i] = *v;
        const char after = i < 2 ? '-' : (i == 3 || i == 4 ? ':' : '\0');
        if (after != '\0' && !Expect(text, p, after)) return s;
    }
    int64_t nsec = 0;
    const size_t point = text.find('.');
    const size_t blank = text.find(' ', 11);
    if (point != std::string_view::npos && (blank == std::string_view::npos || point < blank)) {
        const size_t end = unicode::DigitsEnd(text, point + 1);
        nsec = unicode::FractionNanoseconds(text.substr(point + 1, end - point - 1)).value_or(0);
    }
    char sign = '+';
    int oh = 0, om = 0;
    if (blank != std::string_view::npos) {
        // One byte (the sign), the hours, and after a ":" the minutes, as far
        // as they read.
        size_t q = text.size() - utils::TrimLeftAsciiSpace(text.substr(blank)).size();
        if (q < text.size()) {
            sign = text[q++];
            if (std::optional<int> h = Field(text, q)) {
                oh = *h;
                if (Expect(text, q, ':')) om = Field(text, q).value_or(0);
            }
        }
    }
    const int64_t seconds = int64_t{oh} * 3600 + int64_t{om} * 60;
    const auto off = static_cast<int32_t>(sign == '-' ? -seconds : seconds);
    return types::Time::FromCivil(f[0], f[1], f[2], f[3], f[4], f[5], nsec, off);
}

}  // namespace quillet::database
