// OpenSSL implementation of the crypto layer (native build).
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "pkg/platform/crypto.h"
#include "pkg/platform/unique_any.h"

namespace quillet::platform::crypto {

namespace {

using PkeyPtr = UniqueAny<FreedPointerTraits<EVP_PKEY, &EVP_PKEY_free>>;
using PkeyCtxPtr = UniqueAny<FreedPointerTraits<EVP_PKEY_CTX, &EVP_PKEY_CTX_free>>;
using CipherCtxPtr = UniqueAny<FreedPointerTraits<EVP_CIPHER_CTX, &EVP_CIPHER_CTX_free>>;
using MdCtxPtr = UniqueAny<FreedPointerTraits<EVP_MD_CTX, &EVP_MD_CTX_free>>;

// Views the same bytes as unsigned char for OpenSSL without copying; the pointer is not
// NUL-terminated, so lengths travel separately or are fixed by the cipher.
const unsigned char* U(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

// For n == 0 the generator is never called and an empty string comes back.
result::Result<std::string> RandomBytes(size_t n) {
    std::string out(n, '\0');
    if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(n)) != 1) {
        return result::Error("crypto: random source failed");
    }
    return out;
}

// Produces the 32-byte raw digest, not hex; any failed step, including context allocation, yields
// the same error.
result::Result<std::string> Sha256(std::string_view data) {
    MdCtxPtr ctx(EVP_MD_CTX_new());
    std::string out(32, '\0');
    unsigned int len = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.Get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.Get(), data.data(), data.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.Get(), reinterpret_cast<unsigned char*>(out.data()), &len) != 1) {
        return result::Error("crypto: SHA-256 failed");
    }
    return out;
}

// An RsaPublicKey without an Impl means no RSA key is held, and each method below checks for that
// first.
struct RsaPublicKey::Impl {
    PkeyPtr key;
};

RsaPublicKey::RsaPublicKey() = default;
RsaPublicKey::~RsaPublicKey() = default;
RsaPublicKey::RsaPublicKey(RsaPublicKey&&) noexcept = default;
RsaPublicKey& RsaPublicKey::operator=(RsaPublicKey&&) noexcept = default;

result::Result<RsaPublicKey> RsaPublicKey::FromSubjectPublicKeyInfo(std::string_view der) {
    const unsigned char* p = U(der);
    PkeyPtr key(d2i_PUBKEY(nullptr, &p, long(der.size())));
    if (!key) return result::Error("x509: failed to parse public key");
    // d2i_PUBKEY advances p past what it parsed, so p short of the end means extra bytes followed
    // the key, which is refused.
    if (p != U(der) + der.size()) return result::Error("x509: trailing data after public key");
    RsaPublicKey out;
    // A well-formed key of another algorithm is not an error: the result simply has no Impl.
    if (EVP_PKEY_base_id(key.Get()) != EVP_PKEY_RSA) return out;
    // A non-nil Error from CheckRsaPublicKey converts to true and is returned as the failure;
    // running it after the type check keeps non-RSA keys away from it.
    if (auto weak = CheckRsaPublicKey(der)) return weak;
    out.impl_ = std::make_unique<Impl>();
    out.impl_->key = std::move(key);
    return out;
}

// For RSA this is the modulus length in bytes, e.g. 256 for a 2048-bit key.
size_t RsaPublicKey::ModulusBytes() const {
    return impl_ ? size_t(EVP_PKEY_get_size(impl_->key.Get())) : 0;
}

// Two-call pattern: a null output first gets the buffer size, then the real call writes and the
// string is trimmed to the written length. Padding is random, so each call differs; a 256-byte
// modulus allows at most 256 - 11 = 245 plaintext bytes.
result::Result<std::string> RsaPublicKey::EncryptPkcs1(std::string_view plain) const {
    if (!impl_) return result::Error("crypto: no RSA key");
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new(impl_->key.Get(), nullptr));
    size_t len = 0;
    if (!ctx || EVP_PKEY_encrypt_init(ctx.Get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.Get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_encrypt(ctx.Get(), nullptr, &len, U(plain), plain.size()) != 1) {
        return result::Error("crypto: RSA encryption setup failed");
    }
    std::string out(len, '\0');
    if (EVP_PKEY_encrypt(ctx.Get(), reinterpret_cast<unsigned char*>(out.data()), &len, U(plain),
                         plain.size()) != 1) {
        return result::Error("crypto: RSA encryption failed");
    }
    out.resize(len);
    return out;
}

