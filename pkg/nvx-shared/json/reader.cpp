#include "pkg/nvx-shared/json/reader.h"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace quillet::json {

namespace {

// Builds the value while the text is read, one container per open bracket.
class Builder : public nlohmann::json_sax<nlohmann::json> {
  public:
    explicit Builder(size_t maxDepth) : maxDepth_(maxDepth) {}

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
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(Value(Value::List{})); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        return Fail(ex.what());
    }

    Value Take() { return std::move(root_); }
    const std::string& Error() const { return error_; }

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
        if (stack_.size() >= maxDepth_) return Fail("JSON nesting is too deep");
        stack_.push_back(std::move(container));
        keys_.emplace_back();
        return true;
    }
    bool Close() {
        Value done = std::move(stack_.back());
        stack_.pop_back();
        keys_.pop_back();
        return Put(std::move(done));
    }

    size_t maxDepth_;
    std::vector<Value> stack_;
    std::vector<std::string> keys_;
    Value root_;
    std::string error_;
};

}  // namespace

result::Result<Value> Parse(std::string_view text, size_t maxDepth) {
    Builder b(maxDepth);
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &b);
    } catch (const std::exception& ex) {
        return result::Error(std::string("JSON: ") + ex.what());
    }
    if (!ok) {
        std::string e = b.Error().empty() ? "invalid JSON" : b.Error();
        return result::Error(e);
    }
    return b.Take();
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
