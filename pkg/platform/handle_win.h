// Owned kernel handles (processes, threads, files, events, pipes), find
// handles, blocks of LocalAlloc memory and overlapped reads still pending.
#pragma once

#include <windows.h>

#include "pkg/platform/unique_any.h"

namespace quillet::platform {

struct HandleTraits {
    using Type = HANDLE;
    static Type None() { return nullptr; }
    static bool Valid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Type h) { ::CloseHandle(h); }
};
using UniqueHandle = UniqueAny<HandleTraits>;

// A handle of FindFirstFile, whose failure value is INVALID_HANDLE_VALUE.
struct FindHandleTraits {
    using Type = HANDLE;
    static Type None() { return INVALID_HANDLE_VALUE; }
    static bool Valid(Type h) { return h != INVALID_HANDLE_VALUE; }
    static void Close(Type h) { ::FindClose(h); }
};
using UniqueFindHandle = UniqueAny<FindHandleTraits>;

// Memory the system allocated with LocalAlloc for the caller (security
// descriptors, SID texts).
struct LocalMemoryTraits {
    using Type = HLOCAL;
    static Type None() { return nullptr; }
    static bool Valid(Type p) { return p != nullptr; }
    static void Close(Type p) { ::LocalFree(p); }
};
using UniqueLocalMemory = UniqueAny<LocalMemoryTraits>;

// An overlapped read issued on a handle and not yet completed: its closing
// cancels it and waits until the system no longer writes to its OVERLAPPED
// and buffer, which must outlive the owner.
struct PendingRead {
    HANDLE handle = nullptr;
    OVERLAPPED* overlapped = nullptr;
};
struct PendingReadTraits {
    using Type = PendingRead;
    static Type None() { return {}; }
    static bool Valid(Type r) { return r.overlapped != nullptr; }
    static void Close(Type r) {
        ::CancelIoEx(r.handle, r.overlapped);
        DWORD bytes = 0;
        ::GetOverlappedResult(r.handle, r.overlapped, &bytes, TRUE);
    }
};
using UniquePendingRead = UniqueAny<PendingReadTraits>;

}  // namespace quillet::platform
