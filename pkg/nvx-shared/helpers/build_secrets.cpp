#include "pkg/nvx-shared/helpers/build_secrets.h"

#include <cstdint>

namespace quillet::helpers {

namespace {

// A key is kept as four 64-bit words and put together when it is needed.
std::string Assemble(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
    std::string out;
    out.reserve(32);
    for (uint64_t w : {a, b, c, d}) {
        for (int shift = 56; shift >= 0; shift -= 8) out += char((w >> shift) & 0xFF);
    }
    return out;
}

}  // namespace

std::string ConfigurationKey() {
    return Assemble(QUILLET_CONFIG_KEY_0, QUILLET_CONFIG_KEY_1, QUILLET_CONFIG_KEY_2,
                    QUILLET_CONFIG_KEY_3);
}

std::string LogTextKey() {
    return Assemble(QUILLET_LOG_TEXT_KEY_0, QUILLET_LOG_TEXT_KEY_1, QUILLET_LOG_TEXT_KEY_2,
                    QUILLET_LOG_TEXT_KEY_3);
}

std::string AgentToken() {
    return QUILLET_AGENT_TOKEN;
}

std::string TestAccessValue() {
    return QUILLET_TEST_ACCESS;
}

}  // namespace quillet::helpers
