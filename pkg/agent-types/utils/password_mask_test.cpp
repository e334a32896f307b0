#include "pkg/agent-types/utils/password_mask.h"

#include <gtest/gtest.h>

#include "pkg/nvx-shared/json/reader.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::utils {
namespace {

struct Case {
    const char* name;
    std::string text;
    std::string want;
};

TEST(PasswordMaskTest, IsPasswordName) {
    for (const char* name : {"password", "PASSWD", "Pwd", "DbPassword", "db_pwd", "ADMIN_PASSWD",
                             "Jet OLEDB:Database Password", "passwordFormat", "x.pwd.y"})
        EXPECT_TRUE(IsPasswordName(name)) << name;
    for (const char* name : {"", "pass", "word", "user", "pw", "secret", "p wd"})
        EXPECT_FALSE(IsPasswordName(name)) << name;
}

// The appending form gives the masked copy after what out holds, which it
// leaves as it stands.
TEST(PasswordMaskTest, AppendMaskedConfidentialLeavesWhatOutHolds) {
    const std::string text = R"({"a":"Password: user=x;password=hunter2;","s":"s3cret"})";
    for (const TextForm form : {TextForm::Json, TextForm::Plain}) {
        std::string out = "Password: kept, ";
        AppendMaskedConfidential(out, text, {"s3cret"}, form);
        EXPECT_EQ(out, "Password: kept, " + MaskConfidential(text, {"s3cret"}, form));
        EXPECT_EQ(out.find("hunter2"), std::string::npos) << out;
        EXPECT_EQ(out.find("s3cret"), std::string::npos) << out;
    }
}

// From a password-named key to the end of its line nothing is shown: no
// quote, ";", blank, bracket or tag inside the line ends the value. The key
// and its separator stay; the next line is the next line.
TEST(PasswordMaskTest, KeyHidesTheRestOfItsLine) {
    const Case cases[] = {
        {"a connection string", "Server=db;Password=ab cd;Pooling=true",
         "Server=db;Password=<secret>"},
        {"key=value lines", "password=ab cd  \r\nuser=u\r\nhost=h", "password=<secret>\r\nhost=h"},
        {"angle brackets in a bare value", "password=aa<b>c\nuser=u\nhost=h",
         "password=<secret>\nhost=h"},
        {"a closing quote and what follows it", "Password='it''s';User=u", "Password=<secret>"},
        {"a quoted string ending in an escaped backslash", "password=\"ab\\\\\" T4il=x",
         "password=<secret>"},
        {"an escaped quote in a JSON member", R"({"password": "ab\"cd", "user": "u"})",
         R"({"password": <secret>)"},
        {"ODBC braces", "PWD={se;cr}}et};UID=sa", "PWD=<secret>"},
        {"the next key on the line", "DbPassword=one db_pwd: two ADMIN_PASSWD=three",
         "DbPassword=<secret>"},
        {"a web.config connection string",
         "<add name=\"Main\" connectionString=\"Server=db1;User Id=sa;Password=S3cr3t!;\" />",
         "<add name=\"Main\" connectionString=\"Server=db1;User Id=sa;Password=<secret>"},
        {"an appSettings entry",
         "<add key=\"DbPassword\" value=\"p@ss word\"/>\r\n<add key=\"Mode\" value=\"x\"/>\r\n<x/>",
         "<add key=\"DbPassword\" <secret>\r\n<x/>"},
        {"an element's text", "<security><password>Jb0ss pw</password></security>",
         "<security><password><secret>"},
        {"a value element wrapped by a named one",
         "<var name='password'><string>E1D3A9==</string></var><var name='username'>",
         "<var name='password'><secret>"},
        {"an element with attributes", "<password encrypted=\"false\">x y</password>",
         "<password <secret>"},
        {"CDATA", "<cs><![CDATA[password=a b]]></cs>", "<cs><![CDATA[password=<secret>"},
        {"a URL's credentials", "url=jdbc:mysql://app:Pa55:w0rd@db.local:3306/inv",
         "url=jdbc:mysql://app:<secret>"},
        {"URLs without a password", "see https://user@host/x and http://host:80/",
         "see https://user@host/x and http://host:80/"},
        {"a JDBC URL with a password key",
         "jdbc:sqlserver://db;user=sa;password=Abc123;encrypt=true",
         "jdbc:sqlserver://db;user=sa;password=<secret>"},
        {"a query", "GET /x?pwd=ab&next=1 HTTP/1.1", "GET /x?pwd=<secret>"},
        {"command-line options", "svc.exe --password x --user u", "svc.exe --password <secret>"},
        {"a quoted option", "Set-Login -Password \"a b\" -User u", "Set-Login -Password <secret>"},
        {"a slash option", "tool.exe /pwd x y", "tool.exe /pwd <secret>"},
        {"an escaped quoted option", R"(run --password \"v4l w4l\" -v)", "run --password <secret>"},
        {"a PHP array", "'password' => 'v4l',\n'user' => 'u',\n'host' => 'h',",
         "'password' => <secret>\n'host' => 'h',"},
        {"a PHP constant", "define('DB_PASSWORD', 'v4l');", "define('DB_PASSWORD', <secret>"},
        {"a Go assignment", "password := \"v4l\"\nuser := u\nhost := h",
         "password := <secret>\nhost := h"},
        {"a .netrc line", "machine h login u password v4l\nmachine g\nmachine f",
         "machine h login u password <secret>\nmachine f"},
        {"a value set off by a tab", "\tpassword\tv4l\nuser u\nhost h",
         "\tpassword\t<secret>\nhost h"},
        {"a registry value and its data",
         "    DefaultPassword    REG_SZ    v4l w\r\n    DefaultUserName    REG_SZ    u\r\n"
         "    DefaultDomainName    REG_SZ    d",
         "    DefaultPassword    <secret>\r\n    DefaultDomainName    REG_SZ    d"},
        {"a name and a value as two arguments",
         "Set-ItemProperty -Path $p -Name DefaultPassword -Value 'v4l'\nnext\nlast",
         "Set-ItemProperty -Path $p -Name DefaultPassword <secret>\nlast"},
        // Over-masking is harmless: words about passwords hide the rest too.
        {"words about passwords", "The password policy is strict", "The password <secret>"},
        {"a label", "Password file: +DATA/pwd.256", "Password <secret>"},
        {"an end tag alone", "</password>", "</password>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskConfidential(c.text, {}, TextForm::Plain), c.want) << c.name;
}

// Where a value goes on past its line, the lines it goes on over are hidden
// whole, the closer's line included, whatever escapes they hold.
TEST(PasswordMaskTest, ValueGoesOnPastItsLine) {
    const Case cases[] = {
        {"a continuation", "db.password=ab\\\n    cd\nuser=u", "db.password=<secret>\nuser=u"},
        {"two continuations", "pwd=a \\\n b \\\r\n c\r\nuser=u", "pwd=<secret>\r\nuser=u"},
        {"a quote its line does not close", "password: \"v4l\n  w4l\"\nuser: u",
         "password: <secret>\nuser: u"},
        {"an escaped quote on a deeper line of a quoted YAML value",
         "password: \"v4l\n  a\\\"b\n  c\"\nuser: u", "password: <secret>\nuser: u"},
        {"a doubled quote in a single-quoted YAML value",
         "  pwd: 'it''s\n    still''\n    on'\n  user: u", "  pwd: <secret>\n  user: u"},
        {"a backslash before a single quote, read both ways",
         "password: 'C:\\x\\'\n  more'\nuser: u", "password: <secret>\nuser: u"},
        {"a quote closed on its line", "password: 'v4l'\nuser: u\nhost: h",
         "password: <secret>\nhost: h"},
        {"an empty quoted value", "password: ''\nuser: u\nhost: h", "password: <secret>\nhost: h"},
        {"a quote never closed", "password: \"v4l\nuser: u", "password: <secret>"},
        {"a triple quote", "password = \"\"\"a\nb\\\"\"\"\nc\"\"\"\nuser = u",
         "password = <secret>\nuser = u"},
        {"a list over lines", "\"pwd\": [\n  \"a\",\n  \"b\"\n],\n\"user\": \"u\"",
         "\"pwd\": <secret>\n\"user\": \"u\""},
        {"an expression over lines",
         "Set-X -Password (ConvertTo-SecureString\n  'v4l' -AsPlainText -Force) -User u\nnext",
         "Set-X -Password <secret>\nnext"},
        {"a here-document", "PASSWORD=<<EOF\nS3cret\nEOF\necho done",
         "PASSWORD=<secret>\necho done"},
        {"an indented here-document with a quoted tag", "pwd: <<-'END'\n\tv4l\n\tEND\nuser: u",
         "pwd: <secret>\nuser: u"},
        {"a here-string", "$password = @'\nv4l'w\n'@\n$user = 'u'",
         "$password = <secret>\n$user = 'u'"},
        {"a key in a tag its line does not close",
         "<add key=\"DbPassword\"\n     value=\"v4l\" />\n<add key=\"Mode\" value=\"x\"/>",
         "<add key=\"DbPassword\"<secret>\n<add key=\"Mode\" value=\"x\"/>"},
        {"name and value attributes on two lines of a commented file",
         "# <add name=\"Password\"\n#      value=\"v4l\"/>\nother=1",
         "# <add name=\"Password\"<secret>\nother=1"},
        {"name and value attributes on two lines of an XML comment",
         "<!--\n  <add name=\"Password\"\n       value=\"v4l\"/>\n-->",
         "<!--\n  <add name=\"Password\"<secret>\n-->"},
        {"a value attribute before the name", "<add value=\"v1\"\n     name=\"password\" />",
         "<add value=\"<secret>\"\n     name=\"password\" <secret>"},
        {"a key at the end of its line: the deeper lines",
         "db:\n  password:\n    v4l\n\n    w4l\n  user: u", "db:\n  password:<secret>\n  user: u"},
        {"a literal block", "password: |\n  v4l\n  w2\nuser: u", "password: <secret>\nuser: u"},
        {"a folded block", "  password: >- # note\n    v4l\n  user: u",
         "  password: <secret>\n  user: u"},
        {"an element over lines", "<password>\n  v4l\n</password>\n<user>u</user>",
         "<password><secret>\n<user>u</user>"},
        {"a .NET setting",
         "<setting name=\"Password\" serializeAs=\"String\">\n  "
         "<value>v4l</value>\n</setting>\n<x/>",
         "<setting name=\"Password\" <secret>\n<x/>"},
        {"a namespaced element", "<cfg:Password kind=\"x\">\n  v4l\n</cfg:Password>\n<x/>",
         "<cfg:Password <secret>\n<x/>"},
        {"a nested element of the same name",
         "<property name=\"password\">\n<property>v4l</property>\nw4l\n</property>\n<x/>",
         "<property name=\"password\"><secret>\n<x/>"},
        {"an empty element", "<password value=\"v4l\"/>\n<x/>\n<y/>", "<password <secret>\n<y/>"},
        {"name and value elements",
         "<property>\n  <name>javax.jdo.option.ConnectionPassword</name>\n  "
         "<value>h1ve</value>\n</property>",
         "<property>\n  <name>javax.jdo.option.ConnectionPassword<secret>\n</property>"},
        {"a stray <", "# see <notes\npassword=\"ab\"\"cd\"\nuser=u",
         "# see <notes\npassword=<secret>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskConfidential(c.text, {}, TextForm::Plain), c.want) << c.name;
}

// The copies the agent logs of a captured text: the plain masked text (the
// Exec debug line) and the text as a string of the delivery document (the
// "API Request" log line, whose masked document the "Data:" block prints),
// which must still parse and hold the same masked text.
void ExpectLoggedCopies(const Case& c) {
    EXPECT_EQ(MaskConfidential(c.text, {}, TextForm::Plain), c.want) << c.name;
    const std::string doc =
        R"({"job_id":"j","devices":[{"file":"x","content":)" + json::Quoted(c.text) + "}]}";
    std::string line = "API Request url: https://127.0.0.1, data: ";
    const size_t data = line.size();
    AppendMaskedConfidential(line, doc, {}, TextForm::Json);
    auto parsed = json::Parse(std::string_view(line).substr(data));
    ASSERT_TRUE(parsed.ok()) << c.name << ": " << line;
    const auto* devices = parsed.value().AsMap()->at("devices").AsList();
    ASSERT_TRUE(devices && devices->size() == 1) << c.name;
    const auto* content = (*devices)[0].AsMap()->at("content").AsString();
    ASSERT_NE(content, nullptr) << c.name;
    EXPECT_EQ(*content, c.want) << c.name << " (in the document)";
}

// From the key nothing is shown to the end of its line nor on the next line,
// whatever syntax carries the value there; continuation marks carry the
// hiding on line after line.
TEST(PasswordMaskTest, KeyHidesItsNextLine) {
    const Case cases[] = {
        {"VBScript", "sPassword = \"Adm1n\" & _\n    \"T4il\"\nWScript.Echo \"ok\"",
         "sPassword = <secret>\nWScript.Echo \"ok\""},
        {"AutoIt continued twice",
         "Local $sPwd = \"Adm1n\" & _\n\t\"T4il\" & _\n\t\"M0re\"\nMsgBox(0, \"\", \"ok\")",
         "Local $sPwd = <secret>\nMsgBox(0, \"\", \"ok\")"},
        {"cmd carets",
         "msiexec /i app.msi SERVICE_PASSWORD=Pa55 ^\r\n  INSTALLDIR=C:\\App ^\r\n  /qn\r\n"
         "echo done",
         "msiexec /i app.msi SERVICE_PASSWORD=<secret>\r\necho done"},
        {"PowerShell backticks",
         "New-LocalUser -Name svc -Password $pw `\n  -FullName \"Svc\" `\n  -Description x\n"
         "Write-Host done",
         "New-LocalUser -Name svc -Password <secret>\nWrite-Host done"},
        {"backslashes with blanks after them", "db.pwd=a \\  \n b \\\n c\nuser=u",
         "db.pwd=<secret>\nuser=u"},
        {"a name on one line and its value on the next",
         "Name: DefaultPassword\r\nValue: S3cret\r\nName: DefaultUserName",
         "Name: DefaultPassword<secret>\r\nName: DefaultUserName"},
        {"a header line and its row", "UserName  Password  Host\nadmin     S3cret    db1\nend",
         "UserName  Password  <secret>\nend"},
        {"an INI line", "[db]\r\npassword = S3cret\r\nuser = u\r\nhost = h",
         "[db]\r\npassword = <secret>\r\nhost = h"},
        {"a URL's password on a continued line",
         "git clone ^\n  https://u:S3cret@host/r.git ^\n  C:\\src\nnext",
         "git clone ^\n  https://u:<secret>\nnext"},
        {"a URL whose line ends in a backslash", "url=https://u:S3cret@h/ \\\n  more\nnext",
         "url=https://u:<secret>\nnext"},
        {"the last line", "line\npassword=S3cret", "line\npassword=<secret>"},
        {"an underscore that is no continuation", "password=S3cret\nuser=my_\nhost=h",
         "password=<secret>\nhost=h"},
        {"a backtick that closes a string at its line's end",
         "password = `S3cret`\nuser = `u`\nhost = `h`\nport = `1`",
         "password = <secret>\nhost = `h`\nport = `1`"},
        {"a backtick after a blank, backtick escapes before it",
         "$pwd = Get-X `\n-Path `$env:x `\n-Force\nWrite-Host done",
         "$pwd = <secret>\nWrite-Host done"},
        {"doubled backticks: a close and an open, no escape",
         "pwd := `a``\nuser := u\nhost := h\nport := p`", "pwd := <secret>\nhost := h\nport := p`"},
        {"a backtick after a backslash closes no string", "pwd = a\nWrite-Host `C:\\`\nmore\nlast",
         "pwd = <secret>\nlast"},
        {"a backtick that pairs with one after =", "pwd = a\nuser=`u`\nhost=h\nlast",
         "pwd = <secret>\nhost=h\nlast"},
        {"a backtick that pairs with one at the line's start", "pwd = a\n`u`\nhost=h\nlast",
         "pwd = <secret>\nhost=h\nlast"},
        {"16 keys on a line",
         "pwd=a pwd=b pwd=c pwd=d pwd=e pwd=f pwd=g pwd=h pwd=i pwd=j pwd=k pwd=l pwd=m pwd=n "
         "pwd=o pwd=\"p\nq\nr\"\nuser=u\nhost=h",
         "pwd=<secret>\nuser=u\nhost=h"},
        // Past the keys a line may hold the rest of the text is hidden: the
        // 17th key's value over lines too.
        {"17 keys on a line",
         "pwd=a pwd=b pwd=c pwd=d pwd=e pwd=f pwd=g pwd=h pwd=i pwd=j pwd=k pwd=l pwd=m pwd=n "
         "pwd=o pwd=p pwd=\"q\nr\ns\"\nuser=u",
         "pwd=<secret>"},
    };
    for (const auto& c : cases) ExpectLoggedCopies(c);
    // A value continued over three lines by each mark, its lines no deeper
    // than the key's.
    for (const char* mark : {" \\", " _", " ^", " `"}) {
        const std::string m = mark;
        ExpectLoggedCopies({mark, "pwd=a" + m + "\nb" + m + "\nc\nuser=u", "pwd=<secret>\nuser=u"});
    }
}

// Every line below the key's line that is indented deeper than it is hidden
// too, whatever the key's line holds.
TEST(PasswordMaskTest, KeyHidesTheDeeperLines) {
    const Case cases[] = {
        {"a YAML plain value continued deeper",
         "db:\n  password: first\n    second\n\n    third\n  user: u\n  host: h",
         "db:\n  password: <secret>\n  user: u\n  host: h"},
        {"a tagged block",
         "password: !vault |\n  $ANSIBLE_VAULT;1.1;AES256\n  6438\n  3132\nuser: u\nhost: h",
         "password: <secret>\nuser: u\nhost: h"},
        {"a keeping block", "password: |+\n  v4l\n\n  w4l\n\nuser: u\nhost: h",
         "password: <secret>\n\nuser: u\nhost: h"},
        {"a comment after the key", "password: # set by ops\n  S3cret\n  M0re\nuser: u\nhost: h",
         "password: <secret>\nuser: u\nhost: h"},
        {"an indented continuation of a script",
         "  $pwd = Get-Secret -Vault v\n      -Name db\n      -AsPlainText\n  $user = 'u'\n"
         "  $host = 'h'",
         "  $pwd = <secret>\n  $user = 'u'\n  $host = 'h'"},
        {"an INI value continued deeper", "[db]\npassword = first\n    second\n    third\nuser = u",
         "[db]\npassword = <secret>\nuser = u"},
        {"tabs", "\tpassword\tS3cret\n\t\tmore\n\t\tmore\n\tuser\tu\n\thost\th",
         "\tpassword\t<secret>\n\tuser\tu\n\thost\th"},
    };
    for (const auto& c : cases) ExpectLoggedCopies(c);
}

// Openers to their closer, read the way real syntaxes write them: a quote
// after a prefix, every escape convention at once, here-documents and
// here-strings with their tag as a whole word.
TEST(PasswordMaskTest, OpenersReadAsRealSyntaxesWriteThem) {
    const Case cases[] = {
        {"a Python raw triple quote", "password = r\"\"\"a\nb\nc\\\"\"\"\nd\"\"\"\nuser = 'u'",
         "password = <secret>\nuser = 'u'"},
        {"Python bytes", "PASSWORD = b'first\nsecond\nthird'\nUSER = b'u'\nHOST = 'h'",
         "PASSWORD = <secret>\nUSER = b'u'\nHOST = 'h'"},
        {"a C# verbatim string with doubled quotes",
         "string password = @\"P\"\"a\nss\"\"\nw\";\nstring user = \"u\";",
         "string password = <secret>\nstring user = \"u\";"},
        {"a C# verbatim string closed on its own line",
         "string password = @\"C:\\x\";\nstring user = \"u\";\nstring host = \"h\";",
         "string password = <secret>\nstring host = \"h\";"},
        {"a C# interpolated verbatim string", "var pwd = $@\"{a}\nb\nc\";\nvar user = \"u\";",
         "var pwd = <secret>\nvar user = \"u\";"},
        {"an SQL N'' string",
         "EXEC sp_addlogin @loginame = N'app', @passwd = N'a''b\nc\nd', @defdb = N'x';\nGO",
         "EXEC sp_addlogin @loginame = N'app', @passwd = <secret>\nGO"},
        {"an SQL E'' string with backslash escapes",
         "ALTER ROLE app PASSWORD E'a\\'b\nc\nd\\'';\nSELECT 1;\nSELECT 2;",
         "ALTER ROLE app PASSWORD <secret>\nSELECT 1;\nSELECT 2;"},
        {"PowerShell backtick escapes", "$password = \"a`\"b\nc\nd`\"e\"\n$user = 'u'",
         "$password = <secret>\n$user = 'u'"},
        {"a PowerShell here-string", "$password = @\"\nS3cret\n\"x\"\n\"@\n$user = 'u'",
         "$password = <secret>\n$user = 'u'"},
        {"a shell here-document closed by a longer word",
         "PWD=<<EOF\nS3cret\nEOFX\nmore\nEOF\necho done", "PWD=<secret>\necho done"},
        {"a here-document closed by a word that goes on",
         "password: <<-END\n\ta\n\tEND-2\n\tEND.x\n\tb\n\tEND\nuser: u",
         "password: <secret>\nuser: u"},
        {"a Ruby squiggly heredoc", "password = <<~EOS.strip\n  S3cret\n  more\n  EOS\nuser = 'u'",
         "password = <secret>\nuser = 'u'"},
        {"a PHP nowdoc", "$password = <<<'EOT'\nS3cret\nmore\nEOT;\n$user = 'u';",
         "$password = <secret>\n$user = 'u';"},
        {"an HCL heredoc", "password = <<-EOT\n    S3cret\n    more\n  EOT\nuser = \"u\"",
         "password = <secret>\nuser = \"u\""},
        {"a Puppet heredoc with a quoted tag",
         "$password = @(\"END\")\n  S3cret\n  more\n  | END\n$user = 'u'\n$host = 'h'",
         "$password = <secret>\n$user = 'u'\n$host = 'h'"},
        {"a Puppet heredoc with a syntax and flags",
         "$password = @(END:json/L)\n  S3cret\n  more\n  |- END\n$user = 'u'\n$host = 'h'",
         "$password = <secret>\n$user = 'u'\n$host = 'h'"},
        {"a PowerShell array subexpression", "$pwd = @(Get-Secret\n  x\n  y)\n$user = 'u'",
         "$pwd = <secret>\n$user = 'u'"},
        {"the marker text itself inside a quoted value",
         "password=\"<secret>\" x\nuser=\"<secret>\"\nhost=h", "password=<secret>\nhost=h"},
        {"a Go raw string", "pwd := `a\nb\nc`\nuser := \"u\"\nhost := \"h\"",
         "pwd := <secret>\nuser := \"u\"\nhost := \"h\""},
        {"a Go raw string opened at its line's end", "pwd := `\nS3cret\nmore\n`\nuser := \"u\"",
         "pwd := <secret>\nuser := \"u\""},
        {"a JavaScript template literal with an escaped backtick",
         "const password = `a\\`\nb\nc`;\nconst user = 'u';",
         "const password = <secret>\nconst user = 'u';"},
        {"a shell command substitution", "PASSWORD=`cat\n/run/s\n`\necho done\nexit",
         "PASSWORD=<secret>\necho done\nexit"},
        {"a PowerShell continuation right after the key",
         "Set-X -Password `\n$pw `\n-Name n\nWrite-Host done",
         "Set-X -Password <secret>\nWrite-Host done"},
    };
    for (const auto& c : cases) ExpectLoggedCopies(c);
}

// Openers after a word prefix, and after an index that closes the key's
// name: the value goes on to its closer, the lines after it show.
TEST(PasswordMaskTest, OpenersAfterAWordPrefixOrAnIndex) {
    const Case cases[] = {
        {"Perl q{}", "my $password = q{a{b\nc}\nd};\nmy $user = 'u';\nmy $host = 'h';",
         "my $password = <secret>\nmy $user = 'u';\nmy $host = 'h';"},
        {"Perl qq() with nested brackets", "$pwd = qq(a(b\nc)\nd);\n$user = 'u';\n$host = 'h';",
         "$pwd = <secret>\n$user = 'u';\n$host = 'h';"},
        {"Perl qw//", "@passwords = qw/a\nb\nc/;\n$user = 'u';\n$host = 'h';",
         "@passwords = <secret>\n$user = 'u';\n$host = 'h';"},
        {"Ruby %q()", "password = %q(a\nb\nc)\nuser = 'u'\nhost = 'h'",
         "password = <secret>\nuser = 'u'\nhost = 'h'"},
        {"Ruby %Q||", "password = %Q|a\nb\nc|\nuser = 'u'\nhost = 'h'",
         "password = <secret>\nuser = 'u'\nhost = 'h'"},
        {"Ruby %w[]", "passwords = %w[a\nb\nc]\nuser = 'u'\nhost = 'h'",
         "passwords = <secret>\nuser = 'u'\nhost = 'h'"},
        {"Ruby %i[]", "passwords = %i[a\nb\nc]\nuser = 'u'\nhost = 'h'",
         "passwords = <secret>\nuser = 'u'\nhost = 'h'"},
        {"Ruby %()", "password = %(a\nb\nc)\nuser = 'u'\nhost = 'h'",
         "password = <secret>\nuser = 'u'\nhost = 'h'"},
        {"a Rust raw string",
         "let password = r#\"a\"b\nc\"\nd\"#;\nlet user = \"u\";\nlet host = 1;",
         "let password = <secret>\nlet user = \"u\";\nlet host = 1;"},
        {"a raw string of two #",
         "let password = br##\"a\"#b\nc\nd\"##;\nlet user = \"u\";\nlet host = 1;",
         "let password = <secret>\nlet user = \"u\";\nlet host = 1;"},
        {"a Swift raw string", "let password = #\"a\"b\nc\nd\"#\nlet user = \"u\"\nlet host = 1",
         "let password = <secret>\nlet user = \"u\"\nlet host = 1"},
        {"an SQL dollar quote",
         "ALTER ROLE app PASSWORD $pw$a'b\nc$x$\nd$pw$;\nSELECT 1;\nSELECT 2;",
         "ALTER ROLE app PASSWORD <secret>\nSELECT 1;\nSELECT 2;"},
        {"an SQL $$ quote", "ALTER ROLE app PASSWORD $$a'b\nc\nd$$;\nSELECT 1;\nSELECT 2;",
         "ALTER ROLE app PASSWORD <secret>\nSELECT 1;\nSELECT 2;"},
        {"a make define", "define DB_PASSWORD\na\nb\nc\nendef\nUSER = u\nHOST = h",
         "define DB_PASSWORD<secret>\nUSER = u\nHOST = h"},
        {"a make define with a separator",
         "override define DB_PASSWORD =\na\nb\nendef # the end\nUSER = u\nHOST = h",
         "override define DB_PASSWORD =<secret>\nUSER = u\nHOST = h"},
        {"an index after a quoted key", "cfg['db']['passwd'] = q(a\nb\nc)\ncfg['u'] = 1\nx = 2",
         "cfg['db']['passwd'] = <secret>\ncfg['u'] = 1\nx = 2"},
        {"a Perl hash", "$cfg{password} = \"a\nb\nc\";\n$cfg{user} = 'u';\n$cfg{host} = 'h';",
         "$cfg{password} = <secret>\n$cfg{user} = 'u';\n$cfg{host} = 'h';"},
        {"a PHP array index", "$db[\"pwd\"] => [\n 'a',\n 'b'\n];\n$u = 1;\n$h = 2;",
         "$db[\"pwd\"] => <secret>\n$u = 1;\n$h = 2;"},
        {"a shell '\\'' inside a single-quoted value",
         "export PASSWORD='a'\\''b\nc\nd'\nexport USER=u\nexport HOST=h",
         "export PASSWORD=<secret>\nexport USER=u\nexport HOST=h"},
        {"a shell '\"'\"' inside a single-quoted value",
         "PASSWORD='a'\"'\"'b\nc\nd'\nUSER=u\nHOST=h", "PASSWORD=<secret>\nUSER=u\nHOST=h"},
        // A word that starts like one opens nothing, nor does a dollar tag
        // longer than any real one.
        {"a dollar tag of 64 letters",
         "pwd = $" + std::string(64, 'a') + "$\nb\nc$" + std::string(64, 'a') + "$\nlast",
         "pwd = <secret>\nc$" + std::string(64, 'a') + "$\nlast"},
        {"q and % words", "password = quux\nuser = u\nhost = h\n%pwd = %s\nuser = u\nhost = h",
         "password = <secret>\nhost = h\n%pwd = <secret>\nhost = h"},
    };
    for (const auto& c : cases) ExpectLoggedCopies(c);
}

// A key's line that ends at its separator: what the next line opens goes on
// to its closer; the lines after it show.
TEST(PasswordMaskTest, ValuesOpenedOnTheNextLine) {
    const Case cases[] = {
        {"a quote", "pwd =\n\"first\nsecond\nthird\"\nuser = u\nhost = h",
         "pwd =<secret>\nuser = u\nhost = h"},
        {"a bracket", "Password =\n(\n  a\n  b\n)\nuser = u\nhost = h",
         "Password =<secret>\nuser = u\nhost = h"},
        {"a label and an indented quote", "Passwd:   \r\n  'a\r\nb\r\nc'\r\nuser: u\r\nhost: h",
         "Passwd:   <secret>\r\nuser: u\r\nhost: h"},
        {"a here-document", "password=\n<<EOF\na\nb\nEOF\nuser=u\nhost=h",
         "password=<secret>\nuser=u\nhost=h"},
        {"a key alone", "password\n[\n a,\n b\n]\nuser\nhost", "password<secret>\nuser\nhost"},
        {"a plist string",
         "<key>Password</key>\n<string>a\nb\nc</string>\n<key>User</key>\n<string>u</string>",
         "<key>Password<secret>\n<key>User</key>\n<string>u</string>"},
        {"a plist string with its own attributes",
         "  <key>Password</key>\n  <string id=\"p\">\n    a\n    b\n  </string>\n  "
         "<key>User</key>\n  <string>u</string>",
         "  <key>Password<secret>\n  <key>User</key>\n  <string>u</string>"},
        {"an empty element", "<key>Password</key>\n<string/>\n<key>User</key>\n<x/>",
         "<key>Password<secret>\n<key>User</key>\n<x/>"},
        // Where the key's line holds a value, the next line opens nothing.
        {"a value on the key's line", "pwd = x\n\"a\nb\"\nuser = u",
         "pwd = <secret>\nb\"\nuser = u"},
    };
    for (const auto& c : cases) ExpectLoggedCopies(c);
}

// The quote that closes the string a key word stands in opens nothing, and a
// "<" with no ">" before the next "<" or the end opens no tag: the key is
// hidden to its line's end and the next line, the rest shows.
TEST(PasswordMaskTest, ClosersThatOpenNothing) {
    const Case cases[] = {
        {"a key word at the end of a quoted argument",
         "curl -d \"user=u&pwd=v&grant_type=password\" https://127.0.0.1/t\nnext\nlast\n\"end",
         "curl -d \"user=u&pwd=<secret>\nlast\n\"end"},
        {"a key word in a quoted sentence", "echo 'reset your password' >> log\nnext\nlast 'x",
         "echo 'reset your password' ><secret>\nlast 'x"},
        {"a key word in a quoted name and a separator",
         "\"Admin Password\"=\"a\nb\nc\"\nnext\nlast \"x",
         "\"Admin Password\"=<secret>\nnext\nlast \"x"},
        {"a shell variable in quotes", "echo \"${DB_PASSWORD}\" | tee x\nnext\nlast \"x",
         "echo \"${DB_PASSWORD<secret>\nlast \"x"},
        {"a quoted registry value", "\"DefaultPassword\"=\"a\nb\nc\"\nnext\nlast",
         "\"DefaultPassword\"=<secret>\nnext\nlast"},
        {"a here-document marker before a key",
         "cat <<EOF | tee x.ini\npassword=a\nuser=u\nEOF\nnext\nlast",
         "cat <<EOF | tee x.ini\npassword=<secret>\nEOF\nnext\nlast"},
        {"a stray < before a key in a quoted attribute",
         "a <b c=\"<d password\" e=\"1\nf\ng\"\nnext\nlast",
         "a <b c=\"<d password\" <secret>\ng\"\nnext\nlast"},
        {"a lone carriage return ends a line", "password=a\rb\rc\rd", "password=<secret>\rc\rd"},
        {"a key word in a sentence", "# change your password every 90 days\nnext\nlast",
         "# change your password <secret>\nlast"},
    };
    for (const auto& c : cases) ExpectLoggedCopies(c);
}

// A tag named by its name or key attribute hides every value-named
// attribute, before or after the key and on the tag's later lines; a ">"
// inside a quoted attribute value does not end the tag.
TEST(PasswordMaskTest, TagsNamedByAnAttribute) {
    const Case cases[] = {
        {"key= after the value attribute",
         "<add value=\"S3cret\" key=\"DbPassword\"/>\n<add key=\"a\" value=\"1\"/>\n<x/>",
         "<add value=\"<secret>\" key=\"DbPassword\"<secret>\n<x/>"},
        {"a > inside a quoted value", "<add value=\"a>b S3cret\" key=\"DbPassword\" />\n<x/>\n<y/>",
         "<add value=\"<secret>\" key=\"DbPassword\" <secret>\n<y/>"},
        {"defaultValue before the name",
         "<Parameter defaultValue=\"S3cret\" name=\"DbPassword\" />\n<x/>\n<y/>",
         "<Parameter defaultValue=\"<secret>\" name=\"DbPassword\" <secret>\n<y/>"},
        {"a value attribute on an earlier line",
         "<add\n  value='S3cret'\n  key='db.pwd' />\n<x/>\n<y/>",
         "<add\n  value='<secret>'\n  key='db.pwd' <secret>\n<y/>"},
        {"a value attribute on a later line",
         "<add key=\"DbPassword\"\n  a=\"1\"\n  b=\"2\"\n  value=\"S3cret\"/>\n<x/>",
         "<add key=\"DbPassword\"<secret>\n<x/>"},
        {"an apostrophe in a stray < before the tag",
         "# see <notes, don't\n<add value=\"S3cret\" key=\"pwd\"/>",
         "# see <notes, don't\n<add value=\"<secret>\" key=\"pwd\"<secret>"},
        {"a .config file",
         "<?xml version=\"1.0\"?>\r\n<configuration>\r\n  <appSettings>\r\n"
         "    <add value=\"S3cret\" key=\"SmtpPassword\" />\r\n    <add key=\"a\" value=\"1\" "
         "/>\r\n"
         "    <add key=\"b\" value=\"2\" />\r\n  </appSettings>\r\n</configuration>",
         "<?xml version=\"1.0\"?>\r\n<configuration>\r\n  <appSettings>\r\n"
         "    <add value=\"<secret>\" key=\"SmtpPassword\" <secret>\r\n"
         "    <add key=\"b\" value=\"2\" />\r\n  </appSettings>\r\n</configuration>"},
        // The attribute's closing quote opens nothing.
        {"a key word inside a name attribute's value",
         "<Option name=\"Admin Password\">S3cret</Option>\n<Port>21</Port>\n<Host>h</Host>\n"
         "<User>u</User>\n<Option name=\"Mode\">1</Option>",
         "<Option name=\"Admin Password\"><secret>\n<Host>h</Host>\n<User>u</User>\n"
         "<Option name=\"Mode\">1</Option>"},
        {"the element over lines",
         "<Option name=\"Admin Password\">\nS3cret\nmore\n</Option>\n<Port>21</Port>\n<x y=\"1\"/>",
         "<Option name=\"Admin Password\"><secret>\n<Port>21</Port>\n<x y=\"1\"/>"},
        {"another attribute after the quote", "<add key='db_pwd' value='S3cret'/>\n<a/>\n<b/>",
         "<add key='db_pwd' <secret>\n<b/>"},
        {"a / after a separator and the attribute's closing quote",
         "<add key=\"db_pwd:\"/>\n<a/>\n<b x=\"1\"/>\n<c/>",
         "<add key=\"db_pwd:\"<secret>\n<b x=\"1\"/>\n<c/>"},
        // An attribute value opened on an earlier line may be a misreading:
        // the quote after the key may open a value.
        {"an attribute opened on an earlier line",
         "<a b=\"\npassword\" c='x\ny\nz'\nnext\nlast\"\nshown",
         "<a b=\"\npassword<secret>\nshown"},
        // Where no tag goes on after it, the quote may open a value too.
        {"a quote at the line's end after a key in a stray tag",
         "<D x='  \"Pwd\"\t'\nS3cret>\nmore'\nnext", "<D x='  \"Pwd\"\t<secret>\nnext"},
        {"a quote and words after a key in a stray tag",
         "<s a=' \"Pwd\" ' s \"key\"\nS3cret>\nmore'\nnext", "<s a=' \"Pwd\" <secret>\nnext"},
        {"a separator inside the attribute's value",
         "<add key=\"db_pwd:\" value=\"S3cret\"/>\n<a>1</a>\n<b>2</b>\n<c d=\"3\"/>",
         "<add key=\"db_pwd:\" <secret>\n<b>2</b>\n<c d=\"3\"/>"},
    };
    for (const auto& c : cases) ExpectLoggedCopies(c);
}

// The value member of an object whose name or key member names a password
// is hidden whole, whatever it is and whichever member comes first, in the
// document and in JSON inside captured texts.
TEST(PasswordMaskTest, JsonNameValuePairs) {
    const std::pair<std::string, std::string> documents[] = {
        {R"({"name":"pwd","value":{"a":"S3cret","b":[1,2]},"n":1})",
         R"({"name":"pwd","value":"<secret>","n":1})"},
        {R"({"value":["S3cret",{"x":2}],"key":"db.password","n":1})",
         R"({"value":"<secret>","key":"db.password","n":1})"},
        {R"([{"value":12345,"Name":"DbPassword"},{"value":{"a":1},"name":"user"}])",
         R"([{"value":"<secret>","Name":"DbPassword"},{"value":{"a":1},"name":"user"}])"},
        {R"({"value":{"value":{"k":"S3cret"},"name":"pwd"},"name":"x"})",
         R"({"value":{"value":"<secret>","name":"pwd"},"name":"x"})"},
        {R"({"value":[{"k":"\"<secret>\""},"<secret>"],"name":"pwd"})",
         R"({"value":"<secret>","name":"pwd"})"},
        {"{\n  \"value\": [\n    \"S3cret\"\n  ],\n  \"name\": \"pwd\"\n}",
         "{\n  \"value\": \"<secret>\",\n  \"name\": \"pwd\"\n}"},
    };
    for (const auto& [doc, want] : documents) {
        const std::string masked = MaskConfidential(doc, {}, TextForm::Json);
        EXPECT_EQ(masked, want) << doc;
        EXPECT_TRUE(json::Parse(masked).ok()) << masked;
    }
    const Case texts[] = {
        {"a value object first", "{\"value\": {\"a\": \"S3cret\"}, \"name\": \"pwd\"}\nnext\nlast",
         "{\"value\": <secret>, \"name\": \"pwd\"<secret>\nlast"},
        {"a bare value holding a blank", "{\"value\": S3cret word, \"key\": \"db_pwd\"}",
         "{\"value\": <secret>, \"key\": \"db_pwd\"<secret>"},
        {"a pretty-printed list first",
         "[\n  {\n    \"value\": [\n      \"S3cret\"\n    ],\n    \"name\": \"Password\"\n  }\n]",
         "[\n  {\n    \"value\": <secret>,\n    \"name\": \"Password\"<secret>\n]"},
        {"a value first, nested 100 deep",
         std::string(100, '[') + "{\"value\": 12345, \"key\": \"pwd\"}" + std::string(100, ']') +
             "\nnext\nlast",
         std::string(100, '[') + "{\"value\": <secret>, \"key\": \"pwd\"<secret>\nlast"},
        // Containers nested deeper than the masker follows are hidden whole.
        {"a value first, nested past the bound, never closed",
         std::string(300, '[') + "{\"value\": 12345, \"key\": \"pwd\"}\nnext\nlast",
         std::string(256, '[') + "<secret>"},
        {"containers nested past the bound",
         std::string(300, '[') + "1" + std::string(300, ']') + "\nnext",
         std::string(256, '[') + "<secret>" + std::string(256, ']') + "\nnext"},
    };
    for (const auto& c : texts) ExpectLoggedCopies(c);
}

