#include "pkg/agent-types/utils/secrets.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pkg/agent-types/utils/xml_reader.h"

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

// A password value runs to the end its own syntax gives it, and where that
// end is uncertain the rest of the line is hidden rather than shown.
TEST(SecretsTest, MaskConfidentialValueEnds) {
    struct Case {
        const char* name;
        std::string text;
        std::string want;
    };
    const Case cases[] = {
        // Blanks: a bare value goes on over blanks and commas until the next
        // key, the end of the line or a ";".
        {"a blank in a connection string's value", "Server=db;Password=ab cd;Pooling=true",
         "Server=db;Password=<secret>;Pooling=true"},
        {"a blank in a key=value line", "password=ab cd\nuser=u", "password=<secret>\nuser=u"},
        {"a blank at the end of the text", "password=ab cd", "password=<secret>"},
        {"the next key ends a value", "password=ab cd user=u, mode: x",
         "password=<secret> user=u, mode: x"},
        {"a comma inside a value", "pwd=ab,cd, user=u", "pwd=<secret>, user=u"},
        {"blanks at the end of the line are not the value", "password=ab cd  \r\nx",
         "password=<secret>  \r\nx"},
        {"a long run of blanks", "password=a" + std::string(5000, ' ') + "b", "password=<secret>"},
        // Quotes: a backslash escapes the byte after it, a doubled quote
        // stands for one; inside markup neither does.
        {"an escaped quote in a JSON string", R"({"password": "ab\"cd", "user": "u"})",
         R"({"password": "<secret>", "user": "u"})"},
        {"an escaped backslash before the closing quote", R"({"password": "ab\\", "user": "u"})",
         R"({"password": "<secret>", "user": "u"})"},
        {"a doubled quote", "Password='it''s';User=u", "Password='<secret>';User=u"},
        {"a backslash at the end of the text", "password=\"ab\\", "password=\"<secret>"},
        {"a backslash in an attribute", R"(<connection password="C:\x\" user="u"/>)",
         R"(<connection password="<secret>" user="u"/>)"},
        // CDATA sections hold the element's text.
        {"CDATA", "<password><![CDATA[x]]></password>",
         "<password><![CDATA[<secret>]]></password>"},
        {"CDATA with markup inside, on its own line",
         "<password>\n  <![CDATA[a<b]]c]]>\n</password>",
         "<password>\n  <![CDATA[<secret>]]>\n</password>"},
        {"CDATA in a wrapped element",
         "<var name='password'><string><![CDATA[x y]]></string></var>",
         "<var name='password'><string><![CDATA[<secret>]]></string></var>"},
        {"CDATA in a value element", "<name>db.password</name><value><![CDATA[x]]></value>",
         "<name>db.password</name><value><![CDATA[<secret>]]></value>"},
        {"an unterminated CDATA", "<password><![CDATA[x y</password>\n<user>u</user>",
         "<password><![CDATA[<secret>"},
        // JSON objects that name their value.
        {"a JSON name/value pair", R"({"name":"password","value":"x y"})",
         R"({"name":"password","value":"<secret>"})"},
        {"value before name, any case", R"({"Value": "x", "Name": "DbPassword"})",
         R"({"Value": "<secret>", "Name": "DbPassword"})"},
        {"a key member and a number, over lines",
         "{\n  \"key\": \"db.pwd\",\n  \"value\": 12345\n}",
         "{\n  \"key\": \"db.pwd\",\n  \"value\": <secret>\n}"},
        {"an inner object's value is its own",
         R"({"name":"password","inner":{"value":"kept"},"value":"a\"b"})",
         R"({"name":"password","inner":{"value":"kept"},"value":"<secret>"})"},
        {"pairs in a list", R"([{"Name":"Password","Value":"x"},{"Name":"User","Value":"u"}])",
         R"([{"Name":"Password","Value":"<secret>"},{"Name":"User","Value":"u"}])"},
        {"names that are no password",
         R"({"name":"user","value":"u"} {"name":"password policy","value":"strict"})",
         R"({"name":"user","value":"u"} {"name":"password policy","value":"strict"})"},
        // Command-line options.
        {"a command-line option", "svc.exe --password x --user u",
         "svc.exe --password <secret> --user u"},
        {"a quoted option value", "Set-Login -Password \"a b\" -User u",
         "Set-Login -Password \"<secret>\" -User u"},
        {"a slash option", "tool.exe /pwd x y", "tool.exe /pwd <secret> y"},
        {"an option in an argument list", "[--db-password x]", "[--db-password <secret>"},
        {"an option at the end of the text", "mysql --password", "mysql --password"},
        {"an option before blanks and a line end", "mysql --password  \nnext",
         "mysql --password  \nnext"},
        {"no option", "reset the password now; /usr/bin/pwd x",
         "reset the password now; /usr/bin/pwd x"},
        // A braced prefix is part of the value.
        {"a cipher prefix", "password={cipher}x", "password=<secret>"},
        {"a prefix and a blank", "spring.datasource.password: {noop}x y\nuser: u",
         "spring.datasource.password: <secret>\nuser: u"},
        {"an ODBC braced value and its prefix form", "Pwd={a}b;UID=sa PWD={a;b} x",
         "Pwd=<secret>;UID=sa PWD=<secret> x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskConfidential(c.text, {}, TextForm::Plain), c.want) << c.name;
}

