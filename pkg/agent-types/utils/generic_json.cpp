/*
 * Turns a JSON list of WMI rows into JsonRow maps from column to text. GenericJson checks the
 * outer shape and passes each column value to ValueText. ValueText tries to read the value as one
 * WMI entry, or a list of them, through ReadEntry and writes those back as JSON; otherwise it
 * falls back to PlainText. A nullopt from ReadEntry only means a value is not entry-shaped, so the
 * fallbacks still keep the column.
 */
#include "pkg/agent-types/utils/generic_json.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/json/reader.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::utils {

namespace {

using json::Value;
// Name to value text of one WMI entry.
using Entry = std::map<std::string, std::string>;

// Numbers are tried first: 1234567 gives "1.234567e+06" and 0.00001 gives "1e-05". Lists become
// "[a b]", objects become "map[k:v ...]" with their members done recursively, and null becomes
// "<nil>".
std::string PlainText(const Value& v) {
    double d = 0;
    if (json::NumberAsDouble(v, d)) return gofmt::FormatFloatShortest(d, 'g', 6);
    if (const std::string* s = v.AsString()) return *s;
    if (const bool* b = v.AsBool()) return *b ? "true" : "false";
    if (const Value::List* l = v.AsList()) {
        std::string out = "[";
        for (size_t i = 0; i < l->size(); ++i) {
            if (i) out += ' ';
            out += PlainText((*l)[i]);
        }
        return out + "]";
    }
    if (const Value::Map* m = v.AsMap()) {
        std::string out = "map[";
        bool first = true;
        for (const auto& [k, e] : *m) {
            if (!first) out += ' ';
            first = false;
            out += k + ":" + PlainText(e);
        }
        return out + "]";
    }
    return "<nil>";
}

// An object read as a WMI entry: its "Properties" member (absent or null: no
// properties) must be a list of objects whose "Name" is a text.
std::optional<Entry> ReadEntry(const Value& v) {
    if (v.IsNull()) return Entry{};
    const Value::Map* m = v.AsMap();
    if (!m) return std::nullopt;
    Entry out;
    auto it = m->find("Properties");
    if (it == m->end() || it->second.IsNull()) return out;
    const Value::List* props = it->second.AsList();
    // Properties that are present but not a list make the value not an entry, and ValueText then
    // writes "map[Properties:no list]".
    if (!props) return std::nullopt;
    for (const Value& p : *props) {
        if (p.IsNull()) continue;
        const Value::Map* pm = p.AsMap();
        if (!pm) return std::nullopt;
        std::string name;
        // A missing or null Name files the value under the empty name. When a name repeats, its
        // last value wins.
        if (auto n = pm->find("Name"); n != pm->end() && !n->second.IsNull()) {
            const std::string* s = n->second.AsString();
            if (!s) return std::nullopt;
            name = *s;
        }
        auto val = pm->find("Value");
        out[name] = val == pm->end() ? "<nil>" : PlainText(val->second);
    }
    return out;
}

std::string EntryJson(const Entry& e) {
    json::Writer w;
    json::WriteValue(w, e);
    return w.Take();
}

std::string ValueText(const Value& v) {
    if (v.AsMap()) {
        if (auto e = ReadEntry(v)) return EntryJson(*e);
        return PlainText(v);
    }
    if (const Value::List* l = v.AsList()) {
        std::vector<Entry> entries;
        for (const Value& item : *l) {
            auto e = ReadEntry(item);
            // One item that is not entry-shaped stops the loop, so the size check below fails and
            // the list goes on to the text form. An empty list passes the check and is written as
            // "[]".
            if (!e) break;
            entries.push_back(std::move(*e));
        }
        json::Writer w;
        if (entries.size() == l->size()) {
            json::WriteValue(w, entries);
            return w.Take();
        }
        std::vector<std::string> texts;
        for (const Value& item : *l) {
            const std::string* s = item.AsString();
            // A single item that is not text sends the whole list to PlainText, so [1,"a"] becomes
            // "[1 a]".
            if (!s) return PlainText(v);
            texts.push_back(*s);
        }
        json::WriteValue(w, texts);
        return w.Take();
    }
    return PlainText(v);
}

}  // namespace

result::Result<std::vector<JsonRow>> GenericJson(std::string_view bytes) {
    auto parsed = json::Parse(bytes);
    if (!parsed.ok()) return parsed.error();
    const Value& doc = parsed.value();
    if (doc.IsNull()) return std::vector<JsonRow>{};
    const Value::List* list = doc.AsList();
    if (!list) return result::Error("json: the WMI rows are not a list of objects");
    std::vector<JsonRow> rows;
    for (const Value& item : *list) {
        // A null row stays as an empty row, so row positions still match the input.
        if (item.IsNull()) {
            rows.emplace_back();
            continue;
        }
        const Value::Map* m = item.AsMap();
        if (!m) return result::Error("json: a WMI row is not an object");
        JsonRow row;
        for (const auto& [k, v] : *m) row[k] = ValueText(v);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace quillet::utils
