/*
 * Checks the crypto layer against published vectors and fixtures: AES-256 ECB and CFB, GCM seal
 * and open, SHA-256, random bytes, Base64, PEM framing, and RSA import, key checks, PKCS#1
 * encryption and PSS verification. Byte results are compared as lowercase hex via Hex, and hex
 * inputs become bytes via Unhex. RSA tests read files from pkg/platform/testdata, take the DER
 * with FirstPemBlock and import it with FromSubjectPublicKeyInfo.
 */
#include "pkg/platform/crypto.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test/support/testsupport.h"

namespace quillet::platform::crypto {
namespace {

// Two lowercase digits per byte, high nibble first, e.g. 0xa5 gives "a5"; iterating as unsigned
// char keeps bytes above 0x7f from going negative.
std::string Hex(std::string_view b) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : b) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// Reads two digits at a time; an odd trailing digit is ignored because the loop needs two
// characters left.
std::string Unhex(std::string_view h) {
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2) {
        out += char(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
    }
    return out;
}

// NIST SP 800-38A, F.1.5 (ECB-AES256) and F.3.13 (CFB128-AES256).
const std::string kKey = Unhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const std::string kIv = Unhex("000102030405060708090a0b0c0d0e0f");
const std::string kPlain = Unhex(
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
// The expected ciphertexts stay hex for direct comparison with Hex output; the CFB one is unhexed
// when it feeds decryption.
const std::string kEcb =
    "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
    "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7";
const std::string kCfb =
    "dc7e84bfda79164b7ecd8486985d386039ffed143b28b1c832113c6331e5407b"
    "df10132415e54b92a13ed0a8267ae2f975a385741ab9cef82031623d55b1e471";

TEST(Aes, EcbAndCfbMatchPublishedVectors) {
    auto aes = Aes256::Create(kKey);
    ASSERT_TRUE(aes.ok()) << aes.error().Text();
    auto ecb = aes->EncryptBlocks(kPlain);
    ASSERT_TRUE(ecb.ok()) << ecb.error().Text();
    EXPECT_EQ(Hex(ecb.value()), kEcb);
    auto cfb = AesCfbEncrypt(aes.value(), kIv, kPlain);
    ASSERT_TRUE(cfb.ok()) << cfb.error().Text();
    EXPECT_EQ(Hex(cfb.value()), kCfb);
    auto back = AesCfbDecrypt(aes.value(), kIv, Unhex(kCfb));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), kPlain);
}

// CFB keeps the length and each output byte depends only on earlier input, so the first n bytes
// encrypt to the first 2n hex digits of kCfb, e.g. n = 17 compares 34 digits; the lengths cover
// empty input, block edges and partial final blocks.
TEST(Aes, CfbPartialBlocksKeepTheLengthAndPrefix) {
    auto aes = Aes256::Create(kKey);
    ASSERT_TRUE(aes.ok());
    for (size_t n : {0, 1, 15, 17, 33, 63}) {
        auto c = AesCfbEncrypt(aes.value(), kIv, kPlain.substr(0, n));
        ASSERT_TRUE(c.ok());
        EXPECT_EQ(Hex(c.value()), kCfb.substr(0, 2 * n)) << n;
        auto p = AesCfbDecrypt(aes.value(), kIv, c.value());
        EXPECT_EQ(p.value(), kPlain.substr(0, n));
    }
}

// 16- and 33-byte keys miss the 32-byte rule, 5 bytes is not whole blocks, and a 2-byte IV is
// refused.
TEST(Aes, BadSizesAreErrors) {
    EXPECT_FALSE(Aes256::Create(std::string(16, 'k')).ok());
    EXPECT_FALSE(Aes256::Create(std::string(33, 'k')).ok());
    auto aes = Aes256::Create(kKey);
    EXPECT_FALSE(aes->EncryptBlocks("short").ok());
    EXPECT_FALSE(AesCfbEncrypt(aes.value(), "iv", "x").ok());
}

