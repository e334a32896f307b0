// An exclusive lock on a whole file shared with another process: taken before
// the file is read, released before it is removed, so that the reader never
// sees a file that its writer still holds.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::platform {

class LockedFile {
  public:
    LockedFile() = default;
    LockedFile(LockedFile&& o) noexcept;
    LockedFile& operator=(LockedFile&& o) noexcept;
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    ~LockedFile();

    // Opens path and takes its exclusive lock, waiting while another process
    // holds it, until the deadline.
    static result::Result<LockedFile> Lock(const std::string& path,
                                           std::chrono::steady_clock::time_point deadline);

    // The whole content; more than maxBytes is an error.
    result::Result<std::string> ReadAll(size_t maxBytes);

    // Releases the lock and closes the file.
    void Unlock();

  private:
    intptr_t handle_ = -1;
};

}  // namespace quillet::platform
