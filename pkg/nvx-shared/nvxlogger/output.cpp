/*
 * Keeps the silence switch in one atomic flag, and sends direct diagnostics through the secret
 * masker to standard error, flushing after each write.
 */
#include "pkg/nvx-shared/nvxlogger/output.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "pkg/nvx-shared/nvxlogger/secret_texts.h"

namespace quillet::nvxlogger {
namespace {
std::atomic<bool> g_silenced{false};
}

bool OutputSilenced() {
    return g_silenced.load(std::memory_order_acquire);
}

// Release pairs with the acquire in OutputSilenced, so every thread sees the switch once it is
// set.
void SilenceOutput() {
    g_silenced.store(true, std::memory_order_release);
}

void WriteStderr(std::string_view text) {
    if (OutputSilenced()) return;
    std::string masked;
    if (MaskSecretTexts(text, masked)) text = masked;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace quillet::nvxlogger
