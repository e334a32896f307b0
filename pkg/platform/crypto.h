// Cryptography of the agent: BCrypt on Windows, OpenSSL natively.
// Byte strings are std::string (binary, not text). Every object owns its
// provider handles and releases them on destruction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::platform::crypto {

// Bytes from the operating system's secure random source.
result::Result<std::string> RandomBytes(size_t n);

// SHA-256 digest (32 bytes).
result::Result<std::string> Sha256(std::string_view data);

// Standard Base64 with padding: the one Base64 writer of the agent.
std::string Base64Encode(std::string_view data);
std::string Base64Encode(std::span<const uint8_t> data);
// Replaces the bytes of data from the offset on with their Base64 text, in
// data's own buffer (it grows by a third, in place when it has the room).
void Base64InPlace(std::string& data, size_t from = 0);
// Decodes standard Base64 (padding required, no blanks); false on bad input.
bool Base64Decode(std::string_view text, std::string* out);

// The DER content of the first PEM block of text ("-----BEGIN <type>-----"
// ... "-----END <type>-----"); false when the text holds no valid block.
bool FirstPemBlock(std::string_view text, std::string* der, std::string* type = nullptr);

// Checks the RSA key inside an X.509 SubjectPublicKeyInfo (DER): a positive
// modulus of at least 2048 bits and an odd public exponent of at least 3.
// Weaker keys are refused with an error that says why.
result::Error CheckRsaPublicKey(std::string_view spki);

// Whether an X.509 SubjectPublicKeyInfo (DER) holds an RSA key (its algorithm
// is rsaEncryption); "x509: failed to parse public key" when the structure
// does not parse.
result::Result<bool> SpkiHoldsRsaKey(std::string_view spki);
// The big-endian magnitudes (no leading zero bytes) of the modulus and the
// public exponent of the RSA key in spki; false when they do not parse or one
// is not positive. Views into spki.
bool RsaKeyMagnitudes(std::string_view spki, std::string_view* modulus, std::string_view* exponent);

// An RSA public key.
class RsaPublicKey {
  public:
    struct Impl;
    RsaPublicKey();
    ~RsaPublicKey();
    RsaPublicKey(RsaPublicKey&&) noexcept;
    RsaPublicKey& operator=(RsaPublicKey&&) noexcept;

    // Parses an X.509 SubjectPublicKeyInfo in DER. A structure that does not
    // parse, and an RSA key that CheckRsaPublicKey refuses, are errors; a
    // valid structure holding a key of another kind gives an empty key
    // (Valid() false) without an error.
    static result::Result<RsaPublicKey> FromSubjectPublicKeyInfo(std::string_view der);

    bool Valid() const { return impl_ != nullptr; }
    // Length of the modulus in bytes (256 for a 2048-bit key).
    size_t ModulusBytes() const;
    // RSA encryption with PKCS #1 v1.5 padding.
    result::Result<std::string> EncryptPkcs1(std::string_view plain) const;
    // Verifies an RSA-PSS signature over a SHA-256 digest with MGF1/SHA-256
    // and the salt length found in the signature (any valid length).
    result::Error VerifyPssSha256(std::string_view digest, std::string_view signature) const;

  private:
    std::unique_ptr<Impl> impl_;
};

// AES-256 block cipher (ECB on single blocks); CFB is built over it so that
// both builds share the mode code.
class Aes256 {
  public:
    struct Impl;
    Aes256();
    ~Aes256();
    Aes256(Aes256&&) noexcept;
    Aes256& operator=(Aes256&&) noexcept;

    // A key of any length other than 32 bytes is an error.
    static result::Result<Aes256> Create(std::string_view key);
    // Encrypts whole 16-byte blocks (data.size() a multiple of 16).
    result::Result<std::string> EncryptBlocks(std::string_view data) const;

  private:
    std::unique_ptr<Impl> impl_;
};

// AES-256 in CFB mode with full 128-bit feedback; the output has the length
// of the input. The IV must be 16 bytes.
result::Result<std::string> AesCfbEncrypt(const Aes256& aes, std::string_view iv,
                                          std::string_view plain);
result::Result<std::string> AesCfbDecrypt(const Aes256& aes, std::string_view iv,
                                          std::string_view cipher);
// AesCfbEncrypt over data itself, for texts too large to copy.
result::Error AesCfbEncryptInPlace(const Aes256& aes, std::string_view iv, std::span<char> data);

// AES-256-GCM with a 12-byte nonce and a 16-byte tag appended to the
// ciphertext; no additional data.
result::Result<std::string> AesGcmSeal(std::string_view key, std::string_view nonce,
                                       std::string_view plain);
// Authenticates and decrypts ciphertext||tag; a failed check is an error.
result::Result<std::string> AesGcmOpen(std::string_view key, std::string_view nonce,
                                       std::string_view sealed);

}  // namespace quillet::platform::crypto