// A value under a password-named key is hidden whole, whatever syntax holds
// it; what closes it (a quote, "]]>", the next tag) stays, so a masked
// configuration file keeps its structure.
TEST(SecretsTest, MaskConfidentialEveryPasswordForm) {
    struct Case {
        const char* name;
        std::string text;
        std::string want;
    };
    const Case cases[] = {
        // XML: the element named like a password, or named by an attribute.
        {"a namespaced element with an attribute", "<cfg:Password kind=\"x\">v4l</cfg:Password>",
         "<cfg:Password kind=\"x\"><secret></cfg:Password>"},
        {"an element that holds its value in an attribute", "<password value=\"v4l\"/>",
         "<password value=\"<secret>\"/>"},
        {"an element's text around a comment", "<password>v4l<!-- old -->w4l</password>",
         "<password><secret></password>"},
        {"an element's text around a CDATA section", "<password>v4l<![CDATA[<]]>w4l</password>",
         "<password><secret></password>"},
        {"an element's text with a comment that never ends", "<password>v4l<!-- w4l",
         "<password><secret>"},
        {"a .NET setting",
         "<setting name=\"Password\" serializeAs=\"String\">\n  <value>v4l</value>\n</setting>",
         "<setting name=\"Password\" serializeAs=\"String\">\n  "
         "<value><secret></value>\n</setting>"},
        // A value set off by blanks or a tab only.
        {"a key at the start of a line", "PASSWD v4l w\nuser u", "PASSWD <secret>\nuser u"},
        {"a tab", "\tpassword\tv4l\nuser u", "\tpassword\t<secret>\nuser u"},
        {"a quoted value after blanks", "PASSWD \"v4l w\"\nuser u", "PASSWD \"<secret>\"\nuser u"},
        {"a .netrc line", "machine h login u password v4l\nmachine g",
         "machine h login u password <secret>\nmachine g"},
        {"a .netrc default line", "default login u password v4l",
         "default login u password <secret>"},
        // An option's quoted value written escaped, as a text quoting a JSON string shows it.
        {"an escaped quoted option value", R"(run --password \"v4l w4l\" -v)",
         R"(run --password \"<secret>\" -v)"},
        {"an escaped quoted option value inside a quoted text",
         R"(cmd {"arguments":"--password \"v4l w4l\" -v"})",
         R"(cmd {"arguments":"--password \"<secret>\" -v"})"},
        {"an escaped quote that never closes", R"(run --password \"v4l w4l)",
         R"(run --password \"<secret>)"},
        // A value that goes on past its line.
        {"a .properties continuation", "db.password=ab\\\n    cd\nuser=u",
         "db.password=<secret>\nuser=u"},
        {"a YAML literal block", "password: |\n  v4l\n  w2\nuser: u",
         "password: |\n  <secret>\nuser: u"},
        {"a YAML quoted value over deeper lines", "password: \"v4l\n  w4l\"\nuser: u",
         "password: \"<secret>\"\nuser: u"},
        {"a YAML single-quoted value over deeper lines", "  pwd: 'v4l\n    w4l'\n  user: u",
         "  pwd: '<secret>'\n  user: u"},
        {"a quote that its line does not close", "password: \"v4l\nuser: u",
         "password: \"<secret>\nuser: u"},
        // An attribute's value goes on over lines to its quote.
        {"an attribute over two lines", "<user password=\"v4l\nw4l\" name=\"u\"/>",
         "<user password=\"<secret>\" name=\"u\"/>"},
        {"a connection string over lines in an attribute",
         "<add connectionString=\"Server=.;\n Password=v4l\n w4l;User=u\"/>",
         "<add connectionString=\"Server=.;\n Password=<secret>;User=u\"/>"},
        {"a YAML folded block with a blank line", "password: >-\n    v4l\n\n    w2\nuser: u",
         "password: >-\n    <secret>\nuser: u"},
        {"a value on the next, deeper line", "db:\n  password:\n    v4l\n  user: u",
         "db:\n  password:\n    <secret>\n  user: u"},
        // A bare value holds any byte up to where its syntax ends it.
        {"an ampersand", "password=ab&cd", "password=<secret>"},
        {"an apostrophe", "password=ab'cd\nuser=u", "password=<secret>\nuser=u"},
        {"angle brackets", "pwd=a<b>c\nuser=u", "pwd=<secret>\nuser=u"},
        {"a character reference", "password=caf&#xE9;Secret9", "password=<secret>"},
        {"a query's ampersand ends it", "GET /x?pwd=ab&next=1", "GET /x?pwd=<secret>&next=1"},
        // A "<" in plain text opens no tag.
        {"a doubled quote after a stray <", "# see <notes\npassword=\"ab\"\"cd\"\nuser=u",
         "# see <notes\npassword=\"<secret>\"\nuser=u"},
        {"an escaped quote after a stray <", "# see <notes\npassword='ab\\'cd'\nuser=u",
         "# see <notes\npassword='<secret>'\nuser=u"},
        // Assignments of programming languages.
        {"a PHP array", "'password' => 'v4l',\n'user' => 'u',",
         "'password' => '<secret>',\n'user' => 'u',"},
        {"a PHP constant", "define('DB_PASSWORD', 'v4l');", "define('DB_PASSWORD', '<secret>');"},
        {"a Go assignment", "password := \"v4l\"\nuser := u",
         "password := \"<secret>\"\nuser := u"},
        {"a PowerShell expression",
         "-Password (ConvertTo-SecureString 'v4l' -AsPlainText -Force) -User u",
         "-Password (<secret>) -User u"},
        // Quotes written as XML escapes inside an attribute.
        {"an escaped quote in an attribute",
         "<add connectionString=\"Server=x;Password=&quot;a;b&quot;;User=u\"/>",
         "<add connectionString=\"Server=x;Password=&quot;<secret>&quot;;User=u\"/>"},
        // What closes a value stays.
        {"CDATA's end", "<cs><![CDATA[password=a b]]></cs>",
         "<cs><![CDATA[password=<secret>]]></cs>"},
        {"the next tag", "<cs>Pwd=a b</cs>", "<cs>Pwd=<secret></cs>"},
        {"the quote of a string that holds the key",
         "{\"cs\":\"Server=h;Password=a b\",\"n\":1}\necho \"pwd=a'b\" > f",
         "{\"cs\":\"Server=h;Password=<secret>\",\"n\":1}\necho \"pwd=<secret>\" > f"},
        {"a label, not a key", "Password file: +DATA/pwd.256", "Password file: +DATA/pwd.256"},
        {"an unclosed quote in CDATA", "<cs><![CDATA[password=\"a b]]></cs>",
         "<cs><![CDATA[password=\"<secret>]]></cs>"},
        // ODBC braces: "}}" is a brace, not the end.
        {"a doubled brace before a semicolon", "Pwd={ab}};cd};Uid=sa", "Pwd=<secret>;Uid=sa"},
        {"a doubled brace before a blank", "Pwd={ab}} cd};Uid=sa", "Pwd=<secret>;Uid=sa"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskConfidential(c.text, {}, TextForm::Plain), c.want) << c.name;
}

