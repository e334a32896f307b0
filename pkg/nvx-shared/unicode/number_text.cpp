#include "pkg/nvx-shared/unicode/number_text.h"

#include <charconv>

namespace quillet::unicode {

namespace {

// Where the reading of the number starts: after a "+" that the rules allow,
// at a "-" that they allow (from_chars reads it, so that the lowest value of
// a signed type fits). None for a sign the rules refuse and for a second
// sign after "+".
std::optional<const char*> Start(std::string_view text, bool plus, bool minus) {
    if (text.empty()) return text.data();
    if (text.front() == '+') {
        if (!plus || (text.size() > 1 && text[1] == '-')) return std::nullopt;
        return text.data() + 1;
    }
    if (text.front() == '-' && !minus) return std::nullopt;
    return text.data();
}

}  // namespace

template <typename T>
std::optional<T> ParseInteger(std::string_view text, IntegerForm form) {
    auto start = Start(text, form.sign == Sign::Either, form.sign != Sign::None);
    if (!start) return std::nullopt;
    const char* end = text.data() + text.size();
    T value{};
    auto [stop, ec] = std::from_chars(*start, end, value, form.base);
    if (ec != std::errc() || stop != end) return std::nullopt;
    return value;
}

template std::optional<int> ParseInteger<int>(std::string_view, IntegerForm);
template std::optional<int64_t> ParseInteger<int64_t>(std::string_view, IntegerForm);
template std::optional<uint16_t> ParseInteger<uint16_t>(std::string_view, IntegerForm);
template std::optional<uint64_t> ParseInteger<uint64_t>(std::string_view, IntegerForm);

std::optional<double> ParseReal(std::string_view text) {
    auto start = Start(text, true, true);
    if (!start) return std::nullopt;
    const char* end = text.data() + text.size();
    double value = 0;
    auto [stop, ec] = std::from_chars(*start, end, value);
    if (ec != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace quillet::unicode
