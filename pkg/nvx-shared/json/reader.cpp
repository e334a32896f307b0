#include "pkg/nvx-shared/json/reader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pkg/nvx-shared/unicode/number_text.h"

namespace quillet::json {

namespace {

// Builds the value while the text is read, one container per open bracket.
class Builder : public nlohmann::json_sax<nlohmann::json> {
  public:
    Builder(size_t maxDepth, size_t textSize, Refusals* keep)
        : maxDepth_(maxDepth), textSize_(textSize), keep_(keep) {}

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
        if (skipping_ > 0) return true;
        keys_.back() = std::move(k);
        keyed_.back() = true;
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(Value(Value::List{})); }
    bool end_array() override { return Close(); }
    // position counts the bytes read, the one that broke the text included.
    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& ex) override {
        const size_t offset = std::min(position > 0 ? position - 1 : 0, textSize_);
        if (keep_ && done_) {
            trailing_ = true;
            Refuse({"bytes after the document", offset, ""});
            return false;
        }
        if (error_.empty()) {
            if (ex.id == kNumberOverflow) {
                fault_.what = "number out of range";
                fault_.offset = position >= token.size() ? position - token.size() : 0;
            } else {
                fault_.what = offset >= textSize_ ? "unexpected end of input" : "syntax error";
                fault_.offset = offset;
            }
            fault_.path = Path();
        }
        return Fail(ex.what());
    }

    // Whether the text held a whole document followed by more, which a
    // reading that keeps what decoded leaves unread.
    bool Trailing() const { return trailing_; }
    Value Take() { return std::move(root_); }
    const std::string& Error() const { return error_; }
    const ParseFault& Fault() const { return fault_; }

  private:
    bool Fail(std::string text) {
        if (error_.empty()) error_ = std::move(text);
        return false;
    }
    void Refuse(ParseFault fault) {
        if (keep_->told.size() < kMaxRefusalsTold) keep_->told.push_back(std::move(fault));
        ++keep_->count;
    }
    bool Put(Value v) {
        if (skipping_ > 0) return true;
        if (stack_.empty()) {
            root_ = std::move(v);
            done_ = true;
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
        if (keep_ && (skipping_ > 0 || stack_.size() >= maxDepth_)) {
            // The container's bytes are still read through; it stands as null.
            if (skipping_++ == 0) Refuse({"nesting is too deep", std::nullopt, Path()});
            return true;
        }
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
        if (skipping_ > 0) return --skipping_ > 0 || Put(Value());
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

    static constexpr int kNumberOverflow = 406;

    size_t maxDepth_;
    size_t textSize_;
    Refusals* keep_;
    // The depth of the container being skipped, inside the last one kept.
    size_t skipping_ = 0;
    bool done_ = false;
    bool trailing_ = false;
    std::vector<Value> stack_;
    std::vector<std::string> keys_;
    std::vector<bool> keyed_;
    Value root_;
    std::string error_;
    ParseFault fault_;
};

// Where the first byte of every number beyond the range of a real stands,
// reading from the start of a text that is JSON: the bytes of strings are
// passed over, and every other run of number bytes is a number.
std::vector<std::pair<size_t, size_t>> NumbersOutOfRange(std::string_view text) {
    std::vector<std::pair<size_t, size_t>> out;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\') ++i;
            }
            ++i;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const size_t end = std::min(text.find_first_not_of("0123456789+-.eE", i), text.size());
            std::optional<double> v =
                unicode::ParseReal(text.substr(i, end - i), unicode::OutOfRange::Rounded);
            if (v && !std::isfinite(*v)) out.emplace_back(i, end - i);
            i = end;
        } else {
            ++i;
        }
    }
    return out;
}

result::Result<Value> ParseOnce(std::string_view text, const ParseOptions& options,
                                ParseFault* fault) {
    Builder b(options.maxDepth, text.size(), options.keepWhatDecoded);
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &b);
    } catch (const std::exception& ex) {
        if (fault) *fault = {"syntax error", std::nullopt, ""};
        return result::Error(std::string("JSON: ") + ex.what());
    }
    if (!ok && !b.Trailing()) {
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
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos && !b.Trailing()) {
        if (Refusals* keep = options.keepWhatDecoded) {
            if (keep->told.size() < kMaxRefusalsTold)
                keep->told.push_back({"bytes after the document", nul, ""});
            ++keep->count;
            return b.Take();
        }
        if (fault) *fault = {"syntax error", nul, ""};
        return result::Error("JSON: parse error at byte " + std::to_string(nul) +
                             ": a NUL byte after the document");
    }
    return b.Take();
}

result::Result<Value> ParseInto(std::string_view text, const ParseOptions& options,
                                ParseFault* fault) {
    ParseFault first;
    result::Result<Value> r = ParseOnce(text, options, &first);
    Refusals* keep = options.keepWhatDecoded;
    if (!r.ok() && keep && first.what == "number out of range") {
        // Each such number stands as null (padded with blanks to its length,
        // so that offsets stay), and the text is read again, which tells
        // again what the first reading had told.
        *keep = {};
        std::string nulled(text);
        for (const auto& [at, size] : NumbersOutOfRange(text)) {
            nulled.replace(at, size, "null" + std::string(size > 4 ? size - 4 : 0, ' '));
            if (keep->told.size() < kMaxRefusalsTold)
                keep->told.push_back({"number out of range", at, ""});
            ++keep->count;
        }
        if (keep->told.size() > 0 && keep->told[0].offset == first.offset)
            keep->told[0].path = first.path;
        first = {};
        r = ParseOnce(nulled, options, &first);
    }
    if (!r.ok() && fault) *fault = first;
    return r;
}

}  // namespace

result::Result<Value> Parse(std::string_view text, size_t maxDepth) {
    return ParseInto(text, {.maxDepth = maxDepth}, nullptr);
}

result::Result<Value> Parse(std::string_view text, size_t maxDepth, ParseFault& fault) {
    return ParseInto(text, {.maxDepth = maxDepth}, &fault);
}

result::Result<Value> Parse(std::string_view text, const ParseOptions& options, ParseFault& fault) {
    return ParseInto(text, options, &fault);
}

std::string FaultText(const ParseFault& fault, std::string_view where) {
    std::string text = fault.what;
    if (fault.offset) text += " at offset " + std::to_string(*fault.offset);
    if (!fault.path.empty()) text += ", near " + std::string(where) + fault.path;
    return text;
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
