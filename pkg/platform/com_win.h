// Owned COM objects and values: interface pointers, BSTRs, VARIANTs, read
// access to SAFEARRAY elements, and the COM initialisation of a thread.
#pragma once

#include <windows.h>

#include <oleauto.h>
#include <unknwn.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "pkg/platform/unique_any.h"

namespace quillet::platform {

template <class T>
struct ComTraits {
    using Type = T*;
    static Type None() { return nullptr; }
    static bool Valid(Type p) { return p != nullptr; }
    static void Close(Type p) { p->Release(); }
};

// An owned interface pointer: released when replaced or destroyed.
template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    explicit ComPtr(T* adopted) : p_(adopted) {}

    T* Get() const { return p_.Get(); }
    T* operator->() const { return p_.Get(); }
    explicit operator bool() const { return p_.Valid(); }
    // For an out-parameter: releases what is held first.
    T** Put() { return p_.Put(); }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    void Reset() { p_.Reset(); }

    // Asks the object for another interface.
    template <class U>
    HRESULT As(REFIID iid, ComPtr<U>& out) const {
        if (!p_) return E_POINTER;
        return p_.Get()->QueryInterface(iid, out.PutVoid());
    }

  private:
    UniqueAny<ComTraits<T>> p_;
};

struct BstrTraits {
    using Type = BSTR;
    static Type None() { return nullptr; }
    static bool Valid(Type b) { return b != nullptr; }
    static void Close(Type b) { ::SysFreeString(b); }
};

// An owned BSTR.
class Bstr {
  public:
    Bstr() = default;
    explicit Bstr(std::string_view utf8);

    BSTR Get() const { return b_.Get(); }
    BSTR* Put() { return b_.Put(); }
    void Reset() { b_.Reset(); }
    std::string Utf8() const { return ToUtf8(b_.Get()); }
    // The text of a BSTR that is not owned (its full length, embedded NULs included).
    static std::string ToUtf8(BSTR b);

  private:
    UniqueAny<BstrTraits> b_;
};

struct VariantTraits {
    using Type = VARIANT;
    static void Init(Type* v) { ::VariantInit(v); }
    static void Clear(Type* v) { ::VariantClear(v); }
};

// An owned VARIANT, cleared when replaced or destroyed.
using Variant = UniqueStruct<VariantTraits>;

// Read access to the elements of a one-dimensional SAFEARRAY for as long as
// the object lives. Ok() is false when the array cannot be read: no array,
// more than one dimension, bounds that do not fit, or a failed lock.
class SafeArrayReader {
  public:
    explicit SafeArrayReader(SAFEARRAY* array);
    SafeArrayReader(const SafeArrayReader&) = delete;
    SafeArrayReader& operator=(const SafeArrayReader&) = delete;

    bool Ok() const { return data_ != nullptr || (array_ != nullptr && ok_ && count_ == 0); }
    VARTYPE ElementType() const { return type_; }
    size_t Count() const { return count_; }
    size_t ElementSize() const { return size_; }
    // The element at index i (i < Count()).
    const void* Element(size_t i) const { return static_cast<const char*>(data_) + i * size_; }

  private:
    // The access to the array's data, ended when the reader goes.
    struct AccessTraits {
        using Type = SAFEARRAY*;
        static Type None() { return nullptr; }
        static bool Valid(Type a) { return a != nullptr; }
        static void Close(Type a) { ::SafeArrayUnaccessData(a); }
    };

    SAFEARRAY* array_ = nullptr;
    UniqueAny<AccessTraits> access_;
    void* data_ = nullptr;
    bool ok_ = false;
    VARTYPE type_ = VT_EMPTY;
    size_t count_ = 0;
    size_t size_ = 0;
};

// COM initialisation of the calling thread, undone when the object ends if
// it succeeded (S_FALSE, "already initialised", included).
class ComApartment {
  public:
    explicit ComApartment(DWORD mode)
        : hr_(::CoInitializeEx(nullptr, mode)), uninitialize_(SUCCEEDED(hr_)) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    HRESULT Result() const { return hr_; }
    bool Ok() const { return SUCCEEDED(hr_); }

  private:
    // CoUninitialize, owed while true.
    struct UninitializeTraits {
        using Type = bool;
        static Type None() { return false; }
        static bool Valid(Type owed) { return owed; }
        static void Close(Type) { ::CoUninitialize(); }
    };

    HRESULT hr_;
    UniqueAny<UninitializeTraits> uninitialize_;
};

// The system's message for an HRESULT without the trailing line break; empty
// when the system has none.
std::string HResultMessage(HRESULT hr);
// The description that the last failed COM call of this thread left
// (IErrorInfo); empty when there is none. Taking it clears it.
std::string TakeErrorDescription();

}  // namespace quillet::platform
