// Failures as values: an Error is either nil (no failure) or a text with its
// kind, and a Result<T> carries a value beside its Error. Nothing here throws.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace quillet::result {

// What a failure was, for the code that acts on it (a retry, a fall-back):
// set where the failure is made, from the text or code of the layer below,
// so that no caller reads the text to decide. A kind is here only because
// some code chooses by it; most failures have none, and the text is for the
// log either way.
enum class ErrorKind : unsigned char {
    None,
    // TLS was required and cannot be had: the server does not offer it, or no
    // protocol version is accepted by both sides.
    TlsUnavailable,
    CertificateUntrusted,  // the server's certificate did not verify
};

class [[nodiscard]] Error {
  public:
    Error() = default;
    explicit Error(std::string text, ErrorKind kind = ErrorKind::None)
        : text_(std::move(text)), failed_(true), kind_(kind) {}

    // True when this is a failure.
    explicit operator bool() const { return failed_; }
    bool IsNil() const { return !failed_; }
    // The error text; "<nil>" for no error, as the printf-style formats show it.
    const std::string& Text() const {
        static const std::string nil = "<nil>";
        return failed_ ? text_ : nil;
    }
    // The failure's kind; None for no error.
    ErrorKind Kind() const { return kind_; }
    bool Is(ErrorKind kind) const { return kind_ == kind && kind != ErrorKind::None; }
    // Prefixes the text ("context: text"), of the same kind; a nil error stays nil.
    Error Wrap(const std::string& context) const {
        return failed_ ? Error(context + ": " + text_, kind_) : Error();
    }
    // The same failure, of the given kind; a nil error stays nil.
    Error WithKind(ErrorKind kind) const { return failed_ ? Error(text_, kind) : Error(); }
    bool operator==(const Error& o) const {
        return failed_ == o.failed_ && text_ == o.text_ && kind_ == o.kind_;
    }

  private:
    std::string text_;  // empty when nil
    bool failed_ = false;
    ErrorKind kind_ = ErrorKind::None;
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
