/*
 * Implements the out-of-line parts of the COM wrappers: BSTR and UTF-8 conversion through Widen
 * and Narrow, locking a SAFEARRAY's data for reading, and turning HRESULTs and thread error info
 * into text.
 */
#include "pkg/platform/com_win.h"

#include <oaidl.h>

#include "pkg/nvx-shared/unicode/ascii_trim.h"
#include "pkg/platform/handle_win.h"
#include "pkg/platform/utf16.h"

namespace quillet::platform {

Bstr::Bstr(std::string_view utf8) {
    std::wstring w = Widen(utf8);
    // A text longer than UINT can hold leaves the Bstr empty.
    if (w.size() <= 0xFFFFFFFFu)
        b_.Reset(::SysAllocStringLen(w.data(), static_cast<UINT>(w.size())));
}

std::string Bstr::ToUtf8(BSTR b) {
    if (!b) return "";
    return Narrow(std::wstring_view(b, ::SysStringLen(b)));
}

SafeArrayReader::SafeArrayReader(SAFEARRAY* array) : array_(array) {
    if (!array_ || ::SafeArrayGetDim(array_) != 1) return;
    if (FAILED(::SafeArrayGetVartype(array_, &type_))) return;
    LONG lower = 0, upper = 0;
    if (FAILED(::SafeArrayGetLBound(array_, 1, &lower)) ||
        FAILED(::SafeArrayGetUBound(array_, 1, &upper))) {
        return;
    }
    // Computed in 64 bits, so upper - lower + 1 cannot overflow LONG; lower 0 with upper -1 gives
    // 0, an empty array.
    int64_t n = static_cast<int64_t>(upper) - static_cast<int64_t>(lower) + 1;
    if (n < 0) return;
    size_ = ::SafeArrayGetElemsize(array_);
    count_ = static_cast<size_t>(n);
    // An empty array counts as Ok without being locked; data_ stays null.
    if (count_ == 0) {
        ok_ = true;
        return;
    }
    if (size_ == 0 || count_ > SIZE_MAX / size_) {
        count_ = 0;
        return;
    }
    if (FAILED(::SafeArrayAccessData(array_, &data_))) {
        data_ = nullptr;
        count_ = 0;
        return;
    }
    // access_ holds the array only after a successful lock, so the unlock runs only for a locked
    // array.
    access_.Reset(array_);
    ok_ = true;
}

std::string HResultMessage(HRESULT hr) {
    wchar_t* buf = nullptr;
    DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    // The buffer is owned before the checks, so it is released on every return.
    const UniqueLocalMemory owned(buf);
    if (!n || !buf) return std::string();
    return std::string(unicode::TrimRightChars(Narrow(std::wstring_view(buf, n)), "\n\r "));
}

std::string TakeErrorDescription() {
    ComPtr<IErrorInfo> info;
    // S_FALSE, meaning no error info, also gives an empty text.
    if (::GetErrorInfo(0, info.Put()) != S_OK || !info) return "";
    Bstr desc;
    if (FAILED(info->GetDescription(desc.Put()))) return "";
    return desc.Utf8();
}

}  // namespace quillet::platform
