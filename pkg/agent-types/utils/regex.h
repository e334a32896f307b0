// Regular expressions for the whole agent. Patterns use the Perl syntax with
// named groups written (?<name>...) or (?P<name>...). As in the patterns the
// agent inherited, "." does not match a line feed and "^"/"$" anchor at the
// ends of the text unless the pattern turns on (?s) or (?m).
//
// Matching is bounded: a match that exceeds the engine's complexity limit is
// treated as no match and reported through the error handler (see
// SetRegexErrorHandler). A compiled pattern is immutable and may be shared
// between threads.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::utils {

// Receives the text of every regular-expression failure (a pattern that does
// not compile in MustCompile, a match that exceeded its bound). The entry
// point sets it once to log at ERROR level; until then, and after it is set to
// an empty function, the messages go to standard error.
using RegexErrorHandler = std::function<void(const std::string& message)>;
void SetRegexErrorHandler(RegexErrorHandler handler);

// Translates the (?P<name>...) group form to (?<name>...), leaving escaped
// text and bracket expressions alone.
std::string TranslateNamedGroups(std::string_view pattern);

// One match: the text it was found in is referenced, not copied, so a Match
// must not outlive that text.
class RegexMatch {
  public:
    // Group 0 is the whole match. A group that did not take part, or an index
    // out of range, gives an empty text and Has() false.
    bool Has(size_t group) const;
    std::string_view Group(size_t group) const;
    std::string Str(size_t group) const { return std::string(Group(group)); }
    // The group of that name (the first one when several share it); empty
    // when there is no such group or it did not take part.
    std::string_view Named(std::string_view name) const;
    // Byte offsets of a group in the text; -1 when it did not take part.
    std::ptrdiff_t Start(size_t group) const;
    std::ptrdiff_t End(size_t group) const;
    size_t Size() const { return spans_.size(); }

  private:
    friend class Regex;
    struct Span {
        std::ptrdiff_t start = -1;
        std::ptrdiff_t end = -1;
    };
    std::string_view text_;
    std::vector<Span> spans_;
    std::shared_ptr<const std::vector<std::string>> names_;
};

class Regex {
  public:
    struct Options {
        bool ignoreCase = false;
    };

    // An empty Regex that never matches.
    Regex();
    ~Regex();
    Regex(const Regex&);
    Regex& operator=(const Regex&);
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    // Compiles a pattern; an invalid pattern is an error naming it.
    static result::Result<Regex> Compile(std::string_view pattern, Options options);
    static result::Result<Regex> Compile(std::string_view pattern) {
        return Compile(pattern, Options{});
    }
    // For the agent's fixed patterns: an invalid one is reported through the
    // error handler and gives a Regex that never matches.
    static Regex MustCompile(std::string_view pattern, Options options);
    static Regex MustCompile(std::string_view pattern) { return MustCompile(pattern, Options{}); }

    bool Valid() const { return impl_ != nullptr; }
    // The pattern as it was given.
    const std::string& Pattern() const;

    // True when the pattern matches somewhere in the text.
    bool MatchString(std::string_view text) const;
    // True when the pattern matches the whole text.
    bool FullMatch(std::string_view text) const;
    // The leftmost match.
    std::optional<RegexMatch> Find(std::string_view text) const;
    // Successive non-overlapping matches, at most limit of them (all for a
    // negative limit); an empty match right after a previous match is skipped.
    std::vector<RegexMatch> FindAll(std::string_view text, int limit = -1) const;

    // Every match replaced by the template, in which $1, ${1}, $name and
    // ${name} stand for groups (an unknown or absent group for nothing) and
    // $$ for a dollar sign.
    std::string ReplaceAll(std::string_view text, std::string_view replacement) const;
    // Every match replaced by the text as it stands.
    std::string ReplaceAllLiteral(std::string_view text, std::string_view replacement) const;
    // The text cut at every match; at most limit pieces (all for a negative
    // limit, none for zero).
    std::vector<std::string> Split(std::string_view text, int limit = -1) const;

    // Number of groups (without group 0), the group names by index (index 0
    // and unnamed groups have ""), the index of a named group or -1.
    size_t NumGroups() const;
    const std::vector<std::string>& GroupNames() const;
    int GroupIndex(std::string_view name) const;

  private:
    struct Impl;
    std::shared_ptr<const Impl> impl_;
};

// The trimmed text of the named group of the first match of the pattern in
// the text; empty without a match or without such a group.
std::string QuickMatch(std::string_view pattern, std::string_view text, std::string_view group);

}  // namespace quillet::utils
