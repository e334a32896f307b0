#include "pkg/agent-types/utils/secrets.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pkg/agent-types/utils/mask_cover.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/json/writer.h"
#include "pkg/nvx-shared/nvxlogger/secret_texts.h"
#include "pkg/platform/query_escape.h"

namespace quillet::utils {
namespace {

TEST(SecretsTest, QuotingForms) {
    EXPECT_EQ(ShellQuote("plain@%+=:,./-_9"), "plain@%+=:,./-_9");
    EXPECT_EQ(ShellQuote("p w"), "'p w'");
    EXPECT_EQ(ShellQuote("it's"), "'it'\"'\"'s'");
    EXPECT_EQ(ShellQuote(""), "''");
}

// Every form a line may carry a secret in is masked, though the list that
// the masks search holds only the secret and its shell-quoted form: the
// readings of the line's escapes find the rest, query-escaped in either
// case, with \u escapes, inside a JSON string.
TEST(SecretsTest, SecretTextForms) {
    const std::string secret = "p\"w <\\\t\xc3\xbc";  // p"w <\ tab ü
    EXPECT_EQ(SecretTextForms({secret, ""}),
              (std::vector<std::string>{secret, ShellQuote(secret)}));
    EXPECT_EQ(SecretTextForms({"it's", "plain"}),
              (std::vector<std::string>{"it's", "'it'\"'\"'s'", "plain"}));
    const std::pair<std::string, std::string> forms[] = {
        {secret, "[<secret>]"},
        {ShellQuote(secret), "[<secret>]"},
        {platform::QueryEscape(secret), "[<secret>]"},
        {"p%22w+%3c%5c%09%c3%bc", "[<secret>]"},
        {"p\"w <\\\t\\u00fc", "[<secret>]"},
        {"p\"w <\\\t\\u00FC", "[<secret>]"},
        {"p\\\"w \\u003c\\\\\\t\xc3\xbc", "[<secret>]"},  // JSON, "<" escaped
        {"p\\\"w <\\\\\\t\xc3\xbc", "[<secret>]"},        // JSON as it requires
    };
    nvxlogger::SetSecretTexts(SecretTextForms({secret}));
    for (const auto& [form, want] : forms) {
        EXPECT_EQ(ClearNixPassword("[" + form + "]", {secret}), want) << form;
        EXPECT_EQ(nvxlogger::MaskedSecretTexts("[" + form + "]"), want) << form;
    }
    nvxlogger::SetSecretTexts({});
}

TEST(SecretsTest, ClearNixPassword) {
    struct Case {
        std::string text;
        std::vector<std::string> secrets;
        std::string want;
    };
    const Case cases[] = {
        {"Password: p w; sh -c 'p w'; url?pw=p+w",
         {"p w"},
         " <secret>; sh -c <secret>; url?pw=<secret>"},
        // The longer secret goes first, so its tail does not stay readable.
        {"pass=abc and abcdef", {"abc", "abcdef"}, "pass=<secret> and <secret>"},
        {"x'y and 'x'\"'\"'y'", {"x'y"}, "<secret> and <secret>"},
        {"a&b and a%26b", {"a&b"}, "<secret> and <secret>"},
        {"nothing to hide", {"", ""}, "nothing to hide"},
        // The marker itself is not masked again by a short secret.
        {"abcdef e", {"abcdef", "e"}, "<secret> <secret>"},
        {"Password:Password:", {}, ""},
        // The label is dropped once, where it stands: what its removal joins stays.
        {"a Password: b Pas", {}, "a  b Pas"},
        {"PasPassword:sword: x", {}, "Password: x"},
        // Overlapping secrets: every covered byte is masked, one marker per run.
        {"abcdef", {"ab", "bcdef"}, "<secret>"},
        {"xabcdefy ab-bc", {"bcdef", "ab"}, "x<secret>y <secret>-bc"},
        {"aaaa", {"aa"}, "<secret>"},
        // URL escapes in either case, JSON escapes of letters outside ASCII.
        {"a%2fb and a%2Fb", {"a/b"}, "<secret> and <secret>"},
        {"\"Gr\\u00fc\\u00dfe\" \"Gr\\u00FC\\u00DFe\"",
         {"Gr\xc3\xbc\xc3\x9f"
          "e"},
         "\"<secret>\" \"<secret>\""},
    };
    for (const auto& c : cases) EXPECT_EQ(ClearNixPassword(c.text, c.secrets), c.want) << c.text;
}

// How a text carries a secret, and the text with it masked.
struct Carried {
    const char* what;
    std::string secret;
    std::string text;
    std::string masked;
};

const Carried kCarried[] = {
    // Forms kept from before.
    {"as it stands", "hunter2", "pw hunter2.", "pw <secret>."},
    {"query", "p w&", "?pw=p+w%26", "?pw=<secret>"},
    {"shell-quoted", "p w", "sh -c 'p w'", "sh -c <secret>"},
    // URL paths and writers that escape more.
    {"path, blank as %20", "p w/x", "GET /u/p%20w%2Fx HTTP", "GET /u/<secret> HTTP"},
    {"path, lower-case hex", "p w/x", "GET /u/p%20w%2fx HTTP", "GET /u/<secret> HTTP"},
    {"every mark escaped", "a-b.c~d_e f", "q=a%2Db%2Ec%7Ed%5Fe%20f", "q=<secret>"},
    {"every mark escaped, lower-case hex", "a-b.c~d_e", "q=a%2db%2ec%7ed%5fe", "q=<secret>"},
    // A quote inside a string quoted with it, doubled.
    {"single quotes doubled", "it's", "WHERE pw='it''s'", "WHERE pw='<secret>'"},
    {"double quotes doubled", "say \"x\"", "set p=\"say \"\"x\"\"\"", "set p=\"<secret>\""},
    {"doubled, then in JSON", "it's \"x\"", "{\"q\":\"it's \\\"\\\"x\\\"\\\"\"}",
     "{\"q\":\"<secret>\"}"},
    // A JSON writer's "\/".
    {"JSON slash", "a/b", "{\"v\":\"a\\/b\"}", "{\"v\":\"<secret>\"}"},
    {"JSON slash, \\u escapes", "\xc3\xa4/b", "{\"v\":\"\\u00e4\\/b\"}", "{\"v\":\"<secret>\"}"},
    // Characters above U+FFFF at a secret's edge, as surrogate pairs.
    {"pair first, quote escaped", "\xf0\x9f\x98\x80\"x", "{\"v\":\"\\ud83d\\ude00\\\"x\"}",
     "{\"v\":\"<secret>\"}"},
    {"pair last, upper case", "a\\\xf0\x9f\x98\x80", "{\"v\":\"a\\\\\\uD83D\\uDE00\"}",
     "{\"v\":\"<secret>\"}"},
    // A match never splits a character or the escapes of one.
    {"inside a pair", "d83d", "\"\\ud83d\\ude00\"", "\"<secret>\""},
    {"inside a UTF-8 character", "\x81x", "a\xc4\x81x", "a<secret>"},
    {"after the backslash of an escape", "nabc", "{\"v\":\"x\\nabc\"}", "{\"v\":\"x<secret>\"}"},
    {"up to the backslash of an escaped slash", "q\\", "{\"v\":\"q\\/x\"}",
     "{\"v\":\"<secret>x\"}"},
    // However other writers escape it: .NET's JSON writer (' " + < > & as
    // \u escapes in upper-case hex), XML's entities and references, escapes
    // mixed, a single character escaped.
    {".NET, one quote escaped", "'x\"y'", "{\"Restore\": \"'x\\u0022y'\"}",
     "{\"Restore\": \"<secret>\"}"},
    {".NET, every quote escaped", "'x\"y'", "{\"Restore\": \"\\u0027x\\u0022y\\u0027\"}",
     "{\"Restore\": \"<secret>\"}"},
    {"escapes of two writers mixed", "'x\"y'", "{\"Restore\": \"\\u0027x\\\"y\\u0027\"}",
     "{\"Restore\": \"<secret>\"}"},
    {".NET, plus and markup signs", "a+b<c>&d", "\"a\\u002Bb\\u003Cc\\u003E\\u0026d\"",
     "\"<secret>\""},
    {"one character escaped", "Adm1n-secret", "pw=Adm1n\\u002dsecret;", "pw=<secret>;"},
    {"a letter escaped, upper-case hex", "Adm1n-secret", "pw=Adm1\\u006E-secret;", "pw=<secret>;"},
    {"XML entities in an attribute", "p'w\"<&",
     "<add key=\"Backup\" value=\"p&apos;w&quot;&lt;&amp;\" />",
     "<add key=\"Backup\" value=\"<secret>\" />"},
    {"XML character references", "it's", "a=\"it&#39;s\" b=\"it&#x27;s\" c='it&#X27;s'",
     "a=\"<secret>\" b=\"<secret>\" c='<secret>'"},
    {"a reference of a letter outside ASCII", "caf\xc3\xa9", "caf&#233; caf&#xE9;",
     "<secret> <secret>"},
    {"XML inside a JSON string", "a&b", "{\"x\":\"<v k=\\\"a&amp;b\\\"/>\"}",
     "{\"x\":\"<v k=\\\"<secret>\\\"/>\"}"},
    {"a doubled quote escaped by JSON", "it's", "{\"q\":\"'it\\u0027\\u0027s'\"}",
     "{\"q\":\"'<secret>'\"}"},
    // A JSON writer's "\/" before a backslash that it escapes.
    {"a slash before a backslash", "a/\\nb", "pw a/\\nb.", "pw <secret>."},
    // Base64-encoded inside a longer text, at each of the three offsets: the
    // characters beside the secret's own that carry its bits go with them.
    {"Base64 at offset 0, a Basic authorization", "Pw>>?~?~x1",
     "Authorization: Basic YWRtaW46UHc+Pj9+P354MQ==\r\n",
     "Authorization: Basic YWRtaW46<secret>\r\n"},
    {"Base64 at offset 1, an encoded connection string", "Pw>>?~?~x1",
     "cs=U2VydmVyPWRiO1Bhc3N3b3JkPVB3Pj4/fj9+eDE7RW5jcnlwdD10cnVl;",
     "cs=U2VydmVyPWRiO1Bhc3N3b3JkP<secret>7RW5jcnlwdD10cnVl;"},
    {"Base64 at offset 2, text after it", "Pw>>?~?~x1",
     "u=dXNlcjpQdz4+P34/fngxO0VuY3J5cHQ9dHJ1ZQ==", "u=dXNlcj<secret>O0VuY3J5cHQ9dHJ1ZQ=="},
    {"Base64 with JSON's \\/ and .NET's \\u002B", "Pw>>?~?~x1",
     "{\"h\":\"dXNlcjpQdz4\\u002BP34\\/fngx\"}", "{\"h\":\"dXNlcj<secret>\"}"},
    {"Base64, the characters beside it escaped", "Pw>>?~?~x1",
     "{\"h\":\"U2VydmVyPWRiO1Bhc3N3b3JkP\\u0056B3Pj4\\/fj9+eDE\\u003d\"}",
     "{\"h\":\"U2VydmVyPWRiO1Bhc3N3b3JkP<secret>\"}"},
    // One writer's escapes inside another's, up to three readings deep.
    {"a URL's escapes in an XML attribute", "p\xc3\xa4ss&w%rd",
     "<add value=\"p%C3%A4ss&amp;w%25rd\"/>", "<add value=\"<secret>\"/>"},
    {"JSON's escapes in a URL",
     "\xc3\xbc"
     "ber",
     "GET /?q=%5Cu00fcber HTTP", "GET /?q=<secret> HTTP"},
    {"a JSON text's escapes in an XML attribute", "a\"b", "<x v=\"a\\&quot;b\"/>",
     "<x v=\"<secret>\"/>"},
    {"a quote escaped and doubled", "it's", "'it'\\u0027s'", "'<secret>'"},
    {"three readings", "a&b", "x=a%5Cu0026amp;b;", "x=<secret>;"},
    // Other writers' escapes.
    {"PowerShell's backticks", "a\"$b", "Write-Host \"a`\"`$b\"", "Write-Host \"<secret>\""},
    {"a shell's quote in single quotes", "it's", "sh -c 'it'\\''s'", "sh -c '<secret>'"},
    // The reading spells the shell-quoted form, its quotes masked with it.
    {"Python's \\x", "caf\xc3\xa9", "s = 'caf\\xe9'", "s = <secret>"},
    {"C's \\x bytes of a character", "caf\xc3\xa9", "s = \"caf\\xc3\\xa9\"", "s = \"<secret>\""},
    {"bash's octal bytes", "caf\xc3\xa9", "$'caf\\303\\251'", "$<secret>"},
    {"\\U", "\xf0\x9f\x98\x80!", "\"\\U0001F600!\"", "\"<secret>\""},
    {"Java properties' backslashes", "a:b=c#", "k=a\\:b\\=c\\#\n", "k=<secret>\n"},
    {"HTML's named references", "caf\xc3\xa9 \xc3\xbc", "caf&eacute; &uuml;", "<secret>"},
};

// The masks of the configured secrets in each of their copies.
class SecretCopiesTest : public ::testing::Test {
  protected:
    void TearDown() override { nvxlogger::SetSecretTexts({}); }
};

TEST_F(SecretCopiesTest, PlainText) {
    for (const Carried& c : kCarried)
        EXPECT_EQ(ClearNixPassword(c.text, {c.secret}), c.masked) << c.what;
}

// A document's strings hold the text; the secrets and their JSON forms are
// masked in it as the delivery masks its document.
TEST_F(SecretCopiesTest, JsonDocument) {
    auto document = [](const std::string& text) {
        std::string doc = "{\"v\":";
        json::AppendQuoted(doc, text, false);
        return doc + "}";
    };
    // The document as a writer writes it that escapes "/" as "\/" too.
    auto slashes = [](const std::string& doc) { return ReplaceAll(doc, "/", "\\/"); };
    for (const Carried& c : kCarried) {
        for (const bool escapedSlashes : {false, true}) {
            const std::string doc = escapedSlashes ? slashes(document(c.text)) : document(c.text);
            const JsonRead read = ReadJson(doc);
            MaskCover cover(doc.size(), kShown);
            CoverSecretForms(doc, &read, {c.secret}, cover);
            std::string masked;
            AppendMaskedCopy(masked, doc, cover);
            EXPECT_EQ(masked, escapedSlashes ? slashes(document(c.masked)) : document(c.masked))
                << c.what << (escapedSlashes ? ", slashes escaped" : "");
        }
    }
}

// A reading of a string's escapes may spell a secret up to the quote that
// ends the string (a doubled quote read across it): the mask leaves the
// document's own quotes, so that the copy still parses.
TEST_F(SecretCopiesTest, TheDocumentsOwnQuotesStay) {
    struct Case {
        std::string doc;
        std::string secret;
        std::string want;
    };
    const Case cases[] = {
        {"{\"v\":\"\\\"x\\\"\"}", "x\"", "{\"v\":\"\\\"<secret>\"}"},
        {"[\"a\\\"\",\"\\\"b\"]", "a\",\"b", "[\"<secret>\",\"<secret>\"]"},
        {"{\"v\":\"C:\\\\\"}", "C:\\", "{\"v\":\"<secret>\"}"},
    };
    for (const Case& c : cases) {
        const JsonRead read = ReadJson(c.doc);
        MaskCover cover(c.doc.size(), kShown);
        CoverSecretForms(c.doc, &read, {c.secret}, cover);
        std::string masked;
        AppendMaskedCopy(masked, c.doc, cover);
        EXPECT_EQ(masked, c.want) << c.doc;
    }
}

TEST_F(SecretCopiesTest, LogLine) {
    for (const Carried& c : kCarried) {
        nvxlogger::SetSecretTexts(SecretTextForms({c.secret}));
        EXPECT_EQ(nvxlogger::MaskedSecretTexts(c.text), c.masked) << c.what;
    }
}

// A few forms for each secret, whatever it holds: a secret of many special
// bytes has no more forms than one of each kind.
TEST(SecretsTest, FormsStayFew) {
    const std::string kinds = "a b/c'd\"e<f&g\\h\xc3\xbc\xf0\x9f\x98\x80";
    std::string many;
    for (int i = 0; i < 8; ++i) many += kinds;
    const size_t few = SecretTextForms({kinds}).size();
    EXPECT_LE(few, 2u);
    EXPECT_EQ(SecretTextForms({many}).size(), few);
}

}  // namespace
}  // namespace quillet::utils
