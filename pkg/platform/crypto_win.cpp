// BCrypt implementation of the crypto layer.
#include <windows.h>
// windows.h first
#include <bcrypt.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pkg/platform/crypto.h"
#include "pkg/platform/unique_any.h"

#ifndef STATUS_AUTH_TAG_MISMATCH
#define STATUS_AUTH_TAG_MISMATCH ((NTSTATUS)0xC000A002L)
#endif

namespace quillet::platform::crypto {

namespace {

// NTSTATUS success and informational codes are non-negative and warnings and errors are negative,
// so only a sign test is needed here.
bool Ok(NTSTATUS s) {
    return s >= 0;
}

result::Error NtError(const char* what, NTSTATUS s) {
    char buf[32];
    // The status is shown as eight hex digits, so every failure text has the form "crypto: <what>
    // failed (0xc000000d)".
    std::snprintf(buf, sizeof buf, "0x%08lx", static_cast<unsigned long>(s));
    return result::Error(std::string("crypto: ") + what + " failed (" + buf + ")");
}

struct ProviderTraits {
    using Type = BCRYPT_ALG_HANDLE;
    static Type None() { return nullptr; }
    static bool Valid(Type h) { return h != nullptr; }
    static void Close(Type h) { ::BCryptCloseAlgorithmProvider(h, 0); }
};

class Provider : public UniqueAny<ProviderTraits> {
  public:
    // Put() hands BCrypt the wrapper's own slot, so the opened handle is owned at once and closed
    // with the Provider.
    NTSTATUS Open(LPCWSTR alg) { return ::BCryptOpenAlgorithmProvider(Put(), alg, nullptr, 0); }
};

struct KeyTraits {
    using Type = BCRYPT_KEY_HANDLE;
    static Type None() { return nullptr; }
    static bool Valid(Type h) { return h != nullptr; }
    static void Close(Type h) { ::BCryptDestroyKey(h); }
};
using Key = UniqueAny<KeyTraits>;

struct HashTraits {
    using Type = BCRYPT_HASH_HANDLE;
    static Type None() { return nullptr; }
    static bool Valid(Type h) { return h != nullptr; }
    static void Close(Type h) { ::BCryptDestroyHash(h); }
};
using Hash = UniqueAny<HashTraits>;

// BCrypt's input parameters take non-const PUCHAR, so const is cast away here. The callers pass
// buffers that BCrypt reads as input, and also output buffers that they own.
PUCHAR UC(std::string_view s) {
    return reinterpret_cast<PUCHAR>(const_cast<char*>(s.data()));
}

// The provider is opened into the caller's Provider, so that it outlives the key made from it. The
// chaining mode must be set on the provider before the key is generated.
result::Result<Key> SymmetricKey(Provider* prov, LPCWSTR mode, std::string_view key) {
    NTSTATUS s = prov->Open(BCRYPT_AES_ALGORITHM);
    if (!Ok(s)) return NtError("AES provider", s);
    // The property length counts the terminating NUL: (wcslen + 1) wide characters.
    s = ::BCryptSetProperty(prov->Get(), BCRYPT_CHAINING_MODE,
                            reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(mode)),
                            ULONG((wcslen(mode) + 1) * sizeof(wchar_t)), 0);
    if (!Ok(s)) return NtError("AES chaining mode", s);
    Key k;
    s = ::BCryptGenerateSymmetricKey(prov->Get(), k.Put(), nullptr, 0, UC(key), ULONG(key.size()),
                                     0);
    if (!Ok(s)) return NtError("AES key", s);
    return k;
}

}  // namespace

