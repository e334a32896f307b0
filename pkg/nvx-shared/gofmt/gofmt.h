// printf-style formatting with the verbs the agent's messages use:
// %s %q %v %+v %d %t %x %X %f %e %g %c %%, with flags, width and precision.
// Each argument is rendered by its type; a record type takes part by having a
// member `std::string GoFormat(bool plus) const` (plus is set for %+v).
// Mismatches render like "%!d(string=x)"; missing arguments as "%!d(MISSING)".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::gofmt {

struct Spec {
    char verb = 'v';
    bool plus = false;
    bool minus = false;
    bool sharp = false;
    bool zero = false;
    bool space = false;
    int width = -1;
    int prec = -1;
};

class Arg;

template <class T, class = void>
struct HasGoFormat : std::false_type {};
template <class T>
struct HasGoFormat<T, std::void_t<decltype(std::declval<const T&>().GoFormat(false))>>
    : std::true_type {};

// One argument, held by reference for the duration of one formatting call.
class Arg {
  public:
    enum class Kind { Str, Int, Uint, Float, Bool, Nil, Custom };

    Arg(const std::string& s) : kind_(Kind::Str), str_(s) {}
    Arg(std::string_view s) : kind_(Kind::Str), str_(s) {}
    Arg(const char* s) : kind_(s ? Kind::Str : Kind::Nil), str_(s ? s : "") {}
    Arg(char* s) : Arg(static_cast<const char*>(s)) {}
    Arg(bool b) : kind_(Kind::Bool), int_(b) {}
    Arg(char c) : kind_(Kind::Int), int_(c) {}
    Arg(std::nullptr_t) : kind_(Kind::Nil) {}
    Arg(const result::Error& e) : kind_(e ? Kind::Str : Kind::Nil), str_(e.Text()) {}
    Arg(float f) : kind_(Kind::Float), flt_(f) {}
    Arg(double f) : kind_(Kind::Float), flt_(f) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T> &&
                                            !std::is_same_v<T, bool> && !std::is_same_v<T, char>,
                                        int> = 0>
    Arg(T v) : kind_(Kind::Int), int_(static_cast<int64_t>(v)) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T> &&
                                            !std::is_same_v<T, bool>,
                                        int> = 0>
    Arg(T v) : kind_(Kind::Uint), uint_(static_cast<uint64_t>(v)) {}
    template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
    Arg(T v) : Arg(static_cast<std::underlying_type_t<T>>(v)) {}
    // Records, lists, maps, optionals and pointers render through a callback.
    template <class T, std::enable_if_t<!std::is_arithmetic_v<T> && !std::is_enum_v<T> &&
                                            !std::is_convertible_v<const T&, std::string_view>,
                                        int> = 0>
    Arg(const T& v) : kind_(Kind::Custom), obj_(&v), render_(&RenderCustom<T>) {}

    void Render(std::string& out, const Spec& spec) const;
    // The %v / %+v text of a value, used for nested elements.
    template <class T>
    static std::string Value(const T& v, bool plus);

  private:
    template <class T>
    static std::string RenderCustom(const void* p, bool plus);

    Kind kind_;
    std::string_view str_;
    int64_t int_ = 0;
    uint64_t uint_ = 0;
    double flt_ = 0;
    const void* obj_ = nullptr;
    std::string (*render_)(const void*, bool) = nullptr;
};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsSmartPtr : std::false_type {};
template <class T>
struct IsSmartPtr<std::shared_ptr<T>> : std::true_type {};
template <class T, class D>
struct IsSmartPtr<std::unique_ptr<T, D>> : std::true_type {};

template <class T>
std::string Arg::Value(const T& v, bool plus) {
    std::string out;
    Spec spec;
    spec.plus = plus;
    Arg(v).Render(out, spec);
    return out;
}

template <class T>
std::string Arg::RenderCustom(const void* p, bool plus) {
    const T& v = *static_cast<const T*>(p);
    if constexpr (HasGoFormat<T>::value) {
        return v.GoFormat(plus);
    } else if constexpr (IsVector<T>::value) {
        std::string out = "[";
        bool first = true;
        for (const auto& e : v) {
            if (!first) out += ' ';
            first = false;
            out += Value(e, plus);
        }
        return out + "]";
    } else if constexpr (IsMap<T>::value) {
        std::string out = "map[";
        bool first = true;
        for (const auto& [k, e] : v) {
            if (!first) out += ' ';
            first = false;
            out += Value(k, plus) + ":" + Value(e, plus);
        }
        return out + "]";
    } else if constexpr (IsOptional<T>::value || IsSmartPtr<T>::value || std::is_pointer_v<T>) {
        if (!v) return "<nil>";
        return Value(*v, plus);
    } else {
        static_assert(sizeof(T) == 0, "type cannot be formatted: add a GoFormat member");
        return {};
    }
}

std::string Format(std::string_view fmt, std::initializer_list<Arg> args);

template <class... A>
std::string Sprintf(std::string_view fmt, const A&... args) {
    return Format(fmt, {Arg(args)...});
}

// Go's strconv.Quote: a double-quoted text with escapes.
std::string Quote(std::string_view s);
// Shortest text that reads back as the same double ('g' form with -1 precision).
std::string FormatFloatShortest(double v, char fmt = 'g', int exponentThreshold = 21);

}  // namespace quillet::gofmt
