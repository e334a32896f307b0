/*
 * Hides a query or command text before it goes into a debug line. Unless NVX_TEST holds the test
 * access value, the text is encrypted under the log-text key and returned as Base64. Any failure
 * in setting up the encryption gives the empty text.
 */
#include "pkg/nvx-shared/helpers/helpers.h"

#include <string>

#include "pkg/nvx-shared/helpers/build_secrets.h"
#include "pkg/platform/crypto.h"
#include "pkg/platform/env_text.h"

namespace quillet::helpers {

namespace crypto = platform::crypto;

std::string GetAESData(std::string_view text) {
    if (platform::EnvironmentVariable("NVX_TEST") == TestAccessValue()) return std::string(text);
    auto aes = crypto::Aes256::Create(LogTextKey());
    if (!aes.ok()) return "";
    // A fresh IV on each call makes two calls on the same text differ.
    auto iv = crypto::RandomBytes(16);
    if (!iv.ok()) return "";
    auto data = crypto::AesCfbEncrypt(aes.value(), iv.value(), text);
    if (!data.ok()) return "";
    // The IV leads the ciphertext, so the reader can split it off; 8 bytes of text give 24 bytes.
    return crypto::Base64Encode(iv.value() + data.value());
}

}  // namespace quillet::helpers