// In a JSON document each string is a text of its own: its lines end at its
// escaped line breaks or at its end, and a member named like a password
// hides its value whole; the masked copy still parses.
TEST(PasswordMaskTest, JsonDocuments) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"f":"Password=ab cd;Pooling=true"})", R"({"f":"Password=<secret>"})"},
        {R"({"f":"password=ab cd\nuser=u\nhost=h","g":"x"})",
         R"({"f":"password=<secret>\nhost=h","g":"x"})"},
        {R"({"f":"password=\"open","g":"kept"})", R"({"f":"password=<secret>","g":"kept"})"},
        {R"({"password":"ab\"cd","n":1})", R"({"password":"<secret>","n":1})"},
        {R"({"Password":"a\nb"})", R"({"Password":"<secret>"})"},
        {R"({"password":{"a":"x}","b":[1]},"n":2})", R"({"password":"<secret>","n":2})"},
        {R"({"passwords":["a","b"],"n":2})", R"({"passwords":"<secret>","n":2})"},
        {R"({"PasswordRequired":true,"pwd":12345})",
         R"({"PasswordRequired":"<secret>","pwd":"<secret>"})"},
        {R"({"pass\u0077ord":"x"})", R"({"pass\u0077ord":"<secret>"})"},
        {R"({"name":"password","value":"x"})", R"({"name":"password","value":"<secret>"})"},
        {R"([{"Name":"DbPassword","Value":5},{"Name":"User","Value":"u"}])",
         R"([{"Name":"DbPassword","Value":"<secret>"},{"Name":"User","Value":"u"}])"},
        {R"({"f":"{\"name\":\"password\",\"value\":\"x\"}"})",
         R"({"f":"{\"name\":\"password\",<secret>"})"},
        {R"({"f":"{\n  \"key\": \"db.pwd\",\n  \"value\": 12345\n}"})",
         R"({"f":"{\n  \"key\": \"db.pwd\",<secret>\n}"})"},
        {R"({"f":"a\npassword: |\n  x\n  y\nb: c"})", R"({"f":"a\npassword: <secret>\nb: c"})"},
        {R"({"f":"pwd: \"a\n  b\"\nuser: u"})", R"({"f":"pwd: <secret>\nuser: u"})"},
        {R"({"f":"p=1\npassword=a\\\nb\nu=2"})", R"({"f":"p=1\npassword=<secret>\nu=2"})"},
        {R"({"f":"\u003cpassword\u003e\u003c![CDATA[x]]\u003e\u003c/password\u003e"})",
         R"({"f":"\u003cpassword\u003e<secret>"})"},
        {R"({"f":"\u003cadd key=\"DbPassword\"\n value=\"x\"/\u003e\nnext"})",
         R"({"f":"\u003cadd key=\"DbPassword\"<secret>\nnext"})"},
        {R"({"f":"--password \"a b\" -v"})", R"({"f":"--password <secret>"})"},
        {R"({"d":"Password Manager","f":"PASSWD a b\nx\ny","o":"PASSWD v"})",
         R"({"d":"Password <secret>","f":"PASSWD <secret>\ny","o":"PASSWD <secret>"})"},
        {R"({"f":"password: \"x","g":"y\"\nz"})", R"({"f":"password: <secret>","g":"y\"\nz"})"},
    };
    for (const auto& [doc, want] : cases) {
        const std::string masked = MaskConfidential(doc, {}, TextForm::Json);
        EXPECT_EQ(masked, want) << doc;
        EXPECT_TRUE(json::Parse(masked).ok()) << masked;
    }
}

