#include "pkg/agent-types/utils/secrets.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillet::utils {
namespace {

TEST(SecretsTest, QuotingForms) {
    EXPECT_EQ(ShellQuote("plain@%+=:,./-_9"), "plain@%+=:,./-_9");
    EXPECT_EQ(ShellQuote("p w"), "'p w'");
    EXPECT_EQ(ShellQuote("it's"), "'it'\"'\"'s'");
    EXPECT_EQ(ShellQuote(""), "''");
    EXPECT_EQ(QueryEscape("p w"), "p+w");
    EXPECT_EQ(QueryEscape("a&b=c/~_.-\xc3\xa9"), "a%26b%3Dc%2F~_.-%C3%A9");
}

// Every form a line may carry a secret in, in one list: as it stands, quoted,
// query-escaped in either case, with \u escapes, and inside a JSON string.
TEST(SecretsTest, SecretTextForms) {
    const std::string secret = "p\"w <\\\t\xc3\xbc";  // p"w <\ tab ü
    const std::vector<std::string> forms = SecretTextForms({secret, ""});
    auto has = [&forms](const std::string& f) {
        return std::find(forms.begin(), forms.end(), f) != forms.end();
    };
    for (const std::string& f : {
             secret, ShellQuote(secret), QueryEscape(secret), std::string("p%22w+%3c%5c%09%c3%bc"),
             std::string("p\"w <\\\t\\u00fc"), std::string("p\"w <\\\t\\u00FC"),
             std::string("p\\\"w \\u003c\\\\\\t\xc3\xbc"),  // JSON, "<" escaped
             std::string("p\\\"w <\\\\\\t\xc3\xbc"),        // JSON as it requires
         }) {
        EXPECT_TRUE(has(f)) << f;
    }
    EXPECT_FALSE(has(""));
    EXPECT_EQ(JsonEscapedForms({"plain", ""}), std::vector<std::string>{});
    EXPECT_EQ(JsonEscapedForms({"a<b"}), std::vector<std::string>{"a\\u003cb"});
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

// The appending form gives the masked copy after what out holds, which it
// leaves as it stands.
TEST(SecretsTest, AppendMaskedConfidentialLeavesWhatOutHolds) {
    const std::string text = R"({"a":"Password: user=x;password=hunter2;","s":"s3cret"})";
    for (const TextForm form : {TextForm::Json, TextForm::Plain}) {
        std::string out = "Password: kept, ";
        AppendMaskedConfidential(out, text, {"s3cret"}, form);
        EXPECT_EQ(out, "Password: kept, " + MaskConfidential(text, {"s3cret"}, form));
        EXPECT_EQ(out.find("hunter2"), std::string::npos) << out;
        EXPECT_EQ(out.find("s3cret"), std::string::npos) << out;
    }
}

// Real-shaped configuration texts: the password each carries is masked in the
// copy, whatever its form; nothing else is.
TEST(SecretsTest, MaskConfidentialPlainTexts) {
    struct Case {
        const char* name;
        std::string text;
        std::string want;
    };
    const Case cases[] = {
        {"web.config connection string",
         "<add name=\"Main\" connectionString=\"Server=db1;Database=app;User "
         "Id=sa;Password=S3cr3t!;\" />",
         "<add name=\"Main\" connectionString=\"Server=db1;Database=app;User "
         "Id=sa;Password=<secret>;\" />"},
        {"web.config appSettings",
         "<add key=\"DbPassword\" value=\"p@ss word\"/>\r\n<add key=\"Mode\" value=\"x\"/>",
         "<add key=\"DbPassword\" value=\"<secret>\"/>\r\n<add key=\"Mode\" value=\"x\"/>"},
        {"JBoss datasource",
         "<datasource jndi-name=\"java:/Ds\">\n<connection-url>jdbc:postgresql://db:5432/app"
         "</connection-url>\n<security><user-name>app</user-name>"
         "<password>Jb0ss pw</password></security>",
         "<datasource jndi-name=\"java:/Ds\">\n<connection-url>jdbc:postgresql://db:5432/app"
         "</connection-url>\n<security><user-name>app</user-name>"
         "<password><secret></password></security>"},
        {"JBoss property", "<property name=\"password\">hunter 2</property>",
         "<property name=\"password\"><secret></property>"},
        {"ColdFusion neo file",
         "<var name='password'><string>E1D3A9==</string></var><var "
         "name='username'><string>cf</string></var>",
         "<var name='password'><string><secret></string></var><var "
         "name='username'><string>cf</string></var>"},
        {"name and value attributes", "<param name='password' value='a b c'/>",
         "<param name='password' value='<secret>'/>"},
        {"JDBC URL with credentials", "url=jdbc:mysql://app:Pa55:w0rd@db.local:3306/inv",
         "url=jdbc:mysql://app:<secret>@db.local:3306/inv"},
        {"URL without password", "see https://user@host/x and http://host:80/",
         "see https://user@host/x and http://host:80/"},
        {"JDBC URL with a password key", "jdbc:sqlserver://db;user=sa;password=Abc123;encrypt=true",
         "jdbc:sqlserver://db;user=sa;password=<secret>;encrypt=true"},
        {"my.ini", "[client]\nuser=root\npassword = \"my sql pw\"\nport=3306\n",
         "[client]\nuser=root\npassword = \"<secret>\"\nport=3306\n"},
        {"keys ending in password, passwd or pwd, any case",
         "DbPassword=one db_pwd: two ADMIN_PASSWD=three",
         "DbPassword=<secret> db_pwd: <secret> ADMIN_PASSWD=<secret>"},
        {"YAML", "spring.datasource.password: 'x y'\nuser: u",
         "spring.datasource.password: '<secret>'\nuser: u"},
        {"words about passwords stay", "The password policy is strict",
         "The password policy is strict"},
        {"end tag alone", "</password>", "</password>"},
        {"XML escapes run to the end of the value",
         "<add "
         "connectionString=\"Server=db;Password=Zq9&lt;&amp;&quot;&apos;w\xc3\xb6rdX;Pooling="
         "true\"/>",
         "<add connectionString=\"Server=db;Password=<secret>;Pooling=true\"/>"},
        {"a blank inside an attribute's value",
         "<add connectionString=\"Server=db;Password=my pass word\" name=\"x\"/>",
         "<add connectionString=\"Server=db;Password=<secret>\" name=\"x\"/>"},
        {"an ampersand that is no escape ends a value", "url?pwd=abc&next=1",
         "url?pwd=<secret>&next=1"},
        {"ODBC braces", "PWD={se;cr}}et};UID=sa", "PWD=<secret>;UID=sa"},
        {"an element with attributes", "<password encrypted=\"false\">x y</password>",
         "<password encrypted=\"false\"><secret></password>"},
        {"an empty element with attributes", "<password encrypted=\"false\"/>x",
         "<password encrypted=\"false\"/>x"},
        {"value before name", "<add value=\"v1\" name=\"password\" />",
         "<add value=\"<secret>\" name=\"password\" />"},
        {"name and value on two lines", "<add name=\"password\"\r\n     value=\"v2\"/>",
         "<add name=\"password\"\r\n     value=\"<secret>\"/>"},
        {"name and value elements",
         "<name>javax.jdo.option.ConnectionPassword</name>\n  <value>h1ve</value>",
         "<name>javax.jdo.option.ConnectionPassword</name>\n  <value><secret></value>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskConfidential(c.text, {}, TextForm::Plain), c.want) << c.name;
}

TEST(SecretsTest, MaskConfidentialJsonText) {
    // The same texts inside a JSON string, with the writer's escapes.
    const std::string doc =
        "{\"file\":\"\\u003cpassword\\u003eJb0ss pw\\u003c/password\\u003e\","
        "\"cfg\":\"\\u003cadd key=\\\"DbPassword\\\" value=\\\"p w\\\"/\\u003e\","
        "\"ini\":\"[client]\\npassword=\\\"a b\\\"\\n\","
        "\"Password\":\"x y\",\"sudo\":\"ab-bcdef\"}";
    EXPECT_EQ(MaskConfidential(doc, {"ab", "bcdef"}, TextForm::Json),
              "{\"file\":\"\\u003cpassword\\u003e<secret>\\u003c/password\\u003e\","
              "\"cfg\":\"\\u003cadd key=\\\"DbPassword\\\" value=\\\"<secret>\\\"/\\u003e\","
              "\"ini\":\"[client]\\npassword=\\\"<secret>\\\"\\n\","
              "\"Password\":\"<secret>\",\"sudo\":\"<secret>-<secret>\"}");

    // Escaped characters of several bytes, a surrogate pair and escapes
    // between them: each secret covers exactly the bytes written for it.
    const std::string escaped =
        "{\"a\":\"C:\\\\x\\n\",\"s\":\"Gr\\u00fc\\u00dfe\\ud83d\\ude00!\",\"t\":"
        "\"\\\\Gr\\u00FC\\u00DFe\\uD83D\\uDE00\"}";
    EXPECT_EQ(MaskConfidential(escaped, {"Gr\u00fc\u00dfe\U0001F600"}, TextForm::Json),
              "{\"a\":\"C:\\\\x\\n\",\"s\":\"<secret>!\",\"t\":\"\\\\<secret>\"}");
}

}  // namespace
}  // namespace quillet::utils
