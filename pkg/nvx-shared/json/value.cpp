/*
 * Gives Value its output forms and its equality: JSON through a Writer, and text in the style of
 * Go's %v. Both writers switch on the kind and recurse into lists and maps. Records are handled
 * through their own WriteJson or through Encode, and equality compares records by that encoding.
 */
#include "pkg/nvx-shared/json/value.h"

#include "pkg/nvx-shared/gofmt/gofmt.h"

namespace quillet::json {

void Value::WriteJson(Writer& w) const {
    switch (kind()) {
        case Kind::Null:
            w.Null();
            break;
        case Kind::Bool:
            w.Bool(*AsBool());
            break;
        case Kind::Int:
            w.Int(*AsInt());
            break;
        case Kind::Uint:
            w.Uint(*AsUint());
            break;
        case Kind::Double:
            w.Double(*AsDouble());
            break;
        case Kind::String:
            w.String(*AsString());
            break;
        case Kind::List:
            WriteValue(w, *AsList());
            break;
        case Kind::Map:
            WriteValue(w, *AsMap());
            break;
        case Kind::Record: {
            // A record is held as a shared pointer to a const RecordBase; an empty pointer writes
            // as null.
            const auto& rec = std::get<std::shared_ptr<const RecordBase>>(v_);
            if (rec) {
                rec->WriteJson(w);
            } else {
                w.Null();
            }
            break;
        }
    }
}

// Formats as Go's %v would: null as <nil>, a list as [a b], a map as map[k:v k:v] in the map's
// iteration order, strings without quotes. plus is passed down to each element.
std::string Value::GoFormat(bool plus) const {
    switch (kind()) {
        case Kind::Null:
            return "<nil>";
        case Kind::Bool:
            return *AsBool() ? "true" : "false";
        case Kind::Int:
            return std::to_string(*AsInt());
        case Kind::Uint:
            return std::to_string(*AsUint());
        case Kind::Double:
            // Reals go through gofmt so their digits match Go's %v rather than std::to_string's
            // fixed six decimals.
            return gofmt::Sprintf("%v", *AsDouble());
        case Kind::String:
            return *AsString();
        case Kind::List: {
            std::string out = "[";
            bool first = true;
            for (const auto& e : *AsList()) {
                if (!first) out += ' ';
                first = false;
                out += e.GoFormat(plus);
            }
            return out + "]";
        }
        case Kind::Map: {
            std::string out = "map[";
            bool first = true;
            for (const auto& [k, e] : *AsMap()) {
                if (!first) out += ' ';
                first = false;
                out += k + ":" + e.GoFormat(plus);
            }
            return out + "]";
        }
        case Kind::Record:
            // A record is shown as its encoded text.
            return Encode(*this);
    }
    // Reached only for a kind outside the listed ones.
    return "";
}

// A record equals another value only when both are records with the same encoded text. Other kinds
// compare through the variant, so 0.0 equals -0.0 and a NaN equals nothing, itself included.
bool Value::operator==(const Value& o) const {
    if (kind() != o.kind()) return false;
    if (kind() == Kind::Record) {
        return Encode(*this) == Encode(o);
    }
    return v_ == o.v_;
}

}  // namespace quillet::json
