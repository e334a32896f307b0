#include "pkg/nvx-shared/nvxlogger/output.h"

#include <atomic>
#include <cstdio>

namespace quillet::nvxlogger {
namespace {
std::atomic<bool> g_silenced{false};
}

bool OutputSilenced() {
    return g_silenced.load(std::memory_order_acquire);
}

void SilenceOutput() {
    g_silenced.store(true, std::memory_order_release);
}

void WriteStderr(std::string_view text) {
    if (OutputSilenced()) return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace quillet::nvxlogger