// Takes the digest, not the message. Hash and MGF1 are both SHA-256, and RSA_PSS_SALTLEN_AUTO
// reads the salt length from the signature, so for a 256-byte modulus any salt from 0 to 256 - 32
// - 2 = 222 bytes verifies. A nil Error means success.
result::Error RsaPublicKey::VerifyPssSha256(std::string_view digest,
                                            std::string_view signature) const {
    if (!impl_) return result::Error("crypto: no RSA key");
    if (digest.size() != 32) return result::Error("crypto: digest must be 32 bytes");
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new(impl_->key.Get(), nullptr));
    if (!ctx || EVP_PKEY_verify_init(ctx.Get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.Get(), RSA_PKCS1_PSS_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(ctx.Get(), EVP_sha256()) != 1 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.Get(), EVP_sha256()) != 1 ||
        EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx.Get(), RSA_PSS_SALTLEN_AUTO) != 1) {
        return result::Error("crypto: RSA-PSS setup failed");
    }
    if (EVP_PKEY_verify(ctx.Get(), U(signature), signature.size(), U(digest), digest.size()) != 1) {
        return result::Error("crypto/rsa: verification error");
    }
    return {};
}

// Keeps only the key; each call builds a fresh cipher context, so no cipher state carries between
// calls.
struct Aes256::Impl {
    std::string key;
};

Aes256::Aes256() = default;
Aes256::~Aes256() = default;
Aes256::Aes256(Aes256&&) noexcept = default;
Aes256& Aes256::operator=(Aes256&&) noexcept = default;

result::Result<Aes256> Aes256::Create(std::string_view key) {
    if (key.size() != 32) return result::Error("crypto/aes: invalid key size");
    Aes256 out;
    out.impl_ = std::make_unique<Impl>();
    out.impl_->key.assign(key);
    return out;
}

// Each 16-byte block is encrypted on its own (ECB) with padding off, so 64 bytes in give 64 out;
// Final is skipped because whole blocks leave nothing buffered.
result::Result<std::string> Aes256::EncryptBlocks(std::string_view data) const {
    if (!impl_) return result::Error("crypto/aes: no key");
    if (data.size() % 16 != 0) return result::Error("crypto/aes: input not full blocks");
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    std::string out(data.size(), '\0');
    int len = 0;
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.Get(), EVP_aes_256_ecb(), nullptr, U(impl_->key), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.Get(), 0) != 1 ||
        EVP_EncryptUpdate(ctx.Get(), reinterpret_cast<unsigned char*>(out.data()), &len, U(data),
                          int(data.size())) != 1) {
        return result::Error("crypto/aes: encryption failed");
    }
    return out;
}

// Output is ciphertext then the 16-byte tag: 16 plaintext bytes seal to 32, an empty plaintext to
// just the tag.
result::Result<std::string> AesGcmSeal(std::string_view key, std::string_view nonce,
                                       std::string_view plain) {
    if (key.size() != 32) return result::Error("crypto/aes: invalid key size");
    if (nonce.size() != 12) return result::Error("cipher: incorrect nonce length given to GCM");
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    std::string out(plain.size() + 16, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    int len = 0;
    // The cipher is chosen without key or nonce so the 12-byte nonce length is set before the
    // second init loads them; Final must run before the tag can be read into the last 16 bytes.
    if (!ctx || EVP_EncryptInit_ex(ctx.Get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.Get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.Get(), nullptr, nullptr, U(key), U(nonce)) != 1 ||
        EVP_EncryptUpdate(ctx.Get(), o, &len, U(plain), int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.Get(), o + len, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.Get(), EVP_CTRL_GCM_GET_TAG, 16, o + plain.size()) != 1) {
        return result::Error("crypto/aes: GCM seal failed");
    }
    return out;
}

result::Result<std::string> AesGcmOpen(std::string_view key, std::string_view nonce,
                                       std::string_view sealed) {
    if (key.size() != 32) return result::Error("crypto/aes: invalid key size");
    if (nonce.size() != 12) return result::Error("cipher: incorrect nonce length given to GCM");
    // Input too short to hold a tag gets the same error as a forged message.
    if (sealed.size() < 16) return result::Error("cipher: message authentication failed");
    size_t n = sealed.size() - 16;
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    std::string out(n, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    std::string tag(sealed.substr(n));
    int len = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.Get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.Get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.Get(), nullptr, nullptr, U(key), U(nonce)) != 1 ||
        EVP_DecryptUpdate(ctx.Get(), o, &len, U(sealed), int(n)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.Get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data()) != 1) {
        return result::Error("crypto/aes: GCM setup failed");
    }
    // GCM Final writes no bytes here; it checks the tag set above, and out, already filled by
    // Update, is returned only if that check passes.
    unsigned char fin[16];
    if (EVP_DecryptFinal_ex(ctx.Get(), fin, &len) != 1) {
        return result::Error("cipher: message authentication failed");
    }
    return out;
}

}  // namespace quillet::platform::crypto
