// An exclusive lock on a whole file shared with another process: taken before
// the file is read, released before it is removed, so that the reader never
// sees a file that its writer still holds.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "pkg/nvx-shared/result/result.h"
#include "pkg/platform/unique_any.h"

namespace quillet::platform {

// Move-only; the lock is released and the file closed when the object ends.
class LockedFile {
  public:
    // Opens path and takes its exclusive lock, waiting while another process
    // holds it, until the deadline.
    static result::Result<LockedFile> Lock(const std::string& path,
                                           std::chrono::steady_clock::time_point deadline);

    // The whole content; more than maxBytes is an error.
    result::Result<std::string> ReadAll(size_t maxBytes);

    // Releases the lock and closes the file.
    void Unlock() { file_.Reset(); }

  private:
    // The open file (a handle or a descriptor); closing it releases the lock.
    struct FileTraits {
        using Type = intptr_t;
        static Type None() { return -1; }
        static bool Valid(Type file);
        static void Close(Type file);
    };
    UniqueAny<FileTraits> file_;
};

}  // namespace quillet::platform
