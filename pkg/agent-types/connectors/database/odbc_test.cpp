/*
 * Checks that MapClientError gives driver failure texts the kinds the retries act on. TLS refusals
 * from libpq and OpenSSL become TlsUnavailable and gain a hint in the logged text. Certificate
 * verification failures become CertificateUntrusted and keep their text. Login failures get no
 * kind. Every case runs through one loop, which also requires each result to be a failure.
 */
#include "pkg/agent-types/connectors/database/odbc.h"

#include <gtest/gtest.h>

namespace quillet::database {
namespace {

// The drivers' words for the failures that the retries act on, and the text
// each keeps for the log.
TEST(OdbcTest, ClientErrorsAreGivenTheirKind) {
    using K = result::ErrorKind;
    // One driver text, the kind the retries should see, and the text expected for the log.
    struct Case {
        const char* text;
        K kind;
        const char* logged;  // null: the text as it is
    };
    // The hint depends on the cause. A server without SSL gets "(SSL is not enabled on the
    // server)". Every protocol-version refusal gets "(tls: protocol version not supported)",
    // whether OpenSSL's reason names it or only libpq's "may indicate" line does. The hint is
    // appended after a blank even when the text ends in a newline.
    const Case cases[] = {
        {"08001: connection to server failed: server does not support SSL, but SSL was required",
         K::TlsUnavailable,
         "08001: connection to server failed: server does not support SSL, but SSL was required "
         "(SSL is not enabled on the server)"},
        {"08001: SSL error: error:0A000102:SSL routines::unsupported protocol", K::TlsUnavailable,
         "08001: SSL error: error:0A000102:SSL routines::unsupported protocol (tls: protocol "
         "version not supported)"},
        {"08001: SSL error: no protocols available", K::TlsUnavailable,
         "08001: SSL error: no protocols available (tls: protocol version not supported)"},
        // psqlODBC (libpq 15, OpenSSL 3) on a server that takes only TLS 1.0.
        {"08001: connection to server at \"127.0.0.1\", port 5432 failed: SSL error: tlsv1 alert "
         "protocol version\nThis may indicate that the server does not support any SSL protocol "
         "version between TLSv1.2 and TLSv1.3.\n",
         K::TlsUnavailable,
         "08001: connection to server at \"127.0.0.1\", port 5432 failed: SSL error: tlsv1 alert "
         "protocol version\nThis may indicate that the server does not support any SSL protocol "
         "version between TLSv1.2 and TLSv1.3.\n (tls: protocol version not supported)"},
        {"08001: SSL error: wrong version number", K::TlsUnavailable,
         "08001: SSL error: wrong version number (tls: protocol version not supported)"},
        // Another reason of OpenSSL's, with libpq's hint that names it a
        // version refusal.
        {"08001: SSL error: version too low\nThis may indicate that the server does not support "
         "any SSL protocol version between TLSv1.2 and TLSv1.3.",
         K::TlsUnavailable,
         "08001: SSL error: version too low\nThis may indicate that the server does not support "
         "any SSL protocol version between TLSv1.2 and TLSv1.3. (tls: protocol version not "
         "supported)"},
        {"08001: [Microsoft][ODBC Driver 18 for SQL Server]SSL Provider: [error:0A000086:SSL "
         "routines::certificate verify failed:unable to get local issuer certificate]",
         K::CertificateUntrusted, nullptr},
        {"08001: [Microsoft][ODBC Driver 17 for SQL Server]SSL Provider: The certificate chain "
         "was issued by an authority that is not trusted.",
         K::CertificateUntrusted, nullptr},
        {"08001: TLS handshake: Certificate Verification Failed", K::CertificateUntrusted, nullptr},
        {"28P01: FATAL: password authentication failed for user \"sa\"", K::None, nullptr},
        {"28000: [Microsoft][ODBC Driver 17 for SQL Server][SQL Server]Login failed for user 'sa'.",
         K::None, nullptr},
    };
    // Each text must map to a non-nil error, so a text with no recognised kind still stays a
    // failure, of kind None.
    for (const Case& c : cases) {
        const result::Error err = MapClientError(c.text);
        EXPECT_TRUE(err) << c.text;
        EXPECT_EQ(err.Kind(), c.kind) << c.text;
        // A null logged entry means the mapping must leave the text unchanged, as in the
        // certificate and login cases.
        EXPECT_EQ(err.Text(), c.logged ? c.logged : c.text);
    }
}

}  // namespace
}  // namespace quillet::database