TEST(Gcm, KnownVectorsAndTamperedData) {
    // GCM specification test cases 13 and 14 (AES-256, zero key and nonce).
    std::string key(32, '\0'), nonce(12, '\0');
    // With no plaintext the output is only the 16-byte tag, 32 hex digits; the 16 zero bytes below
    // give ciphertext plus tag, 64 digits.
    auto empty = AesGcmSeal(key, nonce, "");
    ASSERT_TRUE(empty.ok()) << empty.error().Text();
    EXPECT_EQ(Hex(empty.value()), "530f8afbc74536b9a963b4f1c4cb738b");
    auto sealed = AesGcmSeal(key, nonce, std::string(16, '\0'));
    ASSERT_TRUE(sealed.ok());
    EXPECT_EQ(Hex(sealed.value()),
              "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919");

    auto opened = AesGcmOpen(key, nonce, sealed.value());
    ASSERT_TRUE(opened.ok()) << opened.error().Text();
    EXPECT_EQ(opened.value(), std::string(16, '\0'));
    auto openedEmpty = AesGcmOpen(key, nonce, empty.value());
    ASSERT_TRUE(openedEmpty.ok()) << openedEmpty.error().Text();
    EXPECT_EQ(openedEmpty.value(), "");

    // Flipping the low bit of bytes 0, 7, 14, 21 and 28 hits both the ciphertext (first 16 bytes)
    // and the tag.
    for (size_t i = 0; i < sealed.value().size(); i += 7) {
        std::string bad = sealed.value();
        bad[i] = char(bad[i] ^ 1);
        EXPECT_FALSE(AesGcmOpen(key, nonce, bad).ok()) << i;
    }
    // Five bytes cannot hold a tag, and a 31-byte key fails the size check.
    EXPECT_FALSE(AesGcmOpen(key, nonce, "short").ok());
    EXPECT_FALSE(AesGcmOpen(std::string(31, '\0'), nonce, sealed.value()).ok());
}

