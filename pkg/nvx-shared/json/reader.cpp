#include "pkg/nvx-shared/json/reader.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quillet::json {

namespace {

Value Convert(const nlohmann::json& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::boolean:
            return Value(j.get<bool>());
        case nlohmann::json::value_t::number_integer:
            return Value(j.get<int64_t>());
        case nlohmann::json::value_t::number_unsigned:
            return Value(j.get<uint64_t>());
        case nlohmann::json::value_t::number_float:
            return Value(j.get<double>());
        case nlohmann::json::value_t::string:
            return Value(j.get<std::string>());
        case nlohmann::json::value_t::array: {
            Value::List l;
            for (const auto& e : j) l.push_back(Convert(e));
            return Value(std::move(l));
        }
        case nlohmann::json::value_t::object: {
            Value::Map m;
            for (auto it = j.begin(); it != j.end(); ++it) m[it.key()] = Convert(it.value());
            return Value(std::move(m));
        }
        default:
            return Value();
    }
}

// The deepest nesting of arrays and objects, strings skipped.
size_t Depth(std::string_view text) {
    size_t depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

constexpr size_t kMaxDepth = 200;

}  // namespace

result::Result<Value> Parse(std::string_view text) {
    if (Depth(text) > kMaxDepth) return result::Error("the JSON text is nested too deeply");
    nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) return result::Error("the text is not valid JSON");
    return Convert(j);
}

}  // namespace quillet::json
