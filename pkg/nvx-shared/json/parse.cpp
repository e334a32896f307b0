/*
 * Reads JSON text with nlohmann into the package's own free Value tree. Parse makes nlohmann
 * refuse containers past kMaxParseDepth while it reads, and turns invalid text into an error
 * rather than an exception. Convert then walks the finished nlohmann tree, mapping each kind to a
 * Value and recursing into lists and maps with a depth count of its own.
 */
#include "pkg/nvx-shared/json/parse.h"

#include <nlohmann/json.hpp>
#include <string>

namespace quillet::json {

namespace {

using Json = nlohmann::json;

// Recursive, one level per list or map, so the depth check here bounds the stack even for a tree
// not built by Parse.
result::Result<Value> Convert(const Json& j, int depth) {
    if (depth > kMaxParseDepth) return result::Error("json: nesting too deep");
    switch (j.type()) {
        case Json::value_t::null:
        // A discarded value converts to null like a real null.
        case Json::value_t::discarded:
            return Value();
        case Json::value_t::boolean:
            return Value(j.get<bool>());
        case Json::value_t::number_integer:
            return Value(j.get<int64_t>());
        case Json::value_t::number_unsigned: {
            uint64_t u = j.get<uint64_t>();
            // Only values above INT64_MAX stay unsigned: 5 becomes Int, 18446744073709551615
            // becomes Uint.
            if (u <= static_cast<uint64_t>(INT64_MAX)) return Value(static_cast<int64_t>(u));
            return Value(u);
        }
        case Json::value_t::number_float:
            return Value(j.get<double>());
        case Json::value_t::string:
            return Value(j.get<std::string>());
        case Json::value_t::array: {
            Value::List list;
            for (const Json& item : j) {
                auto v = Convert(item, depth + 1);
                if (!v.ok()) return v;
                list.push_back(std::move(v).value());
            }
            return Value(std::move(list));
        }
        case Json::value_t::object: {
            Value::Map map;
            for (auto it = j.begin(); it != j.end(); ++it) {
                auto v = Convert(it.value(), depth + 1);
                if (!v.ok()) return v;
                map[it.key()] = std::move(v).value();
            }
            return Value(std::move(map));
        }
        default:
            return result::Error("json: unsupported value");
    }
}

}  // namespace

result::Result<Value> Parse(std::string_view text) {
    // The depth is checked while parsing, before any deep tree exists.
    bool tooDeep = false;
    // Returning false makes nlohmann discard the value. Once tooDeep is set, every later event
    // returns false, so the rest of the document is dropped too.
    Json::parser_callback_t guard = [&](int d, Json::parse_event_t event, Json&) {
        if (event == Json::parse_event_t::object_start ||
            event == Json::parse_event_t::array_start) {
            if (d > kMaxParseDepth) tooDeep = true;
        }
        return !tooDeep;
    };
    // With exceptions off, invalid text gives a discarded value instead of a throw.
    Json j = Json::parse(text.begin(), text.end(), guard, false);
    // Checked before is_discarded, because a depth refusal also leaves a discarded value and must
    // report its own cause.
    if (tooDeep) return result::Error("json: nesting too deep");
    if (j.is_discarded()) return result::Error("json: invalid document");
    return Convert(j, 0);
}

}  // namespace quillet::json
