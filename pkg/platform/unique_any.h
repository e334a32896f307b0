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

}  // namespace quillet::platform
