// An owned POSIX file descriptor, closed when replaced or destroyed.
#pragma once

#include <unistd.h>

#include "pkg/platform/unique_any.h"

namespace quillet::platform {

struct FdTraits {
    using Type = int;
    static Type None() { return -1; }
    static bool Valid(Type fd) { return fd >= 0; }
    static void Close(Type fd) { ::close(fd); }
};
using UniqueFd = UniqueAny<FdTraits>;

}  // namespace quillet::platform