result::Result<std::string> RandomBytes(size_t n) {
    std::string out(n, '\0');
    if (n == 0) return out;
    // The empty request has already returned, so this limit only guards the ULONG cast of the
    // length.
    if (n > 0xFFFFFFFFu) return result::Error("crypto: random request too large");
    // With a null algorithm handle, BCRYPT_USE_SYSTEM_PREFERRED_RNG selects the system's default
    // generator.
    NTSTATUS s = ::BCryptGenRandom(nullptr, UC(out), ULONG(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!Ok(s)) return NtError("random source", s);
    return out;
}

result::Result<std::string> Sha256(std::string_view data) {
    Provider prov;
    NTSTATUS s = prov.Open(BCRYPT_SHA256_ALGORITHM);
    if (!Ok(s)) return NtError("SHA-256 provider", s);
    Hash h;
    s = ::BCryptCreateHash(prov.Get(), h.Put(), nullptr, 0, nullptr, 0, 0);
    if (!Ok(s)) return NtError("SHA-256 hash", s);
    // BCryptHashData takes at most 4 GiB per call.
    size_t pos = 0;
    while (pos < data.size()) {
        size_t n = data.size() - pos;
        // Each call hashes at most 0x40000000 bytes (1 GiB), so ULONG(n) never truncates. For
        // example, 2.5 GiB of data is hashed in chunks of 1, 1 and 0.5 GiB.
        if (n > 0x40000000) n = 0x40000000;
        s = ::BCryptHashData(h.Get(), UC(data.substr(pos, n)), ULONG(n), 0);
        if (!Ok(s)) return NtError("SHA-256 data", s);
        pos += n;
    }
    // A SHA-256 digest is always 32 bytes, the size passed to BCryptFinishHash.
    std::string out(32, '\0');
    s = ::BCryptFinishHash(h.Get(), UC(out), 32, 0);
    if (!Ok(s)) return NtError("SHA-256 finish", s);
    return out;
}

struct RsaPublicKey::Impl {
    // The provider is declared before the key, so the key is destroyed first and the provider is
    // closed after it.
    Provider prov;
    Key key;
    size_t modulusBytes = 0;
    size_t modulusBits = 0;
};

RsaPublicKey::RsaPublicKey() = default;
RsaPublicKey::~RsaPublicKey() = default;
RsaPublicKey::RsaPublicKey(RsaPublicKey&&) noexcept = default;
RsaPublicKey& RsaPublicKey::operator=(RsaPublicKey&&) noexcept = default;

// The key is taken apart here rather than by Crypt32, which a run then never
// loads (its pages stay out of the agent's working set).
result::Result<RsaPublicKey> RsaPublicKey::FromSubjectPublicKeyInfo(std::string_view der) {
    // The upper bound keeps the length within a ULONG. Empty input is rejected before any parsing.
    if (der.empty() || der.size() > 0xFFFFFFFFu) return result::Error("x509: malformed public key");
    auto isRsa = SpkiHoldsRsaKey(der);
    if (!isRsa.ok()) return isRsa.error();
    RsaPublicKey out;
    // A non-RSA key yields an RsaPublicKey with no impl_. Its ModulusBytes() is 0, and
    // EncryptPkcs1 and VerifyPssSha256 report "no RSA key".
    if (!isRsa.value()) return out;  // a key of another kind
    // A rejection from CheckRsaPublicKey is returned as is, and no key is imported.
    if (auto weak = CheckRsaPublicKey(der)) return weak;
    std::string_view modulus, exponent;
    // A CSP key blob holds the exponent in 32 bits; so does this import.
    if (!RsaKeyMagnitudes(der, &modulus, &exponent) || exponent.size() > 4) {
        return result::Error("x509: failed to parse RSA public key");
    }
    const size_t modLen = modulus.size();
    // BCRYPT_RSAKEY_BLOB, then the exponent and the modulus, both big-endian.
    std::vector<BYTE> bcryptBlob(sizeof(BCRYPT_RSAKEY_BLOB) + exponent.size() + modLen);
    BCRYPT_RSAKEY_BLOB hdr{};
    hdr.Magic = BCRYPT_RSAPUBLIC_MAGIC;
    // The bit length is taken as eight times the modulus byte count. For example, a 256-byte
    // modulus gives 2048.
    hdr.BitLength = ULONG(modLen * 8);
    hdr.cbPublicExp = ULONG(exponent.size());
    hdr.cbModulus = ULONG(modLen);
    std::memcpy(bcryptBlob.data(), &hdr, sizeof hdr);
    std::memcpy(bcryptBlob.data() + sizeof hdr, exponent.data(), exponent.size());
    std::memcpy(bcryptBlob.data() + sizeof hdr + exponent.size(), modulus.data(), modLen);

    auto impl = std::make_unique<Impl>();
    NTSTATUS s = impl->prov.Open(BCRYPT_RSA_ALGORITHM);
    // On any failure here, impl is freed and out is returned unset; the caller gets only the
    // error.
    if (!Ok(s)) return NtError("RSA provider", s);
    s = ::BCryptImportKeyPair(impl->prov.Get(), nullptr, BCRYPT_RSAPUBLIC_BLOB, impl->key.Put(),
                              bcryptBlob.data(), ULONG(bcryptBlob.size()), 0);
    if (!Ok(s)) return NtError("RSA key import", s);
    impl->modulusBytes = modLen;
    impl->modulusBits = modLen * 8;
    out.impl_ = std::move(impl);
    return out;
}

size_t RsaPublicKey::ModulusBytes() const {
    return impl_ ? impl_->modulusBytes : 0;
}

result::Result<std::string> RsaPublicKey::EncryptPkcs1(std::string_view plain) const {
    if (!impl_) return result::Error("crypto: no RSA key");
    // PKCS#1 v1.5 padding takes 11 bytes. With a 256-byte modulus, plaintexts of at most 245 bytes
    // pass this check.
    if (plain.size() + 11 > impl_->modulusBytes) {
        return result::Error("crypto/rsa: message too long for RSA key size");
    }
    // The first call passes no output buffer and only reports the ciphertext size in len. The
    // second call fills out, and len is then trimmed to the bytes actually written.
    ULONG len = 0;
    NTSTATUS s = ::BCryptEncrypt(impl_->key.Get(), UC(plain), ULONG(plain.size()), nullptr, nullptr,
                                 0, nullptr, 0, &len, BCRYPT_PAD_PKCS1);
    if (!Ok(s)) return NtError("RSA encryption size", s);
    std::string out(len, '\0');
    s = ::BCryptEncrypt(impl_->key.Get(), UC(plain), ULONG(plain.size()), nullptr, nullptr, 0,
                        UC(out), len, &len, BCRYPT_PAD_PKCS1);
    if (!Ok(s)) return NtError("RSA encryption", s);
    out.resize(len);
    return out;
}

result::Error RsaPublicKey::VerifyPssSha256(std::string_view digest,
                                            std::string_view signature) const {
    if (!impl_) return result::Error("crypto: no RSA key");
    if (digest.size() != 32) return result::Error("crypto: digest must be 32 bytes");
    // An RSA signature is exactly as long as the modulus. Any other length fails before BCrypt is
    // called.
    if (signature.size() != impl_->modulusBytes)
        return result::Error("crypto/rsa: verification error");
    // BCrypt wants the salt length; a valid signature verifies for exactly
    // the length it was made with, so every possible length is tried, the
    // largest (the usual choice of signers) first.
    size_t emBits = impl_->modulusBits - 1;
    // With modulusBits = 8 × modLen, emBits is 8m − 1 and emLen is m. For a 2048-bit key, emLen is
    // 256.
    size_t emLen = (emBits + 7) / 8;
    // PSS encoding needs room for the 32-byte hash plus two bytes. A smaller key can verify
    // nothing.
    if (emLen < 32 + 2) return result::Error("crypto/rsa: verification error");
    // The post-decrement makes the first salt emLen − 34 and the last 0. For a 256-byte modulus,
    // salts 222 down to 0 are tried, 223 calls at most.
    for (size_t salt = emLen - 32 - 2 + 1; salt-- > 0;) {
        BCRYPT_PSS_PADDING_INFO pad{BCRYPT_SHA256_ALGORITHM, ULONG(salt)};
        NTSTATUS s =
            ::BCryptVerifySignature(impl_->key.Get(), &pad, UC(digest), ULONG(digest.size()),
                                    UC(signature), ULONG(signature.size()), BCRYPT_PAD_PSS);
        if (Ok(s)) return {};
    }
    return result::Error("crypto/rsa: verification error");
}

struct Aes256::Impl {
    Provider prov;
    Key key;
};

Aes256::Aes256() = default;
Aes256::~Aes256() = default;
Aes256::Aes256(Aes256&&) noexcept = default;
Aes256& Aes256::operator=(Aes256&&) noexcept = default;

result::Result<Aes256> Aes256::Create(std::string_view key) {
    if (key.size() != 32) return result::Error("crypto/aes: invalid key size");
    auto impl = std::make_unique<Impl>();
    // ECB chaining, with no padding flag at encryption, makes the key a raw block cipher for
    // EncryptBlocks.
    auto k = SymmetricKey(&impl->prov, BCRYPT_CHAIN_MODE_ECB, key);
    if (!k.ok()) return k.error();
    impl->key = std::move(k.value());
    Aes256 out;
    out.impl_ = std::move(impl);
    return out;
}

result::Result<std::string> Aes256::EncryptBlocks(std::string_view data) const {
    if (!impl_) return result::Error("crypto/aes: no key");
    // No padding is requested from BCrypt, so input must be whole 16-byte blocks. For example, 48
    // bytes pass and 50 are rejected.
    if (data.size() % 16 != 0) return result::Error("crypto/aes: input not full blocks");
    // 0xFFFFFFF0 is the largest multiple of 16 that fits in a ULONG.
    if (data.size() > 0xFFFFFFF0u) return result::Error("crypto/aes: input too large");
    std::string out(data.size(), '\0');
    if (data.empty()) return out;
    ULONG len = 0;
    NTSTATUS s = ::BCryptEncrypt(impl_->key.Get(), UC(data), ULONG(data.size()), nullptr, nullptr,
                                 0, UC(out), ULONG(out.size()), &len, 0);
    if (!Ok(s)) return NtError("AES encryption", s);
    return out;
}

namespace {

// One routine serves both directions. Sealed data is ciphertext followed by its 16-byte tag, and
// "open" splits that tag off before decrypting.
result::Result<std::string> Gcm(std::string_view key, std::string_view nonce, std::string_view in,
                                bool open) {
    if (key.size() != 32) return result::Error("crypto/aes: invalid key size");
    if (nonce.size() != 12) return result::Error("cipher: incorrect nonce length given to GCM");
    // Input shorter than a tag is reported as an authentication failure, as for any bad sealed
    // data.
    if (open && in.size() < 16) return result::Error("cipher: message authentication failed");
    if (in.size() > 0x7FFFFFFFu) return result::Error("crypto/aes: input too large");
    Provider prov;
    // The provider is local and declared before k, so the key is destroyed before the provider is
    // closed.
    auto k = SymmetricKey(&prov, BCRYPT_CHAIN_MODE_GCM, key);
    if (!k.ok()) return k.error();
    size_t n = open ? in.size() - 16 : in.size();
    // When opening, the tag buffer holds the expected tag for BCrypt to check. When sealing, it is
    // a 16-byte zeroed buffer that BCrypt fills.
    std::string tag = open ? std::string(in.substr(n)) : std::string(16, '\0');
    std::string nonceCopy(nonce);
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
    BCRYPT_INIT_AUTH_MODE_INFO(info);
    info.pbNonce = UC(nonceCopy);
    info.cbNonce = 12;
    info.pbTag = UC(tag);
    info.cbTag = 16;
    std::string out(n, '\0');
    // BCrypt rejects null buffers; give it a byte to point at for empty data.
    std::string inCopy(in.substr(0, n));
    char dummyIn = 0;
    char dummyOut = 0;
    PUCHAR inPtr = n ? UC(inCopy) : reinterpret_cast<PUCHAR>(&dummyIn);
    PUCHAR outPtr = n ? UC(out) : reinterpret_cast<PUCHAR>(&dummyOut);
    ULONG len = 0;
    NTSTATUS s = open ? ::BCryptDecrypt(k.value().Get(), inPtr, ULONG(n), &info, nullptr, 0, outPtr,
                                        ULONG(n), &len, 0)
                      : ::BCryptEncrypt(k.value().Get(), inPtr, ULONG(n), &info, nullptr, 0, outPtr,
                                        ULONG(n), &len, 0);
    // On opening, a tag mismatch and every other failure produce the same message, so callers
    // cannot tell a bad tag from another decryption error.
    if (open && s == STATUS_AUTH_TAG_MISMATCH) {
        return result::Error("cipher: message authentication failed");
    }
    if (!Ok(s)) {
        return open ? result::Error("cipher: message authentication failed")
                    : NtError("AES-GCM encryption", s);
    }
    // The tag is appended after the ciphertext. The output is 16 bytes longer than the plaintext,
    // and the empty plaintext seals to the tag alone.
    if (!open) out += tag;
    return out;
}

}  // namespace

result::Result<std::string> AesGcmSeal(std::string_view key, std::string_view nonce,
                                       std::string_view plain) {
    return Gcm(key, nonce, plain, false);
}

result::Result<std::string> AesGcmOpen(std::string_view key, std::string_view nonce,
                                       std::string_view sealed) {
    return Gcm(key, nonce, sealed, true);
}

}  // namespace quillet::platform::crypto
