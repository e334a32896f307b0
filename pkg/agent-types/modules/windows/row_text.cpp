/*
 * Reads the text values that WMI rows and registry values carry. Column lookups return a shared
 * empty string when the name is absent, and Has tells an absent column from an empty one. Integer
 * and boolean texts are parsed into optional values. JSON list and object texts are parsed only
 * when every element is a string, and CutText shortens text without splitting a UTF-8 character.
 */
#include "pkg/agent-types/modules/windows/row_text.h"

#include "pkg/agent-types/utils/convert.h"
#include "pkg/nvx-shared/json/reader.h"
#include "pkg/nvx-shared/unicode/utf8.h"

namespace quillet::windows {

namespace {

// Nesting of the list and object texts of the connector: one level.
constexpr size_t kTextDepth = 2;

}  // namespace

const std::string& Col(const windata::WMIRow& row, const std::string& name) {
    // A function-local static, so the returned reference stays valid after the call; a missing
    // column and an empty one return the same text.
    static const std::string empty;
    auto it = row.find(name);
    return it != row.end() ? it->second : empty;
}

const std::string& Col(const windata::RegistryValues& values, std::string_view name) {
    static const std::string empty;
    auto it = values.find(name);
    return it != values.end() ? it->second : empty;
}

bool Has(const windata::WMIRow& row, const std::string& name) {
    return row.count(name) != 0;
}

bool Has(const windata::RegistryValues& values, std::string_view name) {
    return values.find(name) != values.end();
}

std::optional<int64_t> WmiInt(std::string_view text) {
    return utils::ParseInt64(text);
}

int64_t PositiveInt(std::string_view text) {
    auto v = WmiInt(text);
    // Unparsable, zero and negative texts all map to 0: "-5" and "x" both give 0.
    return v && *v > 0 ? *v : 0;
}

std::optional<bool> WmiBool(std::string_view text) {
    if (text == "1" || text == "t" || text == "T" || text == "TRUE" || text == "true" ||
        text == "True")
        return true;
    if (text == "0" || text == "f" || text == "F" || text == "FALSE" || text == "false" ||
        text == "False")
        return false;
    return std::nullopt;
}

std::optional<std::vector<std::string>> ParseTextList(std::string_view text) {
    auto v = json::Parse(text, kTextDepth);
    // Anything but a top-level list, including text that fails to parse at kTextDepth, gives none.
    if (!v.ok() || !v.value().AsList()) return std::nullopt;
    std::vector<std::string> out;
    for (const json::Value& e : *v.value().AsList()) {
        const std::string* s = e.AsString();
        // A single non-string element discards the whole list rather than skipping it: ["a",1]
        // gives none.
        if (!s) return std::nullopt;
        out.push_back(*s);
    }
    return out;
}

std::optional<std::map<std::string, std::string>> ParseTextObject(std::string_view text) {
    auto v = json::Parse(text, kTextDepth);
    if (!v.ok() || !v.value().AsMap()) return std::nullopt;
    std::map<std::string, std::string> out;
    for (const auto& [key, e] : *v.value().AsMap()) {
        const std::string* s = e.AsString();
        // As with lists, one non-string value gives none for the whole object.
        if (!s) return std::nullopt;
        out[key] = *s;
    }
    return out;
}

std::string CutText(std::string_view text, size_t limit) {
    // Text already within the limit is returned whole, without decoding.
    if (text.size() <= limit) return std::string(text);
    size_t end = 0;
    while (end < text.size()) {
        // Walks rune by rune from the start and stops before the first rune that would pass the
        // limit. For "aé" (1 + 2 bytes) with limit 2, "a" fits (end 1), and é would reach 3, so
        // the result is "a".
        unicode::DecodedRune d = unicode::DecodeRune(text, end);
        if (end + d.size > limit) break;
        end += d.size;
    }
    return std::string(text.substr(0, end));
}

}  // namespace quillet::windows
