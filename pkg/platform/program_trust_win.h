// The decision of the program check on one object (a file or a folder), from
// the owner and access list that the system reports for it, and the check of
// a path with the descriptors taken from elsewhere.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "pkg/nvx-shared/result/result.h"
#include "pkg/platform/handle_win.h"

namespace quillet::platform {

// True when the owner is Administrators, SYSTEM or TrustedInstaller and no
// other account holds a right that changes what a path leads to: for a file,
// writing, deleting, re-owning or re-permissioning it; for a folder, adding or
// deleting its entries, or re-owning or re-permissioning it. Inherit-only
// entries do not count; no access list at all means everyone may. An error
// (naming what) when the descriptor cannot be read.
result::Result<bool> OnlyTrustedMayChange(PSECURITY_DESCRIPTOR sd, bool folder,
                                          const std::string& what);

// The owner and access list of one object (a file or a folder, by its full
// path); an error naming the object when they cannot be read.
using DescriptorSource = std::function<result::Result<UniqueLocalMemory>(const std::wstring& path)>;

// WritableOnlyByAdministrators (program_trust.h) with the descriptor of each
// object from descriptor instead of the system.
result::Result<bool> WritableOnlyByAdministrators(std::string_view path,
                                                  const DescriptorSource& descriptor);

// Sets where WritableOnlyByAdministrators(path) (program_trust.h) takes the
// descriptors from, for the whole process: from source while it is set, from
// the system again once it is empty. For tests of the callers of the check on
// systems that keep no access lists of their own (Wine).
void SetDescriptorSource(DescriptorSource source);

// The source set for as long as this lives, the system's again after it.
class DescriptorSourceReplaced {
  public:
    explicit DescriptorSourceReplaced(DescriptorSource source) {
        SetDescriptorSource(std::move(source));
    }
    ~DescriptorSourceReplaced() { SetDescriptorSource(nullptr); }
    DescriptorSourceReplaced(const DescriptorSourceReplaced&) = delete;
    DescriptorSourceReplaced& operator=(const DescriptorSourceReplaced&) = delete;
};

}  // namespace quillet::platform