TEST(Digest, Sha256AndRandom) {
    EXPECT_EQ(Hex(Sha256("abc").value()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Hex(Sha256("").value()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Two 32-byte draws are expected to differ; zero bytes gives an empty string.
    auto a = RandomBytes(32), b = RandomBytes(32);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a.value().size(), 32u);
    EXPECT_NE(a.value(), b.value());
    EXPECT_EQ(RandomBytes(0).value(), "");
}

TEST(Base64, RoundTripAndStrictness) {
    // Inputs of 0 to 4 bytes cover no padding, one '=' and two; the last cases hold bytes above
    // 0x7f and a NUL, which needs the explicit length 3.
    const std::map<std::string, std::string> cases = {{"", ""},
                                                      {"f", "Zg=="},
                                                      {"fo", "Zm8="},
                                                      {"foo", "Zm9v"},
                                                      {"foob", "Zm9vYg=="},
                                                      {std::string("\xff\xfe\x00", 3), "//4A"},
                                                      {"\xff\xfe\xfd\xfc", "//79/A=="}};
    for (const auto& [plain, text] : cases) {
        EXPECT_EQ(Base64Encode(plain), text);
        const std::vector<uint8_t> bytes(plain.begin(), plain.end());
        EXPECT_EQ(Base64Encode(bytes), text);
        std::string back;
        EXPECT_TRUE(Base64Decode(text, &back));
        EXPECT_EQ(back, plain);
    }
    std::string out;
    // Rejected in turn: a length not a multiple of four, three pads, nonzero leftover bits ('h'
    // where "Zg==" has 'g'), a newline, a character outside the standard alphabet, and leading
    // padding.
    for (const char* bad : {"Zg=", "Z===", "Zh==", "Zm9v\n", "Zm-v", "=Zm9"}) {
        EXPECT_FALSE(Base64Decode(bad, &out)) << bad;
    }
}

// The text made in the data's own buffer is Base64Encode's, and decodes to
// the data, after a kept prefix, whatever the length's remainder and whether or not the buffer has
// the room.
TEST(Base64, InPlaceIsTheEncodedText) {
    std::string bytes;
    // Since 131 is odd, every run of 256 indexes yields every byte value.
    for (int i = 0; i < 3000; ++i) bytes += char((i * 131 + 7) & 0xff);
    // Lengths hit each remainder mod 3 plus long inputs; the text is 4 * ceil(n / 3) characters,
    // e.g. 1000 bytes give 1336.
    for (size_t n : {0, 1, 2, 3, 4, 5, 6, 7, 64, 1000, 2999, 3000}) {
        for (const std::string prefix : {"", "key-"}) {
            // With room the capacity already exceeds the encoded size; without it shrink_to_fit
            // asks to drop spare capacity, so the string must grow.
            for (bool room : {false, true}) {
                std::string data = prefix + bytes.substr(0, n);
                if (room)
                    data.reserve(data.size() * 2 + 8);
                else
                    data.shrink_to_fit();
                Base64InPlace(data, prefix.size());
                EXPECT_EQ(data, prefix + Base64Encode(bytes.substr(0, n)))
                    << n << " " << prefix << " " << room;
                // Base64Encode is made the same way: the decoder checks both.
                std::string back;
                EXPECT_TRUE(Base64Decode(std::string_view(data).substr(prefix.size()), &back));
                EXPECT_EQ(back, bytes.substr(0, n)) << n << " " << prefix << " " << room;
            }
        }
    }
}

std::string Testdata(const std::string& name) {
    return testsupport::ReadFile(testsupport::SourcePath("pkg/platform/testdata/" + name));
}

// Each line is a name and a hex signature separated by whitespace; a repeated name keeps the last
// one.
std::map<std::string, std::string> Signatures() {
    std::map<std::string, std::string> out;
    std::istringstream in(Testdata("signatures.txt"));
    std::string name, hex;
    while (in >> name >> hex) out[name] = Unhex(hex);
    return out;
}

// Uses EXPECT because gtest's ASSERT needs a void function; a non-RSA key comes back not Valid
// rather than failing.
RsaPublicKey LoadKey(const std::string& pemName) {
    std::string der;
    EXPECT_TRUE(FirstPemBlock(Testdata(pemName), &der));
    auto key = RsaPublicKey::FromSubjectPublicKeyInfo(der);
    EXPECT_TRUE(key.ok()) << key.error().Text();
    return std::move(key.value());
}

// 256 modulus bytes is a 2048-bit key; garbage and DER cut by 10 bytes both fail.
TEST(Rsa, ImportsSubjectPublicKeyInfo) {
    RsaPublicKey key = LoadKey("rsa_pub.pem");
    ASSERT_TRUE(key.Valid());
    EXPECT_EQ(key.ModulusBytes(), 256u);

    // A well-formed key of another kind: no RSA key, and no error.
    RsaPublicKey ec = LoadKey("ec_pub.pem");
    EXPECT_FALSE(ec.Valid());

    EXPECT_FALSE(RsaPublicKey::FromSubjectPublicKeyInfo("not DER").ok());
    std::string der;
    ASSERT_TRUE(FirstPemBlock(Testdata("rsa_pub.pem"), &der));
    EXPECT_FALSE(RsaPublicKey::FromSubjectPublicKeyInfo(der.substr(0, der.size() - 10)).ok());
}

// SpkiHoldsRsaKey gives true or false for parseable keys and the parse error otherwise. The
// modulus must be exactly 256 bytes with a nonzero first byte, and the exponent 65537, bytes 01 00
// 01.
TEST(Rsa, TakesTheKeyApart) {
    std::string der, ec;
    ASSERT_TRUE(FirstPemBlock(Testdata("rsa_pub.pem"), &der));
    ASSERT_TRUE(FirstPemBlock(Testdata("ec_pub.pem"), &ec));
    EXPECT_TRUE(SpkiHoldsRsaKey(der).value());
    EXPECT_FALSE(SpkiHoldsRsaKey(ec).value());
    for (std::string_view bad : {std::string_view("not DER"), std::string_view(der).substr(0, 12)})
        EXPECT_EQ(SpkiHoldsRsaKey(bad).error().Text(), "x509: failed to parse public key");
    std::string_view modulus, exponent;
    ASSERT_TRUE(RsaKeyMagnitudes(der, &modulus, &exponent));
    EXPECT_EQ(modulus.size(), 256u);
    EXPECT_NE(uint8_t(modulus[0]), 0);
    EXPECT_EQ(exponent, std::string_view("\x01\x00\x01", 3));
    EXPECT_FALSE(
        RsaKeyMagnitudes(std::string_view(der).substr(0, der.size() - 1), &modulus, &exponent));
}

// Exponent 3 passes. Each weak fixture must give its exact CheckRsaPublicKey text, and import must
// fail as well, whichever error comes first.
TEST(Rsa, RefusesWeakKeys) {
    RsaPublicKey e3 = LoadKey("rsa_e3_pub.pem");  // the smallest exponent that holds
    EXPECT_TRUE(e3.Valid());
    struct Case {
        const char* file;
        const char* error;
    } cases[] = {
        {"rsa_weak_e1.pem", "x509: RSA public exponent must be odd and at least 3"},
        {"rsa_weak_e2.pem", "x509: RSA public exponent must be odd and at least 3"},
        {"rsa_weak_e65536.pem", "x509: RSA public exponent must be odd and at least 3"},
        {"rsa_weak_e0.pem", "x509: RSA public exponent is not a positive number"},
        {"rsa_weak_eneg.pem", "x509: RSA public exponent is not a positive number"},
        {"rsa_weak_nneg.pem", "x509: RSA modulus is not a positive number"},
        {"rsa_weak_n0.pem", "x509: RSA modulus is not a positive number"},
        {"rsa_weak_n2047.pem", "x509: RSA modulus of 2047 bits is shorter than 2048 bits"},
        {"rsa_weak_n1024.pem", "x509: RSA modulus of 1024 bits is shorter than 2048 bits"},
    };
    for (const auto& c : cases) {
        std::string der;
        ASSERT_TRUE(FirstPemBlock(Testdata(c.file), &der)) << c.file;
        EXPECT_EQ(CheckRsaPublicKey(der).Text(), c.error) << c.file;
        auto key = RsaPublicKey::FromSubjectPublicKeyInfo(der);
        EXPECT_FALSE(key.ok()) << c.file;  // the library's own complaint may come first
    }
    std::string der;
    ASSERT_TRUE(FirstPemBlock(Testdata("rsa_pub.pem"), &der));
    // A nil Error converts to false.
    EXPECT_FALSE(CheckRsaPublicKey(der));
    // Cuts of 0, 1 and 20 bytes, and one byte short of the end, are all malformed.
    for (size_t cut : {size_t(0), size_t(1), size_t(20), der.size() - 1}) {
        EXPECT_EQ(CheckRsaPublicKey(der.substr(0, cut)).Text(), "x509: malformed RSA public key");
    }
}

// The optional type argument receives the BEGIN line's label; text around the block is ignored.
TEST(Rsa, PemFraming) {
    std::string pem = Testdata("rsa_pub.pem");
    std::string der, type;
    ASSERT_TRUE(FirstPemBlock("junk before\n" + pem + "trailing", &der, &type));
    EXPECT_EQ(type, "PUBLIC KEY");
    EXPECT_FALSE(FirstPemBlock("no block here", &der));
    // Dropping the last 20 characters breaks the END line, leaving no complete block.
    EXPECT_FALSE(FirstPemBlock(pem.substr(0, pem.size() - 20), &der));
    // A damaged first block is skipped for a good second one.
    ASSERT_TRUE(FirstPemBlock("-----BEGIN X-----\n!!!!\n-----END X-----\n" + pem, &der, &type));
    EXPECT_EQ(type, "PUBLIC KEY");
    // BEGIN lines without their END, and END markers without a BEGIN, are passed over.
    std::string noise;
    // Each END names Y, not PUBLIC KEY, so none of the 1000 BEGIN lines finds its END.
    for (int i = 0; i < 1000; ++i) noise += "-----BEGIN PUBLIC KEY-----\n-----END Y-----\n";
    ASSERT_FALSE(FirstPemBlock(noise, &der));
    // Two unclosed BEGIN lines and a stray END are passed over to reach the real block.
    ASSERT_TRUE(
        FirstPemBlock("-----BEGIN Y-----\n-----BEGIN Z-----\n" + pem + "-----END Y", &der, &type));
    EXPECT_EQ(type, "PUBLIC KEY");
    // A block whose END comes after the next BEGIN line holds that line: it
    // does not decode, and the blocks inside it are passed over with it.
    EXPECT_FALSE(FirstPemBlock("-----BEGIN PUBLIC KEY-----\nAAAA\n" + pem, &der));
    // The first BEGIN swallows the first key up to its END, so the second copy is the one found.
    ASSERT_TRUE(FirstPemBlock("-----BEGIN PUBLIC KEY-----\nAAAA\n" + pem + pem, &der, &type));
    // A marker must start its line.
    EXPECT_FALSE(FirstPemBlock(" " + pem, &der));
}

// Random padding makes the two 256-byte outputs differ; 246 bytes exceeds the 256 - 11 = 245
// limit.
TEST(Rsa, Pkcs1EncryptionGivesModulusSizedFreshOutput) {
    RsaPublicKey key = LoadKey("rsa_pub.pem");
    auto a = key.EncryptPkcs1(std::string(32, 'k'));
    auto b = key.EncryptPkcs1(std::string(32, 'k'));
    ASSERT_TRUE(a.ok()) << a.error().Text();
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(a.value().size(), 256u);
    EXPECT_NE(a.value(), b.value());
    EXPECT_FALSE(key.EncryptPkcs1(std::string(246, 'k')).ok());
}

// Salt lengths 222 (the most for a 2048-bit key with SHA-256), 32, 20 and 0 must all verify; a
// PKCS#1 v1.5 signature, another digest, a flipped bit, a byte too few and an empty signature must
// not.
TEST(Rsa, PssVerifiesEverySaltLengthAndNothingElse) {
    RsaPublicKey key = LoadKey("rsa_pub.pem");
    auto sigs = Signatures();
    std::string digest = Sha256("quillet signed message").value();
    for (const char* name : {"pss222", "pss32", "pss20", "pss0"}) {
        ASSERT_TRUE(sigs.count(name)) << name;
        auto err = key.VerifyPssSha256(digest, sigs[name]);
        EXPECT_TRUE(err.IsNil()) << name << ": " << err.Text();
    }
    EXPECT_FALSE(key.VerifyPssSha256(digest, sigs["pkcs1"]).IsNil());
    std::string other = Sha256("another message").value();
    EXPECT_FALSE(key.VerifyPssSha256(other, sigs["pss32"]).IsNil());
    std::string bad = sigs["pss32"];
    bad[100] = char(bad[100] ^ 0x40);
    EXPECT_FALSE(key.VerifyPssSha256(digest, bad).IsNil());
    EXPECT_FALSE(key.VerifyPssSha256(digest, sigs["pss32"].substr(1)).IsNil());
    EXPECT_FALSE(key.VerifyPssSha256(digest, "").IsNil());
}

}  // namespace
}  // namespace quillet::platform::crypto
