// A free value ("any"): nothing (null), a boolean, a number, a text, a list or
// a map of free values, or a record that writes itself. It is written as what
// it holds; maps in ascending key order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "pkg/nvx-shared/json/writer.h"

namespace quillet::json {

class Value {
  public:
    using List = std::vector<Value>;
    using Map = std::map<std::string, Value>;
    enum class Kind { Null, Bool, Int, Uint, Double, String, List, Map, Record };

    // A record held by a free value: anything that writes itself as JSON.
    struct RecordBase {
        virtual ~RecordBase() = default;
        virtual void WriteJson(Writer& w) const = 0;
    };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(const char* s) {
        if (s) v_ = std::string(s);
    }
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T> &&
                                            !std::is_same_v<T, bool>,
                                        int> = 0>
    Value(T i) : v_(static_cast<int64_t>(i)) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T> &&
                                            !std::is_same_v<T, bool>,
                                        int> = 0>
    Value(T u) : v_(static_cast<uint64_t>(u)) {}
    Value(double d) : v_(d) {}
    Value(float f) : v_(static_cast<double>(f)) {}
    Value(List l) : v_(std::move(l)) {}
    Value(Map m) : v_(std::move(m)) {}

    // A free value holding a copy of a record that has WriteJson.
    template <class T>
    static Value Record(T record) {
        struct Holder : RecordBase {
            explicit Holder(T r) : rec(std::move(r)) {}
            void WriteJson(Writer& w) const override { WriteValue(w, rec); }
            T rec;
        };
        Value v;
        v.v_ = std::shared_ptr<const RecordBase>(std::make_shared<Holder>(std::move(record)));
        return v;
    }

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool IsNull() const { return kind() == Kind::Null; }
    // The held value when it is of that kind, else nullptr.
    const bool* AsBool() const { return std::get_if<bool>(&v_); }
    const int64_t* AsInt() const { return std::get_if<int64_t>(&v_); }
    const uint64_t* AsUint() const { return std::get_if<uint64_t>(&v_); }
    const double* AsDouble() const { return std::get_if<double>(&v_); }
    const std::string* AsString() const { return std::get_if<std::string>(&v_); }
    const List* AsList() const { return std::get_if<List>(&v_); }
    const Map* AsMap() const { return std::get_if<Map>(&v_); }
    List* AsList() { return std::get_if<List>(&v_); }
    Map* AsMap() { return std::get_if<Map>(&v_); }

    void WriteJson(Writer& w) const;
    // Only nothing counts as empty for "omitted when empty"; an empty text,
    // list or map held by a free value is written.
    bool JsonEmpty() const { return IsNull(); }
    // Nothing, an empty text, 0, false, or a list or map without entries.
    bool HoldsNothing() const {
        if (const auto* b = AsBool()) return !*b;
        if (const auto* i = AsInt()) return *i == 0;
        if (const auto* u = AsUint()) return *u == 0;
        if (const auto* d = AsDouble()) return *d == 0;
        if (const auto* t = AsString()) return t->empty();
        if (const auto* l = AsList()) return l->empty();
        if (const auto* m = AsMap()) return m->empty();
        return IsNull();
    }
    // The default printed form: texts as they stand, "<nil>" for nothing,
    // lists as "[a b]", maps as "map[k:v]", records as their JSON.
    std::string GoFormat(bool plus) const;

    bool operator==(const Value& o) const;

  private:
    std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, List, Map,
                 std::shared_ptr<const RecordBase>>
        v_;
};

}  // namespace quillet::json