// Texts that end inside a value: what stands after the key is masked and
// nothing past the end is read.
TEST(PasswordMaskTest, TextsThatEndInsideAValue) {
    const std::pair<std::string, std::string> plain[] = {
        {"<password><![CDATA[", "<password><secret>"},
        {"<password>ab", "<password><secret>"},
        {"password=\"", "password=<secret>"},
        {"password='a''", "password=<secret>"},
        {"password={", "password=<secret>"},
        {"password=a ,", "password=<secret>"},
        {"--password \"a\\", "--password <secret>"},
        {"password=a\\", "password=<secret>"},
        {"pwd=<<EOF", "pwd=<secret>"},
        {"<a name=\"pwd\"", "<a name=\"pwd\""},
        {R"({"name":"password","value":"x)", R"({"name":"password",<secret>)"},
        {std::string(100, '{') + R"("name":"password","value":"x")",
         std::string(100, '{') + R"("name":"password",<secret>)"},
    };
    for (const auto& [text, want] : plain)
        EXPECT_EQ(MaskConfidential(text, {}, TextForm::Plain), want) << text;
    const std::pair<std::string, std::string> json[] = {
        {R"({"f":"password=\)", R"({"f":"password=<secret>)"},
        {R"({"password":"ab)", R"({"password":"<secret>)"},
        {R"({"f":"\u003cpassword\u003e\u003c![CDATA[)", R"({"f":"\u003cpassword\u003e<secret>)"},
        {R"({"f":"{\"name\":\"pwd\",\"value\":\"a)", R"({"f":"{\"name\":\"pwd\",<secret>)"},
    };
    for (const auto& [text, want] : json)
        EXPECT_EQ(MaskConfidential(text, {}, TextForm::Json), want) << text;
}

TEST(PasswordMaskTest, MaskConfidentialJsonText) {
    // The same texts inside a JSON string, with the writer's escapes.
    const std::string doc =
        "{\"file\":\"\\u003cpassword\\u003eJb0ss pw\\u003c/password\\u003e\","
        "\"cfg\":\"\\u003cadd key=\\\"DbPassword\\\" value=\\\"p w\\\"/\\u003e\","
        "\"ini\":\"[client]\\npassword=\\\"a b\\\"\\n\","
        "\"Password\":\"x y\",\"sudo\":\"ab-bcdef\"}";
    EXPECT_EQ(MaskConfidential(doc, {"ab", "bcdef"}, TextForm::Json),
              "{\"file\":\"\\u003cpassword\\u003e<secret>\","
              "\"cfg\":\"\\u003cadd key=\\\"DbPassword\\\" <secret>\","
              "\"ini\":\"[client]\\npassword=<secret>\","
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
