#include "pkg/nvx-shared/json/reader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace quillet::json {

namespace {

// Builds the value while the text is read, one container per open bracket.
class Builder : public nlohmann::json_sax<nlohmann::json> {
  public:
    Builder(size_t maxDepth, size_t textSize) : maxDepth_(maxDepth), textSize_(textSize) {}

    bool null() override { return Put(Value()); }
    bool boolean(bool b) override { return Put(Value(b)); }
    // Only a number written with a minus sign arrives here, so a zero is "-0":
    // it is kept as the real negative zero, which writes back as "-0" again.
    bool number_integer(number_integer_t v) override {
        if (v == 0) return Put(Value(-0.0));
        return Put(Value(static_cast<int64_t>(v)));
    }
    bool number_unsigned(number_unsigned_t v) override {
        if (v <= static_cast<uint64_t>(INT64_MAX)) return Put(Value(static_cast<int64_t>(v)));
        return Put(Value(static_cast<uint64_t>(v)));
    }
    bool number_float(number_float_t v, const string_t&) override { return Put(Value(v)); }
    bool string(string_t& s) override { return Put(Value(std::move(s))); }
    bool binary(binary_t&) override { return Fail("binary values are not JSON"); }
    bool start_object(std::size_t) override { return Open(Value(Value::Map{})); }
    bool key(string_t& k) override {
        keys_.back() = std::move(k);
        keyed_.back() = true;
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(Value(Value::List{})); }
    bool end_array() override { return Close(); }
    // position counts the bytes read, the one that broke the text included.
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        if (error_.empty()) {
            const size_t offset = std::min(position > 0 ? position - 1 : 0, textSize_);
            fault_.what = offset >= textSize_ ? "unexpected end of input" : "syntax error";
            fault_.offset = offset;
            fault_.path = Path();
        }
        return Fail(ex.what());
    }

    Value Take() { return std::move(root_); }
    const std::string& Error() const { return error_; }
    const ParseFault& Fault() const { return fault_; }

  private:
    bool Fail(std::string text) {
        if (error_.empty()) error_ = std::move(text);
        return false;
    }
    bool Put(Value v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return true;
        }
        Value& top = stack_.back();
        if (Value::List* l = top.AsList()) {
            l->push_back(std::move(v));
        } else {
            (*top.AsMap())[keys_.back()] = std::move(v);
        }
        return true;
    }
    bool Open(Value container) {
        if (stack_.size() >= maxDepth_) {
            if (error_.empty()) {
                fault_.what = "nesting is too deep";
                fault_.path = Path();
            }
            return Fail("JSON nesting is too deep");
        }
        stack_.push_back(std::move(container));
        keys_.emplace_back();
        keyed_.push_back(false);
        return true;
    }
    bool Close() {
        Value done = std::move(stack_.back());
        stack_.pop_back();
        keys_.pop_back();
        keyed_.pop_back();
        return Put(std::move(done));
    }
    // The open containers' members being read: the element a list is at, the
    // last key an object has read.
    std::string Path() const {
        std::string path;
        for (size_t i = 0; i < stack_.size(); ++i) {
            if (const Value::List* l = stack_[i].AsList()) {
                path += "[" + std::to_string(l->size()) + "]";
            } else if (keyed_[i]) {
                path += "." + keys_[i];
            } else {
                break;
            }
        }
        return path;
    }

    size_t maxDepth_;
    size_t textSize_;
    std::vector<Value> stack_;
    std::vector<std::string> keys_;
    std::vector<bool> keyed_;
    Value root_;
    std::string error_;
    ParseFault fault_;
};

result::Result<Value> ParseInto(std::string_view text, size_t maxDepth, ParseFault* fault) {
    Builder b(maxDepth, text.size());
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &b);
    } catch (const std::exception& ex) {
        if (fault) *fault = {"syntax error", std::nullopt, ""};
        return result::Error(std::string("JSON: ") + ex.what());
    }
    if (!ok) {
        if (fault) {
            *fault = b.Fault();
            if (fault->what.empty()) fault->what = "syntax error";
        }
        std::string e = b.Error().empty() ? "invalid JSON" : b.Error();
        return result::Error(e);
    }
    // The lexer takes a NUL byte outside a string for the end of the input, so
    // that a document followed by one and anything at all would pass: after
    // a whole document, the first NUL is where reading stopped.
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
        if (fault) *fault = {"syntax error", nul, ""};
        return result::Error("JSON: parse error at byte " + std::to_string(nul) +
                             ": a NUL byte after the document");
    }
    return b.Take();
}

}  // namespace

result::Result<Value> Parse(std::string_view text, size_t maxDepth) {
    return ParseInto(text, maxDepth, nullptr);
}

result::Result<Value> Parse(std::string_view text, size_t maxDepth, ParseFault& fault) {
    return ParseInto(text, maxDepth, &fault);
}

bool NumberAsDouble(const Value& v, double& out) {
    if (const double* d = v.AsDouble()) {
        out = *d;
    } else if (const int64_t* i = v.AsInt()) {
        out = static_cast<double>(*i);
    } else if (const uint64_t* u = v.AsUint()) {
        out = static_cast<double>(*u);
    } else {
        return false;
    }
    return true;
}

}  // namespace quillet::json