// A configuration file is stored masked: the masked web.config is still a
// well-formed document of the same elements and attributes, and none of its
// passwords is left.
TEST(SecretsTest, MaskedWebConfigStaysWellFormed) {
    const std::string config =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<configuration xmlns:cfg=\"urn:c\">\n"
        "  <connectionStrings>\n"
        "    <add name=\"Main\" "
        "connectionString=\"Server=db;Password=&quot;Pw1;x&quot;;User=u\"/>\n"
        "    <add name=\"Odbc\" connectionString=\"Driver={x};PWD={Pw2}};y};UID=sa\"/>\n"
        "    <add name=\"Ef\" connectionString=\"provider connection string=&quot;data "
        "source=.;password=Pw3 z;&quot;\"/>\n"
        "  </connectionStrings>\n"
        "  <appSettings><add key=\"DbPassword\" value=\"Pw4&amp;&lt;x\"/></appSettings>\n"
        "  <applicationSettings><Settings>\n"
        "    <setting name=\"Password\" serializeAs=\"String\"><value>Pw5 &gt;x</value></setting>\n"
        "  </Settings></applicationSettings>\n"
        "  <cfg:Password kind=\"x\">Pw6</cfg:Password>\n"
        "  <password value=\"Pw7\"/>\n"
        "  <script><![CDATA[password=Pw8 ]]]]></script>\n"
        "  <note>password=Pw9's &amp; more</note>\n"
        "</configuration>\n";
    auto before = ParseXml(config);
    ASSERT_TRUE(before.ok()) << before.error().Text();
    const std::string masked = MaskConfidential(config, {}, TextForm::Xml);
    auto after = ParseXml(masked);
    ASSERT_TRUE(after.ok()) << after.error().Text() << "\n" << masked;
    for (int i = 1; i <= 9; ++i) {
        const std::string pw = "Pw" + std::to_string(i);
        EXPECT_EQ(masked.find(pw), std::string::npos) << pw << " in\n" << masked;
    }
    // The same tree of names and attribute names.
    auto shape = [](const XmlElement& e, auto& self) -> std::string {
        std::string out = e.name + "(";
        for (const auto& [name, value] : e.attributes) out += name + " ";
        for (const auto& c : e.children) out += self(c, self);
        return out + ")";
    };
    EXPECT_EQ(shape(after.value(), shape), shape(before.value(), shape));
    // The marker reads as the marker, inside CDATA too.
    EXPECT_EQ(after.value().TextAt({"Password"}), "<secret>");  // <cfg:Password>
    EXPECT_NE(masked.find("<![CDATA[password=<secret>]]>"), std::string::npos) << masked;
}

