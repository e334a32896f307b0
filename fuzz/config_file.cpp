// The encrypted configuration file: the input as the file itself, and the
// input as the plain block of a file sealed with the configuration key.
#include "cmd/quillet/config_block.h"
#include "cmd/quillet/envelope.h"
#include "fuzz/fuzz_support.h"
#include "pkg/nvx-shared/helpers/build_secrets.h"
#include "pkg/platform/crypto.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillet;
    static const std::string key = helpers::ConfigurationKey();
    std::string_view in = fuzz::Text(data, size);
    (void)cmd::Decrypt(in, key);
    const std::string nonce(12, '\x5a');
    auto sealed = platform::crypto::AesGcmSeal(key, nonce, in);
    if (!sealed.ok()) return 0;
    auto plain = cmd::Decrypt(nonce + sealed.value(), key);
    if (!plain.ok() || plain.value() != in) __builtin_trap();
    auto info = cmd::ExtractInfoFromPayload(plain.value());
    if (info.ok()) cmd::GetRSAPublicKey(info->key, nullptr);
    return 0;
}
