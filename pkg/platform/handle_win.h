// Owned kernel handles (processes, threads, files, events, pipes), find
// handles and blocks of LocalAlloc memory.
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

}  // namespace quillet::platform