// The same ends inside the strings of a JSON document and in its own
// members: a value never runs past the string that holds it.
TEST(SecretsTest, MaskConfidentialJsonValueEnds) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"f":"Password=ab cd;Pooling=true"})", R"({"f":"Password=<secret>;Pooling=true"})"},
        {R"({"f":"password=ab cd","g":"x"})", R"({"f":"password=<secret>","g":"x"})"},
        {R"({"f":"{\"password\": \"ab\\\"cd\", \"u\": 1}"})",
         R"({"f":"{\"password\": \"<secret>\", \"u\": 1}"})"},
        {R"({"password":"ab\"cd","n":1})", R"({"password":"<secret>","n":1})"},
        {R"({"Password":"a\nb"})", R"({"Password":"<secret>"})"},
        {R"({"password":{"a":"x}","b":[1]},"n":2})", R"({"password":<secret>,"n":2})"},
        {R"({"passwords":["a","b"],"n":2})", R"({"passwords":<secret>,"n":2})"},
        {R"({"f":"password=\"ab cd","g":"kept"})", R"({"f":"password=\"<secret>","g":"kept"})"},
        {R"({"f":"\u003cpassword\u003e\u003c![CDATA[x]]\u003e\u003c/password\u003e"})",
         R"({"f":"\u003cpassword\u003e\u003c![CDATA[<secret>]]\u003e\u003c/password\u003e"})"},
        {R"({"f":"\u003cpassword\u003e\u003c![CDATA[x","g":"]]\u003e"})",
         R"({"f":"\u003cpassword\u003e\u003c![CDATA[<secret>","g":"]]\u003e"})"},
        {R"({"f":"\u003cpassword\u003eab","g":"\u003c/x\u003e"})",
         R"({"f":"\u003cpassword\u003e<secret>","g":"\u003c/x\u003e"})"},
        {R"({"f":"{\"name\":\"password\",\"value\":\"x\"}"})",
         R"({"f":"{\"name\":\"password\",\"value\":\"<secret>\"}"})"},
        {R"({"name":"password","value":"x"})", R"({"name":"password","value":"<secret>"})"},
        {R"({"name":"password","f":"{\"value\":\"kept\"}"})",
         R"({"name":"password","f":"{\"value\":\"kept\"}"})"},
        {R"({"arguments":"--password x --user u"})",
         R"({"arguments":"--password <secret> --user u"})"},
        {R"({"arguments":"--password \"a b\" -v"})",
         R"({"arguments":"--password \"<secret>\" -v"})"},
        {R"({"f":"password={cipher}x\n"})", R"({"f":"password=<secret>\n"})"},
        // A key first on a line of a captured file, or of a string of one
        // line (a one-line file, a command's output): the name of a product
        // is hidden too rather than a value shown.
        {R"({"d":"Password Manager","f":"PASSWD a b\nx","o":"PASSWD v"})",
         R"({"d":"Password <secret>","f":"PASSWD <secret>\nx","o":"PASSWD <secret>"})"},
        {R"({"f":"a\npassword: |\n  x\n  y\nb: c"})",
         R"({"f":"a\npassword: |\n  <secret>\nb: c"})"},
    };
    for (const auto& [doc, want] : cases)
        EXPECT_EQ(MaskConfidential(doc, {}, TextForm::Json), want) << doc;
}

