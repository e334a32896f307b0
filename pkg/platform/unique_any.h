// The one owner of a system resource that is not memory of the C++ heap: a
// handle, a key, an interface pointer, a block of system memory. Traits
// names the resource's type, its "none" value, what counts as held and how
// it is closed:
//
//   struct HandleTraits {
//       using Type = HANDLE;
//       static Type None() { return nullptr; }
//       static bool Valid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
//       static void Close(Type h) { ::CloseHandle(h); }
//   };
//   using UniqueHandle = UniqueAny<HandleTraits>;
//
// Move-only; what it holds is closed when replaced or destroyed. The
// resource is taken out of the owner before it is closed, so a close that
// reaches the owner again finds it empty.
//
// A call owed on exit (CoUninitialize after a successful CoInitializeEx) is
// the same template with Type = bool: true while the call is owed, Close
// makes it. Two shapes complete the family: FreedPointerTraits, the traits of
// a library's object freed by one function of that library, and
// UniqueStruct, a struct that owns what it points to and is cleared in place
// (a VARIANT and VariantClear).
#pragma once

#include <utility>

namespace quillet::platform {

template <class Traits>
class UniqueAny {
  public:
    using Type = typename Traits::Type;

    UniqueAny() = default;
    explicit UniqueAny(Type v) : v_(v) {}
    ~UniqueAny() { Reset(); }
    UniqueAny(UniqueAny&& o) noexcept : v_(o.Release()) {}
    UniqueAny& operator=(UniqueAny&& o) noexcept {
        if (this != &o) Reset(o.Release());
        return *this;
    }
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;

    Type Get() const { return v_; }
    // For an out-parameter: closes what is held first.
    Type* Put() {
        Reset();
        return &v_;
    }
    // Gives up ownership without closing: the caller holds the resource now.
    [[nodiscard]] Type Release() { return std::exchange(v_, Traits::None()); }
    bool Valid() const { return Traits::Valid(v_); }
    explicit operator bool() const { return Valid(); }
    void Reset(Type v = Traits::None()) {
        Type old = std::exchange(v_, v);
        if (Traits::Valid(old)) Traits::Close(old);
    }

  private:
    Type v_ = Traits::None();
};

// A library's object, freed by Free (EVP_PKEY and EVP_PKEY_free):
//   using Key = UniqueAny<FreedPointerTraits<EVP_PKEY, &EVP_PKEY_free>>;
template <class T, auto Free>
struct FreedPointerTraits {
    using Type = T*;
    static Type None() { return nullptr; }
    static bool Valid(Type p) { return p != nullptr; }
    static void Close(Type p) { Free(p); }
};

// A struct that owns what it points to, cleared in place. Traits names the
// struct and the two functions that make it empty:
//
//   struct VariantTraits {
//       using Type = VARIANT;
//       static void Init(Type* v) { ::VariantInit(v); }
//       static void Clear(Type* v) { ::VariantClear(v); }
//   };
//
// Neither copied nor moved: an out-parameter is filled in place through
// Put(). As with UniqueAny, the struct is emptied before what it held is
// cleared.
template <class Traits>
class UniqueStruct {
  public:
    using Type = typename Traits::Type;

    UniqueStruct() { Traits::Init(&v_); }
    ~UniqueStruct() { Reset(); }
    UniqueStruct(const UniqueStruct&) = delete;
    UniqueStruct& operator=(const UniqueStruct&) = delete;

    const Type& Get() const { return v_; }
    // For an out-parameter: clears what is held first.
    Type* Put() {
        Reset();
        return &v_;
    }
    void Reset() {
        Type old = v_;
        Traits::Init(&v_);
        Traits::Clear(&old);
    }

  private:
    Type v_;
};

}  // namespace quillet::platform
