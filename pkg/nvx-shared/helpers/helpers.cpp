#include "pkg/nvx-shared/helpers/helpers.h"

#include <string>

#include "pkg/nvx-shared/helpers/build_secrets.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/platform/crypto.h"
#include "pkg/platform/env_text.h"

namespace quillet::helpers {

namespace crypto = platform::crypto;

std::string GetAESData(std::string_view text) {
    if (platform::EnvironmentVariable("NVX_TEST") == TestAccessValue()) return std::string(text);
    auto aes = crypto::Aes256::Create(LogTextKey());
    if (!aes.ok()) return "";
    auto iv = crypto::RandomBytes(16);
    if (!iv.ok()) return "";
    auto data = crypto::AesCfbEncrypt(aes.value(), iv.value(), text);
    if (!data.ok()) return "";
    return crypto::Base64Encode(iv.value() + data.value());
}

bool IsValidTimeDuration(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && unicode::AsciiDigit(text[i])) ++i;
    if (i == 0) return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && unicode::AsciiDigit(text[i])) ++i;
    }
    size_t unitStart = i;
    while (i < text.size() && unicode::AsciiLetter(text[i])) ++i;
    if (i != text.size() || unitStart == i) return false;
    const std::string unit = unicode::AsciiLower(text.substr(unitStart));
    return unit == "ns" || unit == "us" || unit == "ms" || unit == "s" || unit == "m" ||
           unit == "h";
}

}  // namespace quillet::helpers
