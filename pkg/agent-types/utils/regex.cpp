// The one place where the regular-expression engine is included.
#include "pkg/agent-types/utils/regex.h"

#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/nvxlogger/output.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/nvx-shared/unicode/number_text.h"

#include <boost/regex.hpp>
#include <mutex>

// The engine must run without recursion so that a hard pattern cannot
// exhaust the thread's stack; it then bounds every match by its state count.
#ifdef BOOST_REGEX_RECURSIVE
#error "the recursive regular-expression engine is not allowed"
#endif

namespace quillet::utils {

namespace {

// Character classes and case folding by the C library in its "C" locale, which
// the agent never changes: the rules of the classic C++ locale, without
// bringing std::locale and its facets into the program.
using Engine = boost::basic_regex<char, boost::c_regex_traits<char>>;

// Guards the handler behind Handler(). SetRegexErrorHandler writes it under this lock, and Report
// reads a copy under the same lock.
std::mutex handlerMu;
// A function-local static is built on its first use, so reporting works even before the entry
// point installs a handler.
RegexErrorHandler& Handler() {
    static RegexErrorHandler handler;
    return handler;
}

void Report(const std::string& message) {
    // The handler is copied under the lock and called after the lock is released. A handler that
    // itself calls SetRegexErrorHandler therefore cannot deadlock on the non-recursive mutex, and
    // a slow handler does not hold up setters.
    RegexErrorHandler handler;
    {
        std::lock_guard<std::mutex> lock(handlerMu);
        handler = Handler();
    }
    if (handler) {
        handler(message);
    } else {
        nvxlogger::WriteStderr(message + "\n");
    }
}

// The capturing groups of a (translated) pattern in the order of their
// opening parentheses, with their names ("" for unnamed ones). Index 0 is the
// whole match.
std::vector<std::string> ScanGroupNames(std::string_view p) {
    // Entry 0 stands for the whole match. Each capturing "(" appends one entry, named or "", so
    // entry i belongs to group i.
    std::vector<std::string> names{""};
    bool inClass = false;
    for (size_t i = 0; i < p.size(); ++i) {
        char c = p[i];
        if (c == '\\') {
            // Text between \Q and \E is literal, so its parentheses are skipped. An unterminated
            // \Q makes the rest of the pattern literal, which ends the scan.
            if (i + 1 < p.size() && p[i + 1] == 'Q') {
                size_t e = p.find("\\E", i + 2);
                if (e == std::string_view::npos) break;
                i = e + 1;
            } else {
                // Skips the escaped character, so "\(" opens no group.
                ++i;
            }
            continue;
        }
        // Parentheses inside a bracket expression are literal. For example, in "[]()]" the first
        // "]" belongs to the class, so "(" and ")" are skipped until the last "]".
        if (inClass) {
            if (c == ']') inClass = false;
            continue;
        }
        if (c == '[') {
            inClass = true;
            // A "]" right after "[" or "[^" belongs to the class.
            if (i + 1 < p.size() && p[i + 1] == '^') ++i;
            if (i + 1 < p.size() && p[i + 1] == ']') ++i;
            continue;
        }
        if (c != '(') continue;
        // A bare "(" captures. "(*" starts a verb, and "(?:", "(?=" and similar forms add nothing.
        if (i + 1 >= p.size() || p[i + 1] != '?') {
            if (i + 1 < p.size() && p[i + 1] == '*') continue;  // (*VERB)
            names.emplace_back();
            continue;
        }
        // "(?<name>", "(?'name'"; "(?<=" and "(?<!" are look-behinds.
        if (i + 2 < p.size() && (p[i + 2] == '<' || p[i + 2] == '\'')) {
            char close = p[i + 2] == '<' ? '>' : '\'';
            // Look-behinds share the "(?<" prefix but capture nothing.
            if (i + 3 < p.size() && (p[i + 3] == '=' || p[i + 3] == '!')) continue;
            size_t e = p.find(close, i + 3);
            if (e == std::string_view::npos) continue;
            names.emplace_back(p.substr(i + 3, e - i - 3));
        }
        // The whole "(?#...)" comment is skipped, so parentheses inside it are not counted.
        if (i + 2 < p.size() && p[i + 2] == '#') {
            size_t e = p.find(')', i + 3);
            if (e == std::string_view::npos) break;
            i = e;
        }
    }
    return names;
}

}  // namespace

void SetRegexErrorHandler(RegexErrorHandler handler) {
    std::lock_guard<std::mutex> lock(handlerMu);
    Handler() = std::move(handler);
}

// Copies the pattern byte by byte and rewrites only "(?P<" that is outside escapes and bracket
// expressions. For example, "(?P<y>\d+)" becomes "(?<y>\d+)".
std::string TranslateNamedGroups(std::string_view p) {
    std::string out;
    out.reserve(p.size());
    bool inClass = false;
    for (size_t i = 0; i < p.size(); ++i) {
        char c = p[i];
        if (c == '\\') {
            out += c;
            if (i + 1 < p.size()) out += p[++i];
            continue;
        }
        if (inClass) {
            if (c == ']') inClass = false;
            out += c;
            continue;
        }
        if (c == '[') {
            inClass = true;
            out += c;
            if (i + 1 < p.size() && p[i + 1] == '^') out += p[++i];
            if (i + 1 < p.size() && p[i + 1] == ']') out += p[++i];
            continue;
        }
        if (c == '(' && p.substr(i, 4) == "(?P<") {
            out += "(?<";
            // Together with the loop's ++i, this passes all four characters of "(?P<".
            i += 3;
            continue;
        }
        out += c;
    }
    return out;
}

// Held through shared_ptr<const Impl>, so copies of a Regex share one compiled engine. The names
// vector is shared with every RegexMatch, which keeps group names alive after the Regex is gone.
struct Regex::Impl {
    std::string pattern;
    Engine re;
    std::shared_ptr<const std::vector<std::string>> names;
};

namespace {

// Static defaults let Pattern() and GroupNames() return references even for an empty Regex.
const std::string& EmptyText() {
    static const std::string empty;
    return empty;
}

const std::vector<std::string>& NoNames() {
    static const std::vector<std::string> names{""};
    return names;
}

}  // namespace

Regex::Regex() = default;
Regex::~Regex() = default;
// Copies share impl_, and a moved-from Regex holds a null impl_ and acts as an empty Regex.
Regex::Regex(const Regex&) = default;
Regex& Regex::operator=(const Regex&) = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

result::Result<Regex> Regex::Compile(std::string_view pattern, Options options) {
    auto impl = std::make_shared<Impl>();
    // The pattern is kept as given, for Pattern() and messages, while the engine gets the
    // translated form.
    impl->pattern = std::string(pattern);
    std::string translated = TranslateNamedGroups(pattern);
    // no_mod_m and no_mod_s give the default line and dot behaviour the header describes; the
    // pattern can still turn on (?m) or (?s).
    auto flags = Engine::perl | Engine::no_mod_m | Engine::no_mod_s;
    if (options.ignoreCase) flags |= Engine::icase;
    try {
        impl->re.assign(translated, flags);
    } catch (const std::exception& e) {
        return result::Error("invalid regular expression " + std::string(pattern) + ": " +
                             e.what());
    }
    // The scan runs only after a successful compile.
    auto names = ScanGroupNames(translated);
    // Resizing to mark_count()+1 makes the engine's group count decide the size: missing entries
    // become "" and extra ones are dropped.
    names.resize(impl->re.mark_count() + 1);
    impl->names = std::make_shared<const std::vector<std::string>>(std::move(names));
    Regex r;
    r.impl_ = std::move(impl);
    return r;
}

Regex Regex::MustCompile(std::string_view pattern, Options options) {
    auto r = Compile(pattern, options);
    if (!r.ok()) {
        // Callers of MustCompile never check for failure; they get an empty Regex that matches
        // nothing.
        Report(r.error().Text());
        return Regex();
    }
    return std::move(r).value();
}

const std::string& Regex::Pattern() const {
    return impl_ ? impl_->pattern : EmptyText();
}

size_t Regex::NumGroups() const {
    // names always holds mark_count()+1 entries, so subtracting one leaves out group 0.
    return impl_ ? impl_->names->size() - 1 : 0;
}

const std::vector<std::string>& Regex::GroupNames() const {
    return impl_ ? *impl_->names : NoNames();
}

int Regex::GroupIndex(std::string_view name) const {
    const auto& names = GroupNames();
    // The search starts at 1, so the "" of group 0 is never found. With duplicate names the lowest
    // index wins.
    for (size_t i = 1; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<int>(i);
    }
    return -1;
}

namespace {

// One bounded search of [from, end) of text; false for no match and for a
// match that exceeded the engine's limits (reported).
bool Search(const Regex& owner, const Engine& re, std::string_view text, size_t from,
            boost::match_flag_type extra, boost::cmatch& m) {
    const char* base = text.data();
    // A default string_view has a null data pointer; "" gives a real address, so base + 0 is well
    // defined.
    if (base == nullptr) base = "";
    const char* first = base + from;
    const char* last = base + text.size();
    auto flags = boost::match_default | extra;
    // match_prev_avail lets "^", "\b" and look-behinds see the bytes before from, instead of
    // treating from as the start of the text.
    if (from > 0) flags |= boost::match_prev_avail;
    try {
        // The offsets in m stay relative to base, that is, to the whole text. Exceeding the
        // engine's state limit throws, and that is reported and treated as no match.
        return boost::regex_search(first, last, m, re, flags, base);
    } catch (const std::exception& e) {
        Report("regular expression " + owner.Pattern() + " gave up on a text of " +
               std::to_string(text.size()) + " bytes: " + e.what());
        return false;
    }
}

}  // namespace

bool Regex::MatchString(std::string_view text) const {
    if (!impl_) return false;
    boost::cmatch m;
    // match_any lets the engine stop at the first match it finds, since only the yes/no answer is
    // used.
    return Search(*this, impl_->re, text, 0, boost::match_any, m);
}

bool Regex::FullMatch(std::string_view text) const {
    if (!impl_) return false;
    const char* base = text.data() ? text.data() : "";
    boost::cmatch m;
    try {
        // regex_match succeeds only if the match spans the whole range.
        return boost::regex_match(base, base + text.size(), m, impl_->re);
    } catch (const std::exception& e) {
        Report("regular expression " + impl_->pattern + " gave up on a text of " +
               std::to_string(text.size()) + " bytes: " + e.what());
        return false;
    }
}

std::optional<RegexMatch> Regex::Find(std::string_view text) const {
    // Reusing FindAll with limit 1 shares its empty-Regex and bounding handling.
    auto all = FindAll(text, 1);
    if (all.empty()) return std::nullopt;
    return std::move(all.front());
}

std::vector<RegexMatch> Regex::FindAll(std::string_view text, int limit) const {
    std::vector<RegexMatch> out;
    // Zero asks for no matches; a negative limit means no bound.
    if (!impl_ || limit == 0) return out;
    const char* base = text.data() ? text.data() : "";
    size_t pos = 0;
    // -1 ensures an empty match at offset 0 is never seen as touching a previous match.
    std::ptrdiff_t prevEnd = -1;
    // "<=" lets an empty match at the very end be found. For example, "x*" on "ab" gives three
    // empty matches, at 0, 1 and 2.
    while (pos <= text.size()) {
        boost::cmatch m;
        if (!Search(*this, impl_->re, text, pos, boost::match_default, m)) break;
        std::ptrdiff_t start = m[0].first - base;
        std::ptrdiff_t end = m[0].second - base;
        // For example, "a*" on "ab" matches [0,1). The empty match at 1 touches it and is skipped,
        // and the empty match at 2 counts.
        if (start == end && start == prevEnd) {
            // An empty match abutting the previous match does not count.
            pos = static_cast<size_t>(start) + 1;
            continue;
        }
        RegexMatch rm;
        // The caller's text is referenced, not copied.
        rm.text_ = text;
        rm.names_ = impl_->names;
        // Spans follow the engine's group count. Groups that did not take part keep -1 from Span's
        // defaults.
        rm.spans_.resize(m.size());
        for (size_t g = 0; g < m.size(); ++g) {
            if (m[g].matched) {
                rm.spans_[g].start = m[g].first - base;
                rm.spans_[g].end = m[g].second - base;
            }
        }
        out.push_back(std::move(rm));
        if (limit > 0 && out.size() >= static_cast<size_t>(limit)) break;
        prevEnd = end;
        // After an empty match the search moves on one byte so the loop ends. After a non-empty
        // match it resumes at the match's end.
        pos = static_cast<size_t>(end > start ? end : end + 1);
    }
    return out;
}

namespace {

bool IsNameChar(char c) {
    return unicode::AsciiAlnum(c) || c == '_';
}

void Expand(const RegexMatch& m, std::string_view tmpl, std::string& out) {
    for (size_t i = 0; i < tmpl.size(); ++i) {
        char c = tmpl[i];
        // A "$" as the last character is copied as it stands.
        if (c != '$' || i + 1 >= tmpl.size()) {
            out += c;
            continue;
        }
        if (tmpl[i + 1] == '$') {
            out += '$';
            ++i;
            continue;
        }
        std::string_view name;
        size_t next = i;
        if (tmpl[i + 1] == '{') {
            size_t e = tmpl.find('}', i + 2);
            // "${}" and an unclosed "${" leave the "$" literal, and the following characters are
            // copied as text.
            if (e == std::string_view::npos || e == i + 2) {
                out += c;
                continue;
            }
            name = tmpl.substr(i + 2, e - i - 2);
            next = e;
        } else {
            size_t e = i + 1;
            while (e < tmpl.size() && IsNameChar(tmpl[e])) ++e;
            if (e == i + 1) {
                out += c;
                continue;
            }
            name = tmpl.substr(i + 1, e - i - 1);
            next = e - 1;
        }
        // Digits name a group by its number, up to 1000009; past that they
        // are a name.
        const std::optional<uint64_t> index =
            unicode::ParseInteger<uint64_t>(name, {.sign = unicode::Sign::None});
        // A number past the last group gives empty text through Group's Has check.
        out += index && *index <= 1000009 ? m.Group(static_cast<size_t>(*index)) : m.Named(name);
        i = next;
    }
}

}  // namespace

std::string Regex::ReplaceAll(std::string_view text, std::string_view replacement) const {
    std::string out;
    size_t last = 0;
    for (const auto& m : FindAll(text)) {
        // Text between matches is copied unchanged. Without matches, or for an empty Regex, the
        // result is the input.
        out.append(text.substr(last, static_cast<size_t>(m.Start(0)) - last));
        Expand(m, replacement, out);
        last = static_cast<size_t>(m.End(0));
    }
    out.append(text.substr(last));
    return out;
}

std::string Regex::ReplaceAllLiteral(std::string_view text, std::string_view replacement) const {
    std::string out;
    size_t last = 0;
    for (const auto& m : FindAll(text)) {
        out.append(text.substr(last, static_cast<size_t>(m.Start(0)) - last));
        out.append(replacement);
        last = static_cast<size_t>(m.End(0));
    }
    out.append(text.substr(last));
    return out;
}

std::vector<std::string> Regex::Split(std::string_view text, int limit) const {
    std::vector<std::string> out;
    if (limit == 0) return out;
    // A non-empty pattern on empty text gives one empty piece. An empty Regex or an empty pattern
    // on empty text falls through and yields no pieces.
    if (!Pattern().empty() && text.empty()) return {std::string()};
    size_t beg = 0;
    size_t end = 0;
    for (const auto& m : FindAll(text, limit)) {
        // Stopping one piece early leaves the rest of the text for the last piece. For example,
        // "," on "a,b,c" with limit 2 gives "a" and "b,c".
        if (limit > 0 && out.size() + 1 == static_cast<size_t>(limit)) break;
        end = static_cast<size_t>(m.Start(0));
        // A match ending at offset 0 can only be empty there and produces no leading empty piece.
        // A match that starts with the text, such as "," on ",a", does produce "".
        if (m.End(0) != 0) out.emplace_back(text.substr(beg, end - beg));
        beg = static_cast<size_t>(m.End(0));
    }
    // When the last match is empty at the end of the text, no trailing piece is added. For
    // example, "x*" on "ab" splits into "a" and "b".
    if (end != text.size()) out.emplace_back(text.substr(beg));
    return out;
}

bool RegexMatch::Has(size_t group) const {
    // A negative start marks a group that did not take part.
    return group < spans_.size() && spans_[group].start >= 0;
}

std::string_view RegexMatch::Group(size_t group) const {
    if (!Has(group)) return {};
    const auto& s = spans_[group];
    return text_.substr(static_cast<size_t>(s.start), static_cast<size_t>(s.end - s.start));
}

std::string_view RegexMatch::Named(std::string_view name) const {
    // An empty name is rejected, so the "" entries of unnamed groups can never match. The loop is
    // bounded by both vectors.
    if (!names_ || name.empty()) return {};
    for (size_t i = 1; i < names_->size() && i < spans_.size(); ++i) {
        if ((*names_)[i] == name) return Group(i);
    }
    return {};
}

std::ptrdiff_t RegexMatch::Start(size_t group) const {
    return group < spans_.size() ? spans_[group].start : -1;
}

std::ptrdiff_t RegexMatch::End(size_t group) const {
    return group < spans_.size() ? spans_[group].end : -1;
}

std::string QuickMatch(std::string_view pattern, std::string_view text, std::string_view group) {
    // The pattern is compiled on every call. A compile error gives empty text and, unlike
    // MustCompile, is not reported.
    auto re = Regex::Compile(pattern);
    if (!re.ok()) return {};
    auto m = re->Find(text);
    if (!m) return {};
    return TrimSpace(m->Named(group));
}

}  // namespace quillet::utils
