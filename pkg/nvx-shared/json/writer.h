// Streaming JSON writer with the encoding the server expects of every
// document the agent sends: "<" ">" "&" U+2028 U+2029 escaped as \u sequences,
// invalid UTF-8 bytes written as U+FFFD, shortest round-trip numbers.
//
// Records take part by having a member `void WriteJson(json::Writer&) const`;
// Field/FieldOmitEmpty write one member of a record by the common rules.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quillet::json {

class Writer {
  public:
    explicit Writer(std::string* out = nullptr) : out_(out ? out : &own_) {}

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    void Key(std::string_view key);
    void String(std::string_view s);
    void Int(int64_t v);
    void Uint(uint64_t v);
    void Double(double v);
    void Bool(bool v);
    void Null();
    // Already-encoded JSON text written as one value.
    void Raw(std::string_view json);

    const std::string& Text() const { return *out_; }
    std::string Take() { return std::move(*out_); }

  private:
    void BeforeValue();
    std::string own_;
    std::string* out_;
    // One entry per open object or array: true until its first member.
    std::vector<bool> first_;
    bool afterKey_ = false;
};

// Appends s as a JSON string literal (quotes included) by the rules above.
// Without escapeHtml, "<" ">" "&" U+2028 U+2029 are written as they stand
// (only what JSON itself requires is escaped).
void AppendQuoted(std::string& out, std::string_view s, bool escapeHtml = true);
// A JSON string literal of s.
std::string Quoted(std::string_view s);
// Number text: shortest round trip, plain decimal from 1e-6 to 1e21.
std::string NumberText(double v);

// ---- value writing by type ----

template <class T, class = void>
struct HasWriteJson : std::false_type {};
template <class T>
struct HasWriteJson<
    T, std::void_t<decltype(std::declval<const T&>().WriteJson(std::declval<Writer&>()))>>
    : std::true_type {};

template <class T>
void WriteValue(Writer& w, const T& v);
template <class T, class A>
void WriteCompound(Writer& w, const std::vector<T, A>& v);
template <class K, class V, class C, class A>
void WriteCompound(Writer& w, const std::map<K, V, C, A>& m);
template <class T>
void WriteCompound(Writer& w, const std::shared_ptr<T>& p);
template <class T>
void WriteCompound(Writer& w, const std::unique_ptr<T>& p);
template <class T>
void WriteCompound(Writer& w, const std::optional<T>& p);

template <class K>
std::string MapKeyText(const K& k) {
    if constexpr (std::is_integral_v<K>) {
        return std::to_string(k);
    } else {
        return std::string(k);
    }
}

template <class T>
void WriteValue(Writer& w, const T& v) {
    if constexpr (HasWriteJson<T>::value) {
        v.WriteJson(w);
    } else if constexpr (std::is_same_v<T, bool>) {
        w.Bool(v);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        w.Int(v);
    } else if constexpr (std::is_integral_v<T>) {
        w.Uint(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        w.Double(v);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        w.String(std::string_view(v));
    } else {
        WriteCompound(w, v);
    }
}

template <class T, class A>
void WriteCompound(Writer& w, const std::vector<T, A>& v) {
    w.BeginArray();
    for (const auto& e : v) WriteValue(w, e);
    w.EndArray();
}

// Maps are written in ascending key order; integer keys sort numerically
// (std::map already orders them so) and are written as decimal text.
template <class K, class V, class C, class A>
void WriteCompound(Writer& w, const std::map<K, V, C, A>& m) {
    w.BeginObject();
    for (const auto& [k, e] : m) {
        w.Key(MapKeyText(k));
        WriteValue(w, e);
    }
    w.EndObject();
}

template <class T>
void WriteCompound(Writer& w, const std::shared_ptr<T>& p) {
    if (p) {
        WriteValue(w, *p);
    } else {
        w.Null();
    }
}

template <class T>
void WriteCompound(Writer& w, const std::unique_ptr<T>& p) {
    if (p) {
        WriteValue(w, *p);
    } else {
        w.Null();
    }
}

template <class T>
void WriteCompound(Writer& w, const std::optional<T>& p) {
    if (p) {
        WriteValue(w, *p);
    } else {
        w.Null();
    }
}

// Emptiness for "omitted when empty": empty text, 0, false, absent reference,
// list or map without entries. Records by value are never empty; a type may
// say otherwise with a member `bool JsonEmpty() const`.
template <class T>
bool IsEmptyValue(const T& v) {
    if constexpr (requires { v.JsonEmpty(); }) {
        return v.JsonEmpty();
    } else if constexpr (std::is_arithmetic_v<T>) {
        return v == T{};
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string_view(v).empty();
    } else if constexpr (requires { v.empty(); }) {
        return v.empty();
    } else if constexpr (requires { static_cast<bool>(v); } && !HasWriteJson<T>::value) {
        return !static_cast<bool>(v);
    } else {
        return false;
    }
}

template <class T>
void Field(Writer& w, std::string_view key, const T& v) {
    w.Key(key);
    WriteValue(w, v);
}

template <class T>
void FieldOmitEmpty(Writer& w, std::string_view key, const T& v) {
    if (IsEmptyValue(v)) return;
    w.Key(key);
    WriteValue(w, v);
}

template <class T>
std::string Encode(const T& v) {
    Writer w;
    WriteValue(w, v);
    return w.Take();
}

}  // namespace quillet::json