// Texts that end inside a value: what stands of the value is masked and
// nothing past the end is read.
TEST(SecretsTest, TextsThatEndInsideAValue) {
    const std::pair<std::string, std::string> plain[] = {
        {"<password><![CDATA[", "<password><![CDATA["},
        {"<password><![CDATA[x]]", "<password><![CDATA[<secret>"},
        {"<password>ab", "<password><secret>"},
        {"password=\"", "password=\""},
        {"password='a''", "password='<secret>"},
        {"password={", "password=<secret>"},
        {"password={cipher}", "password=<secret>"},
        {"password=a ,", "password=<secret> ,"},
        {"--password \"", "--password \""},
        {"--password \"a\\", "--password \"<secret>"},
        {R"({"name":"password","value":"x)", R"({"name":"password","value":"<secret>)"},
        {R"({"name":"password","value":)", R"({"name":"password","value":)"},
        {std::string(100, '{') + R"("name":"password","value":"x")",
         std::string(100, '{') + R"("name":"password","value":"x")"},
    };
    for (const auto& [text, want] : plain)
        EXPECT_EQ(MaskConfidential(text, {}, TextForm::Plain), want) << text;
    const std::pair<std::string, std::string> json[] = {
        {R"({"f":"password=\)", R"({"f":"password=<secret>)"},
        {R"({"password":"ab)", R"({"password":"<secret>)"},
        {R"({"password":["a")", R"({"password":<secret>)"},
        {R"({"f":"\u003cpassword\u003e\u003c![CDATA[)",
         R"({"f":"\u003cpassword\u003e\u003c![CDATA[)"},
        {R"({"f":"{\"name\":\"pwd\",\"value\":\"a)",
         R"({"f":"{\"name\":\"pwd\",\"value\":\"<secret>)"},
    };
    for (const auto& [text, want] : json)
        EXPECT_EQ(MaskConfidential(text, {}, TextForm::Json), want) << text;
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
