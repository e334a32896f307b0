// The encryption envelope of everything sent to the server: a fresh AES-256
// key sealed with the server's RSA public key (PKCS #1 v1.5), and the data
// encrypted with it in CFB mode; Base64(sealed key) "-" Base64(IV || data).
#pragma once

#include <memory>
#include <string>

#include "cmd/quillet/console.h"
#include "pkg/nvx-shared/nvxlogger/nvxlogger.h"
#include "pkg/platform/crypto.h"

namespace quillet::cmd {

// The RSA key of the first PEM block of pem; null when there is no block or
// the key is not an RSA key (a parse failure is logged).
std::shared_ptr<platform::crypto::RsaPublicKey> GetRSAPublicKey(const std::string& pem,
                                                                const nvxlogger::Logger& logger);

// The envelope of plain under the key in pem; the empty text on failure.
// A failure of the random source is also written to standard error. plain is
// taken over and encrypted where it stands, not copied.
std::string Encrypt(std::string plain, const std::string& pem, const nvxlogger::Logger& logger,
                    Console& console);

}  // namespace quillet::cmd
