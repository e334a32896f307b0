/*
 * Replaces ${NAME} references in configuration text, looking each name up first among Define
 * values (stored under lower-case keys) and then through the environment lookup. Expand copies
 * plain text and substitutes each closed reference, keeping unknown ones verbatim and remembering
 * their names. Its length and growth limits make it return nothing and bump the refusal counters.
 */
#include "pkg/agent-types/modules/windows/apache_vars.h"

#include "pkg/agent-types/utils/strings.h"

namespace quillet::windows {

namespace {

constexpr size_t kMaxKeptName = 64;  // an undefined name is logged up to this length

}  // namespace

bool ApacheVariables::Define(const std::string& name, const std::optional<std::string>& value) {
    if (name.empty() || name.find(':') != std::string::npos) return false;
    // A Define without a value leaves any stored value in place, so Value keeps returning it.
    if (value) values_[utils::ToLower(name)] = *value;
    return true;
}

void ApacheVariables::Undefine(const std::string& name) {
    values_.erase(utils::ToLower(name));
}

std::optional<std::string> ApacheVariables::Value(const std::string& name) const {
    auto found = values_.find(utils::ToLower(name));
    if (found != values_.end()) return found->second;
    // Only names missing from values_ reach the environment, in their written case; the empty name
    // from "${}" never does.
    if (name.empty() || !environment_) return std::nullopt;
    return environment_(name);
}

std::optional<std::string> ApacheVariables::Expand(std::string_view text) {
    if (text.find("${") == std::string_view::npos) return std::string(text);
    auto refuse = [this]() -> std::optional<std::string> {
        ++refused_;
        return std::nullopt;
    };
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t at = text.find("${", i);
        const size_t close = at == std::string_view::npos ? at : text.find('}', at + 2);
        // With no closing brace, the rest of the text, "${" included, is copied as plain text and
        // the loop ends.
        const size_t plainEnd = close == std::string_view::npos ? text.size() : at;
        if (out.size() + (plainEnd - i) > kMaxLine) return refuse();
        out.append(text.substr(i, plainEnd - i));
        if (close == std::string_view::npos) break;
        const std::string name(text.substr(at + 2, close - at - 2));
        const std::optional<std::string> value = Value(name);
        const std::string_view piece =
            value ? std::string_view(*value) : text.substr(at, close + 1 - at);
        if (!value && undefined_.size() < kMaxUndefined)
            undefined_.insert(name.substr(0, kMaxKeptName));
        if (out.size() + piece.size() > kMaxLine) return refuse();
        out.append(piece);
        i = close + 1;
    }
    if (out.size() > text.size()) {
        const size_t added = out.size() - text.size();
        // Written as a subtraction so it cannot overflow, since growth_ never exceeds kMaxGrowth;
        // lines that shrink give no credit back.
        if (added > kMaxGrowth - growth_) {
            ++refusedForGrowth_;
            return refuse();
        }
        growth_ += added;
    }
    return out;
}

}  // namespace quillet::windows
