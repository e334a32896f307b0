// Failures as values: an Error is either nil (no failure) or a text, and a
// Result<T> carries a value beside its Error. Nothing here throws.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace quillet::result {

class [[nodiscard]] Error {
  public:
    Error() = default;
    explicit Error(std::string text) : text_(std::move(text)) {}

    // True when this is a failure.
    explicit operator bool() const { return text_.has_value(); }
    bool IsNil() const { return !text_.has_value(); }
    // The error text; "<nil>" for no error, as the printf-style formats show it.
    const std::string& Text() const {
        static const std::string nil = "<nil>";
        return text_ ? *text_ : nil;
    }
    // Prefixes the text ("context: text"); a nil error stays nil.
    Error Wrap(const std::string& context) const {
        return text_ ? Error(context + ": " + *text_) : Error();
    }
    bool operator==(const Error& o) const { return text_ == o.text_; }

  private:
    std::optional<std::string> text_;
};

template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : value_(std::move(value)) {}          // NOLINT: implicit success
    Result(Error err) : value_(), err_(std::move(err)) {}  // NOLINT: implicit failure
    Result(T value, Error err) : value_(std::move(value)), err_(std::move(err)) {}

    bool ok() const { return err_.IsNil(); }
    const Error& error() const { return err_; }
    const T& value() const& { return value_; }
    T& value() & { return value_; }
    T&& value() && { return std::move(value_); }
    const T* operator->() const { return &value_; }
    T* operator->() { return &value_; }

  private:
    T value_;
    Error err_;
};

}  // namespace quillet::result
