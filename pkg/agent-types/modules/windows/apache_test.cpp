/*
 * Checks the Apache configuration reader from its smallest pieces up to the whole discoverer. The
 * path helpers, the file table and the line and word splitters are driven by tables of inputs and
 * expected outputs. The one-line parser is fed a whole text through Parse, which keeps one record,
 * one parse state and one set of variables across the lines, and its result is compared whole
 * through Describe. The GetApache tests run the module on an AppRig whose fake answers each
 * command from its exec map and records every command in ran, so they can check which "-V" and
 * "type" commands ran, how often, the record built and the score left under app.webserver.apache.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "pkg/agent-types/modules/windows/apache_parse.h"
#include "pkg/agent-types/modules/windows/app_fake_test.h"
#include "pkg/nvx-shared/nvxlogger/nvxlogger.h"
#include "test/support/log_messages.h"
#include "test/support/testsupport.h"

namespace quillet::windows {
namespace {

using testing::AppRig;

// Each case exercises one rule of ApacheIncludePath. A relative path joins the base and is
// cleaned: "../shared/./common.conf" under "C:\Apache24\conf" drops the "." and lets ".." remove
// "conf", giving "C:\Apache24\shared\common.conf". An absolute path keeps its own separators and
// is not cleaned ("D:\web\..\site.conf" stays), losing only doubled separators. A UNC path keeps
// its leading pair in either spelling, a trailing separator becomes a "*" pattern, and a UNC base
// joins like any other.
TEST(ApacheIncludePath, Table) {
    struct Case {
        const char* path;
        const char* base;
        const char* want;
    };
    const Case cases[] = {
        {"conf/extra/httpd-ssl.conf", "C:\\Apache24", "C:\\Apache24\\conf\\extra\\httpd-ssl.conf"},
        {"../shared/./common.conf", "C:\\Apache24\\conf", "C:\\Apache24\\shared\\common.conf"},
        {"/etc//httpd/conf.d/a.conf", "C:\\Apache24", "/etc/httpd/conf.d/a.conf"},
        {"D:/web//site.conf", "C:\\Apache24", "D:/web/site.conf"},
        {"D:\\web\\..\\site.conf", "C:\\Apache24", "D:\\web\\..\\site.conf"},
        {"\\\\fileserver\\share\\\\apache\\x.conf", "C:\\Apache24",
         "\\\\fileserver\\share\\apache\\x.conf"},
        {"//fileserver/share/x.conf", "C:\\Apache24", "//fileserver/share/x.conf"},
        {"conf/sites/", "C:\\Apache24", "C:\\Apache24\\conf\\sites\\*"},
        {"/etc/httpd/conf.d/", "C:\\Apache24", "/etc/httpd/conf.d/*"},
        {"conf/vhosts/*.conf", "C:\\Apache24", "C:\\Apache24\\conf\\vhosts\\*.conf"},
        {"sites.conf", "\\\\srv\\web\\conf", "\\\\srv\\web\\conf\\sites.conf"},
    };
    // The path is streamed into the failure message so that a failing row names itself within the
    // table.
    for (const auto& c : cases) EXPECT_EQ(ApacheIncludePath(c.path, c.base), c.want) << c.path;
}

// The bundles that keep several servers under one "bin" folder (WampServer,
// Laragon) hold the server's own "bin" inside it: only the folder that holds
// the executable is left out.
TEST(ApacheInstallDir, TheFolderOfTheExecutableWithoutItsBin) {
    // Only the folder that holds the executable is tested against "bin", in any letter case:
    // "bin2" and "binaries" are kept, "bin\bin" loses one level, and "c:\bin\httpd.exe" leaves the
    // bare "c:" with no separator after it.
    const std::pair<const char*, const char*> cases[] = {
        {R"(c:\apache24\bin\httpd.exe)", R"(c:\apache24)"},          // Apache Lounge
        {R"(c:\xampp\apache\bin\httpd.exe)", R"(c:\xampp\apache)"},  // XAMPP
        {R"(c:\wamp64\bin\apache\apache2.4.54\bin\httpd.exe)",
         R"(c:\wamp64\bin\apache\apache2.4.54)"},
        {R"(C:\laragon\bin\apache\httpd-2.4.54-win64-VS16\bin\httpd.exe)",
         R"(C:\laragon\bin\apache\httpd-2.4.54-win64-VS16)"},
        {R"(c:\program files\apache group\apache2\bin\apache.exe)",
         R"(c:\program files\apache group\apache2)"},
        {R"(c:\binaries\apache24\bin\httpd.exe)", R"(c:\binaries\apache24)"},
        {R"(c:\apache\bin2\httpd.exe)", R"(c:\apache\bin2)"},
        {R"(c:\apache24\bin\bin\httpd.exe)", R"(c:\apache24\bin)"},
        {R"(D:\Apache24\BIN\httpd.exe)", R"(D:\Apache24)"},
        {R"(d:\apache2\httpd.exe)", R"(d:\apache2)"},  // no bin folder
        {R"(c:\bin\httpd.exe)", "c:"},
    };
    for (const auto& [exe, want] : cases) EXPECT_EQ(ApacheInstallDir(exe), want) << exe;
}

// Three paths survive of eight. Spellings that differ only by separators, "." or "..", letter
// case, or "/" against "\" in a UNC prefix name one file; the same drive-less path under another
// drive is a new one.
TEST(ApacheConfFiles, OneFileOnceByItsCleanedCaseFoldedPath) {
    ApacheConfFiles files;
    EXPECT_TRUE(files.Add("C:/Apache24\\conf/httpd.conf"));
    // The "." folder is cleaned out of the comparison form, so this is the first file again, and
    // the ".." on the next line is folded the same way.
    EXPECT_FALSE(files.Add("c:\\apache24\\conf\\.\\httpd.conf"));
    EXPECT_FALSE(files.Add("c:\\apache24\\bin\\..\\conf\\httpd.conf"));
    // Without a drive: the drive given, else the first one met.
    EXPECT_FALSE(files.Add("/Apache24/conf/HTTPD.conf", "C:"));
    // No drive is given here, so the drive of the first path met, "C:", completes the key and it
    // matches the first file.
    EXPECT_FALSE(files.Add("\\apache24\\conf\\httpd.conf"));
    // The drive comes from "D:\web", so the key becomes "d:\apache24\conf\httpd.conf": a second
    // file.
    EXPECT_TRUE(files.Add("/Apache24/conf/httpd.conf", "D:\\web"));
    EXPECT_TRUE(files.Add("\\\\srv\\share\\httpd.conf"));
    // Both UNC spellings fold to one key, so the second is refused.
    EXPECT_FALSE(files.Add("//SRV/share/httpd.conf"));
    EXPECT_EQ(files.Paths().size(), 3u);
    // NextUnread returns paths as they were first added, not in comparison form, and in the order
    // they were met.
    EXPECT_EQ(files.NextUnread(), "C:/Apache24\\conf/httpd.conf");
    files.MarkRead("C:/Apache24\\conf/httpd.conf");
    EXPECT_EQ(files.NextUnread(), "/Apache24/conf/httpd.conf");
}

// The stock build's compiled root has no drive: its candidate and the
// install folder's name one file, and the drive-qualified form is the one
// kept, or "type" would look on the agent's own drive.
TEST(ApacheConfFiles, KeepsTheDriveQualifiedFormOfOneFile) {
    ApacheConfFiles files;
    // Trace: the drive-less path takes "d:" from the drive argument, so its key is
    // "d:\apache24\conf\httpd.conf". The next spelling has the same key; because the kept one is
    // unread and has no drive, the new spelling replaces it in the same slot, though Add still
    // reports false.
    EXPECT_TRUE(files.Add("/apache24\\conf/httpd.conf", "d:\\apache24"));
    EXPECT_FALSE(files.Add("d:\\apache24\\conf/httpd.conf", "d:\\apache24"));
    EXPECT_EQ(files.Paths(), (std::vector<std::string>{"d:\\apache24\\conf/httpd.conf"}));
    EXPECT_EQ(files.NextUnread(), "d:\\apache24\\conf/httpd.conf");
    // Has looks the path up as it is kept, so after the replacement only the drive-qualified
    // spelling is found.
    EXPECT_TRUE(files.Has("d:\\apache24\\conf/httpd.conf"));
    EXPECT_FALSE(files.Has("/apache24\\conf/httpd.conf"));
    // A drive-less path met again keeps the drive-qualified one; a path that
    // was read already is not renamed.
    EXPECT_FALSE(files.Add("/Apache24/conf/httpd.conf", "d:"));
    // The kept path already names a drive, so this drive-less spelling changes nothing.
    EXPECT_EQ(files.Paths()[0], "d:\\apache24\\conf/httpd.conf");
    EXPECT_TRUE(files.Add("/apache24/conf/extra/httpd-ssl.conf", "d:"));
    files.MarkRead("/apache24/conf/extra/httpd-ssl.conf");
    // The drive-qualified spelling of a file already read neither adds a path nor renames the one
    // kept.
    EXPECT_FALSE(files.Add("D:/Apache24/conf/extra/httpd-ssl.conf"));
    EXPECT_EQ(files.Paths()[1], "/apache24/conf/extra/httpd-ssl.conf");
    // The replaced entry kept slot 0 and is still unread, so it comes back before the read slot 1.
    EXPECT_EQ(files.NextUnread(), "d:\\apache24\\conf/httpd.conf");
    files.MarkRead("d:\\apache24\\conf/httpd.conf");
    // With both slots read, NextUnread gives the empty string.
    EXPECT_EQ(files.NextUnread(), "");
}

// Parses a whole file the way the discoverer does.
types::WebServerData Parse(const std::string& text, ApacheConfFiles& files,
                           ApacheVariables& variables) {
    // Every line is parsed as if from the same main file with base "C:\Apache24", so every site's
    // Description is that path. The text is cut at "\n" only: a "\r" stays on its line for the
    // parser to handle, and no backslash continuation is joined the way ApacheConfLines would join
    // it.
    types::WebServerData record;
    ApacheParseState state;
    size_t start = 0;
    // The "<=" also feeds the empty piece after a final "\n", and feeds an empty text as one empty
    // line, so the parser must take empty lines.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        ApacheDiscoveryParseLine(record, "C:\\Apache24\\conf\\httpd.conf",
                                 text.substr(start, end - start), files, "C:\\Apache24", state,
                                 variables);
        // This steps past the "\n". After the last piece, start exceeds the size and the loop
        // ends.
        start = end + 1;
    }
    return record;
}

// Each call gets variables of its own, so Defines never carry over from one parsed text to
// another.
types::WebServerData Parse(const std::string& text, ApacheConfFiles& files) {
    ApacheVariables variables;
    return Parse(text, files, variables);
}

TEST(ApacheParseLine, EveryDirective) {
    ApacheConfFiles files;
    auto record = Parse(
        "# Alias /early C:/x\n"
        "Alias /early C:/nowhere\n"
        "ServerAlias too-early\n"
        "Listen 8080\n"
        "ServerRoot \"C:/Apache24\"\n"
        "Listen 0.0.0.0:80\r\n"
        "SSLCertificateFile conf/main.crt\n"
        "\tServerName www.example.test:80\n"
        "ServerAdmin admin@example.test\n"
        "DocumentRoot \"C:/Apache24/htdocs\"\n"
        "Alias /icons/ \"C:/Apache24/icons/\"\n"
        "WSGIScriptAlias /app C:/Apache24/wsgi/app.wsgi\n"
        "Include conf/extra/httpd-ssl.conf\n"
        "IncludeOptional \"C:/Program Files/Apache Conf/sites/\"\n"
        "Include\n"
        "LoadModule ssl_module modules/mod_ssl.so\n"
        "<VirtualHost *:443>\n"
        "  ServerName secure.example.test\n"
        "  ServerAlias alias.example.test\n"
        "  DocumentRoot C:/sites/secure\n"
        "  SSLCertificateFile C:/certs/secure.crt\n"
        "  SSLCertificateKeyFile C:/certs/secure.key\n"
        "</VirtualHost>\n"
        "Alias /after C:/after\n",
        files);
    // A relative include is joined to the base and backslashed; an absolute one keeps its "/"; a
    // quoted folder with blanks becomes one "*" pattern.
    EXPECT_EQ(files.Paths(), (std::vector<std::string>{"C:\\Apache24\\conf\\extra\\httpd-ssl.conf",
                                                       "C:/Program Files/Apache Conf/sites/*"}));
    // Two sites: the main one, begun at ServerRoot, and the virtual host.
    ASSERT_EQ(record.Sites.size(), 2u);
    const auto& main = *record.Sites[0];
    EXPECT_EQ(main.Name, "www.example.test:80");
    EXPECT_EQ(main.Description, "C:\\Apache24\\conf\\httpd.conf");
    EXPECT_EQ(main.ServerAdmin, "admin@example.test");
    ASSERT_EQ(main.Bindings.size(), 2u);
    // The Host of a binding stays empty until a ServerAlias reaches it, and here none did before
    // the virtual host.
    EXPECT_EQ(main.Bindings[0]->Binding, "8080");
    EXPECT_EQ(main.Bindings[0]->Host, "");
    EXPECT_EQ(main.Bindings[1]->Binding, "0.0.0.0:80");
    EXPECT_EQ(main.Bindings[1]->Certificate, "conf/main.crt");
    ASSERT_EQ(main.Apps.size(), 1u);
    const auto& app = *main.Apps[0];
    // The DocumentRoot gives the application its path and also the "/" virtual directory that is
    // listed first below.
    EXPECT_EQ(app.WebPath, "C:/Apache24/htdocs");
    std::vector<std::pair<std::string, std::string>> virts;
    for (const auto& v : app.Virts) virts.emplace_back(v->WebPath, v->PhysicalPath);
    // The Alias before any site and the ServerAlias without a binding are
    // passed over.
    EXPECT_EQ(virts, (std::vector<std::pair<std::string, std::string>>{
                         {"/", "C:/Apache24/htdocs"},
                         {"/icons/", "C:/Apache24/icons/"},
                         {"/app", "C:/Apache24/wsgi/app.wsgi"},
                         {"/after", "C:/after"}}));

    // The virtual host's binding is its section address, and its ServerAlias and both certificate
    // files land on that binding.
    const auto& vhost = *record.Sites[1];
    EXPECT_EQ(vhost.Name, "secure.example.test");
    // The section's site also takes the path of the file it was met in as Description.
    EXPECT_EQ(vhost.Description, "C:\\Apache24\\conf\\httpd.conf");
    ASSERT_EQ(vhost.Bindings.size(), 1u);
    EXPECT_EQ(vhost.Bindings[0]->Binding, "*:443");
    EXPECT_EQ(vhost.Bindings[0]->Host, "alias.example.test");
    EXPECT_EQ(vhost.Bindings[0]->Certificate, "C:/certs/secure.crt");
    EXPECT_EQ(vhost.Bindings[0]->CertificateKey, "C:/certs/secure.key");
    ASSERT_EQ(vhost.Apps.size(), 1u);
    EXPECT_EQ(vhost.Apps[0]->WebPath, "C:/sites/secure");
}

// The record as text, a line for each site, binding, application and
// virtual directory, in the order the record holds them.
std::string Describe(const types::WebServerData& record) {
    // One string lets a test compare a whole record at once, order and empty fields included: an
    // empty field shows as nothing between its " | " separators, so a binding with no host or
    // certificates reads "binding 8081 |  |  | ".
    std::string out;
    for (const auto& site : record.Sites) {
        out += "site " + site->Name + " | " + site->Description + " | " + site->ServerAdmin + "\n";
        for (const auto& b : site->Bindings)
            out += "  binding " + b->Binding + " | " + b->Host + " | " + b->Certificate + " | " +
                   b->CertificateKey + "\n";
        for (const auto& app : site->Apps) {
            out += "  app " + app->WebPath + "\n";
            for (const auto& v : app->Virts)
                out += "    virt " + v->WebPath + " -> " + v->PhysicalPath + "\n";
        }
    }
    return out;
}

// Where each directive goes when its site, application or binding is
// missing, and the directives matched by the beginning of their name.
TEST(ApacheParseLine, DirectivesAtTheEdges) {
    ApacheConfFiles files;
    // Before ServerRoot, the ServerName and the key file are dropped, and of the two Listen lines
    // only 8081 reaches the site. "ServerRootExtra" and "ListenBacklog" act as ServerRoot and
    // Listen: the site is named after every word that follows the directive, quotes removed, and
    // 511 becomes a binding. The argument-less DocumentRoot, ServerName and Include change
    // nothing, the lower-case documentroot sets the application, and the indented comment is
    // skipped.
    auto record = Parse(
        "ServerName before-any-site\n"
        "SSLCertificateKeyFile C:/early.key\n"
        "Listen 8080\n"
        "Listen 8081\n"
        "ServerRootExtra \"C:/Apache24\" more words\n"
        "ListenBacklog 511\n"
        "SSLCertificateKeyFile conf/main.key\n"
        "DocumentRoot\n"
        "ServerName\n"
        "documentroot C:/lower\n"
        "Include \"\"\n"
        "  # ServerAdmin indented@comment\n"
        "<VirtualHost>\n"
        "ServerAlias main-binding.test\n"
        "<VirtualHost 10.0.0.1:80 10.0.0.2:80>>\n"
        "DocumentRoot C:/v1 with blanks\n"
        "ServerAdmin first@v.test\n"
        "</VirtualHost>\n"
        "Alias /back C:/main\n"
        "</VirtualHost trailing words>\n"
        "<VirtualHost *:8443>\n"
        "Alias /only\n"
        "</VirtualHostX>\n"
        "SSLCertificateFile C:/after-close.crt\n",
        files);
    // The empty quoted Include argument adds no file.
    EXPECT_TRUE(files.Paths().empty());
    // "<VirtualHost>" without an address opens no site, so the ServerAlias, and later the key and
    // certificate, reach the main binding 511. The section with two addresses keeps only the first
    // as its binding, its DocumentRoot keeps its blanks, and with no ServerName the site takes the
    // file path as name. After "</VirtualHost>" the Alias returns to the main application, the
    // stray closer with words does nothing, an Alias without a target gets an empty application,
    // and "</VirtualHostX>" closes the last section.
    EXPECT_EQ(Describe(record),
              "site C:/Apache24 more words | C:\\Apache24\\conf\\httpd.conf | \n"
              "  binding 8081 |  |  | \n"
              "  binding 511 | main-binding.test | C:/after-close.crt | conf/main.key\n"
              "  app C:/lower\n"
              "    virt / -> C:/lower\n"
              "    virt /back -> C:/main\n"
              "site C:\\Apache24\\conf\\httpd.conf | C:\\Apache24\\conf\\httpd.conf | "
              "first@v.test\n"
              "  binding 10.0.0.1:80 |  |  | \n"
              "  app C:/v1 with blanks\n"
              "    virt / -> C:/v1 with blanks\n"
              "site C:\\Apache24\\conf\\httpd.conf | C:\\Apache24\\conf\\httpd.conf | \n"
              "  binding *:8443 |  |  | \n"
              "  app \n"
              "    virt /only -> \n");
}

// httpd reads the names of directives and sections in any letter case: the
// SSL include of the Windows bundles closes its virtual host with
// "</virtualhost>", and what follows it is the main server's again.
TEST(ApacheParseLine, NamesInAnyLetterCase) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> files;
        const char* want;
    };
    // In the first case the lower-case closer ends the section, so the later ServerName renames
    // the main site, which was begun at ServerRoot and is listed first, and the Alias goes to that
    // site's empty application. In every expected record here each site carries exactly one
    // application, empty when nothing gave it a path. Unlike "ServerRootExtra" and "ListenBacklog"
    // in the test above, "ServerNames", "Alia" and "IncludeOptionalX" are ignored.
    const Case cases[] = {
        {"a closer in lower case",
         "ServerRoot \"C:/Apache24\"\n"
         "Listen 80\n"
         "<VirtualHost _default_:443>\n"
         "DocumentRoot \"C:/Apache24/htdocs\"\n"
         "ServerName www.example.com:443\n"
         "</virtualhost>\n"
         "ServerName localhost:80\n"
         "Alias /manual \"C:/Apache24/manual\"\n",
         {},
         "site localhost:80 | C:\\Apache24\\conf\\httpd.conf | \n"
         "  binding 80 |  |  | \n"
         "  app \n"
         "    virt /manual -> C:/Apache24/manual\n"
         "site www.example.com:443 | C:\\Apache24\\conf\\httpd.conf | \n"
         "  binding _default_:443 |  |  | \n"
         "  app C:/Apache24/htdocs\n"
         "    virt / -> C:/Apache24/htdocs\n"},
        {"the sites' structure",
         "serverroot C:/Apache24\n"
         "LISTEN 8080\n"
         "listenbacklog 511\n"
         "<virtualhost *:443>\n"
         "servername secure.example.test\n"
         "</VIRTUALHOST>\n"
         "<VIRTUALHOST *:8443>\n"
         "</VirtualHostX>\n"
         "ServerAdmin admin@example.test\n",
         {},
         "site C:/Apache24 | C:\\Apache24\\conf\\httpd.conf | admin@example.test\n"
         "  binding 8080 |  |  | \n"
         "  binding 511 |  |  | \n"
         "  app \n"
         "site secure.example.test | C:\\Apache24\\conf\\httpd.conf | \n"
         "  binding *:443 |  |  | \n"
         "  app \n"
         "site C:\\Apache24\\conf\\httpd.conf | C:\\Apache24\\conf\\httpd.conf | \n"
         "  binding *:8443 |  |  | \n"
         "  app \n"},
        {"the settings",
         "ServerRoot C:/Apache24\n"
         "Listen 80\n"
         "servername www.example.test\n"
         "SERVERADMIN admin@example.test\n"
         "serveralias example.test\n"
         "sslcertificatefile conf/server.crt\n"
         "SSLCertificateKEYFile conf/server.key\n"
         "documentroot C:/Apache24/htdocs\n"
         "ALIAS /icons/ C:/Apache24/icons/\n"
         "wsgiscriptalias /app C:/wsgi/app.wsgi\n"
         // A name is matched whole: these are other directives.
         "ServerNames other.test\n"
         "Alia /x C:/x\n",
         {},
         "site www.example.test | C:\\Apache24\\conf\\httpd.conf | admin@example.test\n"
         "  binding 80 | example.test | conf/server.crt | conf/server.key\n"
         "  app C:/Apache24/htdocs\n"
         "    virt / -> C:/Apache24/htdocs\n"
         "    virt /icons/ -> C:/Apache24/icons/\n"
         "    virt /app -> C:/wsgi/app.wsgi\n"},
        {"the includes",
         "include conf/extra/httpd-ssl.conf\n"
         "INCLUDEOPTIONAL conf/sites/\n"
         "IncludeOptionalX conf/other.conf\n",
         {"C:\\Apache24\\conf\\extra\\httpd-ssl.conf", "C:\\Apache24\\conf\\sites\\*"},
         ""},
    };
    // A fresh file table for each case, so each case's expected include list stands alone.
    for (const auto& c : cases) {
        ApacheConfFiles files;
        auto record = Parse(c.text, files);
        EXPECT_EQ(files.Paths(), c.files) << c.name;
        EXPECT_EQ(Describe(record), c.want) << c.name;
    }
}

// A line whose last character is a backslash goes on with the next one, as
// httpd joins them; the joined lines are one directive.
TEST(ApacheConfLines, ABackslashAtTheEndJoinsTheNextLine) {
    using Lines = std::vector<std::string>;
    // "LoadModule \" then "    ssl_module \" keeps both the blank before each backslash and the
    // next line's indent, giving five blanks between the words. A backslash followed by a blank or
    // by a closing quote ends nothing; an unquoted folder's final backslash swallows the line
    // break; a doubled one stays as one backslash. A continued comment eats the next line, and
    // continuing onto an empty line consumes it. A final newline makes no empty entry, while an
    // empty line between two others is kept as "".
    const std::pair<const char*, Lines> cases[] = {
        {"DocumentRoot \\\n\"C:/www\"\n", {"DocumentRoot \"C:/www\""}},
        {"DocumentRoot \\\r\n\"C:/www\"\r\nServerName a\r\n",
         {"DocumentRoot \"C:/www\"", "ServerName a"}},
        {"LoadModule \\\n    ssl_module \\\n    modules/mod_ssl.so\nListen 443",
         {"LoadModule     ssl_module     modules/mod_ssl.so", "Listen 443"}},
        // Joined as written: no blank put between.
        {"ServerName www.\\\nexample.test", {"ServerName www.example.test"}},
        // Anything after the backslash, a blank too, and it ends nothing.
        {"Alias /x C:/x\\ \nServerName y", {"Alias /x C:/x\\ ", "ServerName y"}},
        {"Alias /x \"C:/x\\\"\nServerName y", {"Alias /x \"C:/x\\\"", "ServerName y"}},
        // An unquoted folder ending in a backslash continues, as httpd reads it.
        {"DocumentRoot C:\\www\\\nServerName y", {"DocumentRoot C:\\wwwServerName y"}},
        {"DocumentRoot C:\\www\\\\\nServerName y", {"DocumentRoot C:\\www\\", "ServerName y"}},
        {"# Listen 8080 \\\nListen 8081\nListen 80", {"# Listen 8080 Listen 8081", "Listen 80"}},
        {"Listen 80 \\\n\nServerName y", {"Listen 80 ", "ServerName y"}},
        {"ServerName x\\", {"ServerName x"}},
        {"\\\nListen 80", {"Listen 80"}},
        {"Listen 80\n\nListen 81", {"Listen 80", "", "Listen 81"}},
    };
    // The raw text is streamed so that a failing case shows its input.
    for (const auto& [text, want] : cases) EXPECT_EQ(ApacheConfLines(text), want) << text;
}

TEST(ApacheWords, QuotedArgumentsAreOneWithoutTheirQuotes) {
    using Words = std::vector<std::string>;
    // Blanks include tabs and the "\r" of a CR LF line. An empty quoted pair is one empty
    // argument; an unclosed quote runs to the end with its trailing blanks; two quoted arguments
    // with no blank between split at the closing quote. A quote that does not start an argument is
    // plain text, as is a quote of the other kind inside a quoted one; a blank-only line gives no
    // arguments.
    const std::pair<const char*, Words> cases[] = {
        {"DocumentRoot \"C:/My Sites/htdocs\"", {"DocumentRoot", "C:/My Sites/htdocs"}},
        {"Alias '/my docs' 'D:/Docs (old)'", {"Alias", "/my docs", "D:/Docs (old)"}},
        {"\tListen  \t80 \r", {"Listen", "80"}},
        {"ServerAdmin \"\"", {"ServerAdmin", ""}},
        {"DocumentRoot \"C:/open to the end  ", {"DocumentRoot", "C:/open to the end  "}},
        {"Alias \"/a\"\"/b\" x", {"Alias", "/a", "/b", "x"}},
        // Quotes inside an argument, or of the other kind, are text.
        {"ServerName it's\"here\"", {"ServerName", "it's\"here\""}},
        {"ServerName \"it's\"", {"ServerName", "it's"}},
        {"DocumentRoot C:\\www\\", {"DocumentRoot", "C:\\www\\"}},
        {"   ", {}},
    };
    for (const auto& [line, want] : cases) EXPECT_EQ(ApacheWords(line), want) << line;
}

TEST(ApacheVariables, DefinedThenEnvironmentThenAsWritten) {
    // The lookup given answers only WINDIR and SRVROOT; every other name has no value there.
    ApacheVariables vars([](const std::string& name) -> std::optional<std::string> {
        if (name == "WINDIR") return std::string("C:\\Windows");
        if (name == "SRVROOT") return std::string("from the environment");
        return std::nullopt;
    });
    // A Define outranks the environment for the same name: the expansions below give
    // "c:/Apache24", not the environment's text.
    EXPECT_TRUE(vars.Define("SRVROOT", std::string("c:/Apache24")));
    // A Define without a value is accepted but gives nothing to expand: "${FLAG}" stays as written
    // below.
    EXPECT_TRUE(vars.Define("FLAG", std::nullopt));
    // A name holding ":" and an empty name are both refused.
    EXPECT_FALSE(vars.Define("a:b", std::string("x")));
    EXPECT_FALSE(vars.Define("", std::string("x")));
    // "${srvroot}" matches SRVROOT in any letter case. "$SRVROOT" has no braces and stays. In
    // "$${SRVROOT}" the first "$" is plain text. An unclosed "${SRVROOT" stays. The nested
    // "${${SRVROOT}}" stays whole as written.
    const std::pair<const char*, const char*> cases[] = {
        {"${SRVROOT}/htdocs", "c:/Apache24/htdocs"},
        {"\"${srvroot}\"", "\"c:/Apache24\""},  // names in any case
        {"${WINDIR}\\Temp", "C:\\Windows\\Temp"},
        {"${FLAG} ${NOPE} ${a:b} ${}", "${FLAG} ${NOPE} ${a:b} ${}"},
        {"$SRVROOT $${SRVROOT} ${SRVROOT", "$SRVROOT $c:/Apache24 ${SRVROOT"},
        {"${${SRVROOT}}", "${${SRVROOT}}"},
        {"no variables", "no variables"},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(vars.Expand(text), want) << text;
    // Undefined gathers each name left as written, once: the empty name, "${SRVROOT", the
    // value-less FLAG, NOPE and "a:b". WINDIR is absent because the environment answered it.
    EXPECT_EQ(vars.Undefined(), (std::set<std::string>{"", "${SRVROOT", "FLAG", "NOPE", "a:b"}));
    // A value-less Define keeps the value; UnDefine drops it, and the
    // environment's shows again.
    EXPECT_TRUE(vars.Define("SRVROOT", std::nullopt));
    EXPECT_EQ(vars.Expand("${SRVROOT}"), "c:/Apache24");
    // The name given is matched in any letter case, as it is in expansion.
    vars.Undefine("srvRoot");
    EXPECT_EQ(vars.Expand("${SRVROOT}"), "from the environment");
    // Refused counts the lines turned down by the bounds, and nothing here came near them.
    EXPECT_EQ(vars.Refused(), 0);
}

// Defines take effect in the order of the lines, their values expanded when
// they are read: a value that names itself is not expanded again.
TEST(ApacheParseLine, DefinesInTheOrderOfTheLines) {
    ApacheConfFiles files;
    ApacheVariables vars;
    // The first ServerName has no site yet and is dropped. Each ServerRoot begins a new main site,
    // the first named "${ROOT}" since ROOT is not yet defined there. DOCS is expanded while ROOT
    // is C:/Apache24 and keeps that value after ROOT moves. SELF, undefined at first, stays
    // "${SELF}/x", and the second Define appends "/y" without expanding the "${SELF}" it now
    // holds. The three-word Define sets nothing, the Define whose name holds ${KIND} defines
    // web_NAME, and after UnDefine, HOST stays as written.
    auto record = Parse(
        "ServerName ${HOST}\r\n"
        "Define HOST  \"www.example.test\"\r\n"
        "ServerRoot \"${ROOT}\"\r\n"
        "Define ROOT C:/Apache24\r\n"
        "Define DOCS \"${ROOT}/htdocs\"\r\n"
        "Define ROOT D:/moved\r\n"
        "Define SELF ${SELF}/x\r\n"
        "Define SELF ${SELF}/y\r\n"
        "Define TOO many words\r\n"
        "Define KIND web\r\n"
        "Define ${KIND}_NAME expanded-name\r\n"
        "ServerRoot \"${ROOT}\"\r\n"
        "ServerName ${HOST}:80\r\n"
        "DocumentRoot ${DOCS}\r\n"
        "Alias /self ${SELF}\r\n"
        "Alias /many ${TOO}\r\n"
        "Alias /name ${web_NAME}\r\n"
        "UnDefine HOST\r\n"
        "ServerAdmin ${HOST}\r\n"
        "<VirtualHost \"${KIND}.example.test:8443\">\r\n",
        files, vars);
    // Three sites: one for each ServerRoot line and one for the virtual host, whose quoted address
    // is expanded like any other argument.
    ASSERT_EQ(record.Sites.size(), 3u);
    ASSERT_EQ(record.Sites[2]->Bindings.size(), 1u);
    EXPECT_EQ(record.Sites[2]->Bindings[0]->Binding, "web.example.test:8443");
    EXPECT_EQ(record.Sites[0]->Name, "${ROOT}");
    const auto& site = *record.Sites[1];
    EXPECT_EQ(site.Name, "www.example.test:80");
    EXPECT_EQ(site.ServerAdmin, "${HOST}");
    ASSERT_EQ(site.Apps.size(), 1u);
    EXPECT_EQ(site.Apps[0]->WebPath, "C:/Apache24/htdocs");
    std::vector<std::pair<std::string, std::string>> virts;
    for (const auto& v : site.Apps[0]->Virts) virts.emplace_back(v->WebPath, v->PhysicalPath);
    EXPECT_EQ(virts,
              (std::vector<std::pair<std::string, std::string>>{{"/", "C:/Apache24/htdocs"},
                                                                {"/self", "${SELF}/x/y"},
                                                                {"/many", "${TOO}"},
                                                                {"/name", "expanded-name"}}));
}

// httpd reads directive names in any letter case, Define and UnDefine too.
TEST(ApacheParseLine, DefineAndUndefineInAnyLetterCase) {
    ApacheConfFiles files;
    ApacheVariables vars;
    // ServerName and ServerAdmin read HOST and ADMIN before HOST is undefined. DOCS was defined
    // but is only used after its UnDefine, so it shows as written, like HOST.
    auto record = Parse(
        "define HOST www.example.test\n"
        "DEFINE ADMIN admin@example.test\n"
        "Define DOCS C:/htdocs\n"
        "ServerRoot C:/Apache24\n"
        "ServerName ${HOST}\n"
        "ServerAdmin ${ADMIN}\n"
        "undefine HOST\n"
        "UNDEFINE DOCS\n"
        "Alias /host ${HOST}\n"
        "Alias /docs ${DOCS}\n",
        files, vars);
    // There is no DocumentRoot, so the main application has no path and holds only the two
    // Aliases.
    EXPECT_EQ(Describe(record),
              "site www.example.test | C:\\Apache24\\conf\\httpd.conf | admin@example.test\n"
              "  app \n"
              "    virt /host -> ${HOST}\n"
              "    virt /docs -> ${DOCS}\n");
}

// However the Defines feed on each other, what the variables add is bounded:
// a line that would pass a bound is not read, and the lines after it are.
TEST(ApacheParseLine, ExpansionIsBounded) {
    ApacheConfFiles files;
    ApacheVariables vars;
    std::string text = "Define A x\n";
    // Each Define doubles A, so after k accepted lines A holds 2^k characters. The fourteenth
    // makes 16384, half of kMaxLine; the fifteenth would make the expanded line pass kMaxLine,
    // 32768 characters, and is refused.
    for (int i = 0; i < 64; ++i) text += "Define A ${A}${A}\n";
    text += "ServerRoot C:/Apache24\nServerName ${A}\nServerAdmin admin@${B}\n";
    // A refused Define leaves A as it was, so every later doubling is refused in the same way.
    // ServerName gets the 16384-character value, and the undefined B stays as written.
    auto record = Parse(text, files, vars);
    ASSERT_EQ(record.Sites.size(), 1u);
    // Fourteen doublings make 16384 characters; the next line would pass
    // the bound, and so would each one after it.
    EXPECT_EQ(record.Sites[0]->Name, std::string(ApacheVariables::kMaxLine / 2, 'x'));
    EXPECT_EQ(record.Sites[0]->ServerAdmin, "admin@${B}");
    EXPECT_EQ(vars.Refused(), 64 - 14);

    // Many lines each short enough: the configuration's total is bounded.
    ApacheVariables total;
    // A is 8192 characters, so each A<i> line expands to 16384, within the line bound. Each such
    // line adds about that much to the configuration's total, so no more than kMaxGrowth / 16384
    // of the thousand lines can be kept before the total bound refuses the rest.
    text = "Define A " + std::string(ApacheVariables::kMaxLine / 4, 'a') + "\n";
    for (int i = 0; i < 1000; ++i) text += "Define A" + std::to_string(i) + " ${A}${A}\n";
    Parse(text, files, total);
    EXPECT_GT(total.Refused(), 0);
    EXPECT_LE(1000 - total.Refused(),
              static_cast<int64_t>(ApacheVariables::kMaxGrowth / (ApacheVariables::kMaxLine / 2)));
}

types::ServiceData Service(const std::string& name, const std::string& path) {
    // The path is the whole command line, quotes and arguments included, which GetApache must
    // split to find the executable.
    types::ServiceData s;
    s.ServiceName = name;
    s.DisplayName = name;
    s.Path = path;
    return s;
}

struct ApacheRig : AppRig {
    // One Apache service and the "-V" answer for its executable. The answer is keyed on the
    // lower-case path, so GetApache runs the executable folded to lower case. The root C:/Apache24
    // and the file conf/httpd.conf lead to the main file "C:\Apache24\conf\httpd.conf", whose
    // "type" answer each test adds as it needs.
    ApacheRig() {
        module->Services.push_back(
            Service("Apache2.4", "\"C:\\Apache24\\bin\\httpd.exe\" -k runservice"));
        fake->exec["c:\\apache24\\bin\\httpd.exe -V"] =
            "Server version: Apache/2.4.58 (Win64)\r\n"
            "Server MPM:     WinNT\r\n"
            " -D APR_HAS_MMAP\r\n"
            " -D HTTPD_ROOT=\"C:/Apache24\"\r\n"
            " -D SERVER_CONFIG_FILE=\"conf/httpd.conf\"\r\n";
    }
    // Counts exact matches among the commands run, so a command spelled another way is not
    // counted.
    size_t Runs(const std::string& command) const {
        return std::count(fake->ran.begin(), fake->ran.end(), command);
    }
};

TEST(GetApache, ReadsEachIncludedFileOnce) {
    ApacheRig rig;
    rig.settings.DiscoveryOptions.StoreApplicationsConfigFiles = true;
    // The main file is typed under the root from "-V", keeping its case. Of its three includes,
    // the folder pattern is never typed (see the '*' check below), and the missing file is typed
    // once.
    rig.fake->exec["type C:\\Apache24\\conf\\httpd.conf"] =
        "ServerRoot \"C:/Apache24\"\r\nListen 80\r\n"
        "Include conf/extra/vhosts.conf\r\n"
        "IncludeOptional conf/sites/\r\n"
        "Include D:/missing.conf\r\n";
    // The cycle back to the main file, spelled differently, ends.
    // Relative includes join the install folder, which is lower case.
    rig.fake->exec["type c:\\apache24\\conf\\extra\\vhosts.conf"] =
        "<VirtualHost 10.0.0.1:443>\r\nServerName v.example.test\r\n</VirtualHost>\r\n"
        "Include C:/APACHE24/conf/../conf/httpd.conf\r\n";
    rig.fake->exec["type D:\\missing.conf"] = "The system cannot find the path specified.";
    auto record = rig.module->GetApache();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Name, "Apache HTTP Server");
    ASSERT_EQ(record->Services.size(), 1u);
    EXPECT_EQ(record->Services[0]->ServiceName, "Apache2.4");
    // The cycle's include, "C:/APACHE24/conf/../conf/httpd.conf", cleans and folds to the main
    // file's key, so neither spelling is typed a second time.
    EXPECT_EQ(rig.Runs("type C:\\Apache24\\conf\\httpd.conf"), 1u);
    EXPECT_EQ(rig.Runs("type c:\\apache24\\conf\\httpd.conf"), 0u);
    EXPECT_EQ(rig.Runs("type c:\\apache24\\conf\\extra\\vhosts.conf"), 1u);
    EXPECT_EQ(rig.Runs("type D:\\missing.conf"), 1u);
    // The "conf/sites/" include became a "*" pattern, and no command run carries it.
    for (const auto& r : rig.fake->ran) EXPECT_EQ(r.find('*'), std::string::npos) << r;
    ASSERT_EQ(record->Sites.size(), 2u);
    EXPECT_EQ(record->Sites[0]->Name, "C:/Apache24");
    EXPECT_EQ(record->Sites[1]->Name, "v.example.test");
    // A site's Description is the path of the file that opened the site, spelled as it was queued.
    EXPECT_EQ(record->Sites[1]->Description, "c:\\apache24\\conf\\extra\\vhosts.conf");
    std::vector<std::string> captured;
    // With StoreApplicationsConfigFiles set, the record keeps the texts of the two files that gave
    // configuration, under their queued names and in the order read; the missing file is not among
    // them.
    for (const auto& [name, text] : record->TextConfigFiles) captured.push_back(name);
    EXPECT_EQ(captured, (std::vector<std::string>{"C:\\Apache24\\conf\\httpd.conf",
                                                  "c:\\apache24\\conf\\extra\\vhosts.conf"}));
    // Not ok: in this run one included file answered with an error text and a folder pattern was
    // never read.
    EXPECT_EQ(rig.Score("app.webserver.apache"), "partial");
}

// The httpd.conf of the Windows build most installs use names its root once,
// in a Define, and every path through it; an included file's Defines hold
// for the lines after its Include; a name that no Define sets comes from the
// environment, when the agent reads its own machine.
TEST(GetApache, ExpandsVariablesInEveryFile) {
    for (const bool local : {true, false}) {
        ApacheRig rig;
        // The environment lookup is used only when the fake connector reports local support;
        // otherwise ${DATA_DIR} is left as written.
        rig.fake->supported = local ? connectors::SupportLocal : 0;
        rig.module->Environment = [](const std::string& name) -> std::optional<std::string> {
            if (name == "DATA_DIR") return std::string("E:/data");
            return std::nullopt;
        };
        // The includes name their files through ${SRVROOT}, which expands to "c:/Apache24", so the
        // typed paths keep that case and use "\" separators.
        rig.fake->exec["type C:\\Apache24\\conf\\httpd.conf"] =
            "Define SRVROOT \"c:/Apache24\"\r\n"
            "\r\n"
            "ServerRoot \"${SRVROOT}\"\r\n"
            "Listen 80\r\n"
            "ServerName localhost:80\t \r\n"
            "DocumentRoot \"${SRVROOT}/htdocs\"\r\n"
            "<Directory \"${SRVROOT}/htdocs\">\r\n"
            "    Require all granted\r\n"
            "</Directory>\r\n"
            "Include \"${SRVROOT}/conf/extra/httpd-defines.conf\"\r\n"
            "Alias /shop \"${SHOP}\"\r\n"
            "Include \"${SRVROOT}/conf/extra/httpd-vhosts.conf\"\r\n";
        rig.fake->exec["type c:\\Apache24\\conf\\extra\\httpd-defines.conf"] =
            "Define SHOP \"D:/web/shop\"\r\n";
        rig.fake->exec["type c:\\Apache24\\conf\\extra\\httpd-vhosts.conf"] =
            "<VirtualHost *:80>\r\n"
            "    ServerAdmin webmaster@dummy-host.example.com\r\n"
            "    DocumentRoot \"${SRVROOT}/docs/dummy-host.example.com\"\r\n"
            "    ServerName dummy-host.example.com\r\n"
            "    Alias /data \"${DATA_DIR}/files\"\r\n"
            "</VirtualHost>\r\n";
        auto record = rig.module->GetApache();
        ASSERT_TRUE(record);
        // No command that ran still carries a "$": every path was expanded before it was typed.
        for (const auto& r : rig.fake->ran) EXPECT_EQ(r.find('$'), std::string::npos) << r;
        EXPECT_EQ(rig.Runs("type c:\\Apache24\\conf\\extra\\httpd-vhosts.conf"), 1u);
        ASSERT_EQ(record->Sites.size(), 2u);
        const auto& main = *record->Sites[0];
        // The trailing tab and blank after "localhost:80" are not part of the name, and the
        // Directory section with its Require adds nothing.
        EXPECT_EQ(main.Name, "localhost:80");
        ASSERT_EQ(main.Apps.size(), 1u);
        EXPECT_EQ(main.Apps[0]->WebPath, "c:/Apache24/htdocs");
        std::vector<std::pair<std::string, std::string>> virts;
        for (const auto& v : main.Apps[0]->Virts) virts.emplace_back(v->WebPath, v->PhysicalPath);
        // The "/shop" Alias sits in the main file after the Include of the file that defines SHOP,
        // and it gets "D:/web/shop".
        EXPECT_EQ(virts, (std::vector<std::pair<std::string, std::string>>{
                             {"/", "c:/Apache24/htdocs"}, {"/shop", "D:/web/shop"}}));
        const auto& vhost = *record->Sites[1];
        EXPECT_EQ(vhost.Name, "dummy-host.example.com");
        EXPECT_EQ(vhost.ServerAdmin, "webmaster@dummy-host.example.com");
        ASSERT_EQ(vhost.Apps.size(), 1u);
        EXPECT_EQ(vhost.Apps[0]->WebPath, "c:/Apache24/docs/dummy-host.example.com");
        ASSERT_EQ(vhost.Apps[0]->Virts.size(), 2u);
        // The virtual host's second directory: the first is "/" from its DocumentRoot.
        EXPECT_EQ(vhost.Apps[0]->Virts[1]->PhysicalPath,
                  local ? "E:/data/files" : "${DATA_DIR}/files");
        // The score is ok in both runs: a name left as written does not lower it.
        EXPECT_EQ(rig.Score("app.webserver.apache"), "ok");
    }
}

// XAMPP's httpd.conf includes files whose Aliases stand outside any site
// (its autoindex, errordoc and XAMPP's own files): directives the record has
// no place for, not faults of the discoverer.
TEST(GetApache, DirectivesOutsideTheSitesAreNoFaults) {
    AppRig rig;
    rig.module->Services.push_back(
        Service("Apache2.4", "\"C:\\xampp\\apache\\bin\\httpd.exe\" -k runservice"));
    // This root has no drive; the main file is typed from the install folder, "c:\xampp\apache".
    rig.fake->exec["c:\\xampp\\apache\\bin\\httpd.exe -V"] =
        "Server version: Apache/2.4.58 (Win64)\r\n"
        " -D HTTPD_ROOT=\"/xampp/apache\"\r\n"
        " -D SERVER_CONFIG_FILE=\"conf/httpd.conf\"\r\n";
    // IfModule sections are not evaluated: the Include inside one is read like any other and gives
    // the second site.
    rig.fake->exec["type c:\\xampp\\apache\\conf\\httpd.conf"] =
        "Define SRVROOT \"/xampp/apache\"\r\n"
        "ServerRoot \"/xampp/apache\"\r\n"
        "Listen 80\r\n"
        "ServerAdmin postmaster@localhost\r\n"
        "ServerName localhost:80\r\n"
        "DocumentRoot \"/xampp/htdocs\"\r\n"
        "Include conf/extra/httpd-autoindex.conf\r\n"
        "Include conf/extra/httpd-errordoc.conf\r\n"
        "Include \"conf/extra/httpd-xampp.conf\"\r\n"
        "<IfModule ssl_module>\r\n"
        "Include conf/extra/httpd-ssl.conf\r\n"
        "</IfModule>\r\n";
    rig.fake->exec["type c:\\xampp\\apache\\conf\\extra\\httpd-autoindex.conf"] =
        "IndexOptions FancyIndexing HTMLTable VersionSort\r\n"
        "Alias /icons/ \"/xampp/apache/icons/\"\r\n";
    rig.fake->exec["type c:\\xampp\\apache\\conf\\extra\\httpd-errordoc.conf"] =
        "<IfModule negotiation_module>\r\n"
        "<IfModule include_module>\r\n"
        "    Alias /error/ \"/xampp/apache/error/\"\r\n"
        "</IfModule>\r\n"
        "</IfModule>\r\n";
    rig.fake->exec["type c:\\xampp\\apache\\conf\\extra\\httpd-xampp.conf"] =
        "<IfModule alias_module>\r\n"
        "    Alias /phpmyadmin \"/xampp/phpMyAdmin/\"\r\n"
        "    Alias /webalizer \"/xampp/webalizer/\"\r\n"
        "    Alias /licenses \"/xampp/licenses/\"\r\n"
        "</IfModule>\r\n";
    rig.fake->exec["type c:\\xampp\\apache\\conf\\extra\\httpd-ssl.conf"] =
        "Listen 443\r\n"
        "<VirtualHost _default_:443>\r\n"
        "DocumentRoot \"/xampp/htdocs\"\r\n"
        "ServerName www.example.com:443\r\n"
        "SSLCertificateFile \"conf/ssl.crt/server.crt\"\r\n"
        "SSLCertificateKeyFile \"conf/ssl.key/server.key\"\r\n"
        "</VirtualHost>\r\n";
    auto record = rig.module->GetApache();
    ASSERT_TRUE(record);
    // None of the Aliases that found no site made the module panic.
    EXPECT_EQ(rig.module->panics, 0);
    ASSERT_EQ(record->Sites.size(), 2u);
    EXPECT_EQ(record->Sites[0]->Name, "localhost:80");
    ASSERT_EQ(record->Sites[0]->Apps.size(), 1u);
    // The main site keeps only the "/" directory from its DocumentRoot: the Aliases of the
    // included files, none of which opens a site, are dropped.
    EXPECT_EQ(record->Sites[0]->Apps[0]->Virts.size(), 1u);
    EXPECT_EQ(record->Sites[1]->Name, "www.example.com:443");
    ASSERT_EQ(record->Sites[1]->Bindings.size(), 1u);
    EXPECT_EQ(record->Sites[1]->Bindings[0]->Binding, "_default_:443");
    EXPECT_EQ(record->Sites[1]->Bindings[0]->Certificate, "conf/ssl.crt/server.crt");
    EXPECT_EQ(record->Sites[1]->Bindings[0]->CertificateKey, "conf/ssl.key/server.key");
    EXPECT_EQ(rig.Score("app.webserver.apache"), "ok");
}

// Lines continued with a backslash are read as one directive in every file,
// and the SSL include's "</virtualhost>" ends its virtual host: the Alias
// after it has no site in that file and is passed over.
TEST(GetApache, ReadsContinuedLinesAndClosersInAnyCase) {
    ApacheRig rig;
    // The continued ServerName, DocumentRoot and Include each join into one directive, and the
    // Include inside IfModule still queues the SSL file.
    rig.fake->exec["type C:\\Apache24\\conf\\httpd.conf"] =
        "Define SRVROOT \"C:/Apache24\"\r\n"
        "ServerRoot \"${SRVROOT}\"\r\n"
        "Listen 80\r\n"
        "ServerName \\\r\n"
        "    www.example.com:80\r\n"
        "DocumentRoot \\\r\n"
        "\"${SRVROOT}/htdocs\"\r\n"
        "<IfModule ssl_module>\r\n"
        "Include \\\r\n"
        "  conf/extra/httpd-ssl.conf\r\n"
        "</IfModule>\r\n";
    // SRVROOT, defined in the main file, expands here too, and the continued SSLCertificateFile
    // joins its indented quoted path. Listen 443 and the cipher line add no site or binding from
    // this file, and the Alias after the lower-case closer is dropped.
    rig.fake->exec["type c:\\apache24\\conf\\extra\\httpd-ssl.conf"] =
        "Listen 443\r\n"
        "SSLCipherSuite HIGH:MEDIUM:!MD5:!RC4:!3DES\r\n"
        "<VirtualHost _default_:443>\r\n"
        "DocumentRoot \"${SRVROOT}/htdocs\"\r\n"
        "ServerName www.example.com:443\r\n"
        "SSLCertificateFile \\\r\n"
        "    \"${SRVROOT}/conf/server.crt\"\r\n"
        "SSLCertificateKeyFile \"${SRVROOT}/conf/server.key\"\r\n"
        "</virtualhost>\r\n"
        "Alias /manual \"${SRVROOT}/manual\"\r\n";
    auto record = rig.module->GetApache();
    ASSERT_TRUE(record);
    // The SSL site's Description is the lower-case path built from the install folder; the main
    // site's is the root's spelling.
    EXPECT_EQ(Describe(*record),
              "site www.example.com:80 | C:\\Apache24\\conf\\httpd.conf | \n"
              "  binding 80 |  |  | \n"
              "  app C:/Apache24/htdocs\n"
              "    virt / -> C:/Apache24/htdocs\n"
              "site www.example.com:443 | c:\\apache24\\conf\\extra\\httpd-ssl.conf | \n"
              "  binding _default_:443 |  | C:/Apache24/conf/server.crt | "
              "C:/Apache24/conf/server.key\n"
              "  app C:/Apache24/htdocs\n"
              "    virt / -> C:/Apache24/htdocs\n");
    EXPECT_EQ(rig.Score("app.webserver.apache"), "ok");
}

// "httpd -V" of the Windows build most installs use, as it prints it: the
// compiled root has no drive.
constexpr char kStockSettings[] =
    "Server version: Apache/2.4.58 (Win64)\r\n"
    "Apache Lounge VS17 Server built:   Oct 17 2023 11:49:34\r\n"
    "Server's Module Magic Number: 20120211:129\r\n"
    "Server loaded:  APR 1.7.4, APR-UTIL 1.6.3, PCRE 10.42 2022-12-11\r\n"
    "Compiled using: APR 1.7.4, APR-UTIL 1.6.3, PCRE 10.42 2022-12-11\r\n"
    "Architecture:   64-bit\r\n"
    "Server MPM:     WinNT\r\n"
    "  threaded:     yes (fixed thread count)\r\n"
    "    forked:     no\r\n"
    "Server compiled with....\r\n"
    " -D APR_HAS_SENDFILE\r\n"
    " -D APR_HAS_MMAP\r\n"
    " -D APR_HAVE_IPV6 (IPv4-mapped addresses disabled)\r\n"
    " -D APR_HAS_OTHER_CHILD\r\n"
    " -D AP_HAVE_RELIABLE_PIPED_LOGS\r\n"
    " -D DYNAMIC_MODULE_LIMIT=256\r\n"
    " -D HTTPD_ROOT=\"/apache24\"\r\n"
    " -D SUEXEC_BIN=\"/apache24/bin/suexec\"\r\n"
    " -D DEFAULT_PIDLOG=\"logs/httpd.pid\"\r\n"
    " -D DEFAULT_ERRORLOG=\"logs/error.log\"\r\n"
    " -D AP_TYPES_CONFIG_FILE=\"conf/mime.types\"\r\n"
    " -D SERVER_CONFIG_FILE=\"conf/httpd.conf\"\r\n";

// The head of the stock httpd.conf with its root moved to drive D.
constexpr char kStockConfig[] =
    "#\r\n"
    "# This is the main Apache HTTP server configuration file.\r\n"
    "#\r\n"
    "Define SRVROOT \"D:/Apache24\"\r\n"
    "\r\n"
    "ServerRoot \"${SRVROOT}\"\r\n"
    "\r\n"
    "#Listen 12.34.56.78:80\r\n"
    "Listen 80\r\n"
    "ServerAdmin admin@example.com\r\n"
    "ServerName www.example.com:80\r\n"
    "DocumentRoot \"${SRVROOT}/htdocs\"\r\n";

TEST(GetApache, ReadsTheMainFileOnTheInstallDrive) {
    AppRig rig;
    rig.module->Services.push_back(
        Service("Apache2.4", "\"D:\\Apache24\\bin\\httpd.exe\" -k runservice"));
    // The "-V" answer gives the drive-less root "/apache24", which names the same file as the
    // install folder's "d:\apache24\conf\httpd.conf", and only that drive-qualified spelling is
    // typed.
    rig.fake->exec["d:\\apache24\\bin\\httpd.exe -V"] = kStockSettings;
    rig.fake->exec["type d:\\apache24\\conf\\httpd.conf"] = kStockConfig;
    auto record = rig.module->GetApache();
    ASSERT_TRUE(record);
    EXPECT_EQ(
        std::count(rig.fake->ran.begin(), rig.fake->ran.end(), "type \\apache24\\conf\\httpd.conf"),
        0);
    ASSERT_EQ(record->Sites.size(), 1u);
    EXPECT_EQ(record->Sites[0]->Name, "www.example.com:80");
    EXPECT_EQ(record->Sites[0]->Description, "d:\\apache24\\conf\\httpd.conf");
    ASSERT_EQ(record->Sites[0]->Bindings.size(), 1u);
    EXPECT_EQ(record->Sites[0]->Bindings[0]->Binding, "80");
    EXPECT_EQ(rig.Score("app.webserver.apache"), "ok");
}

// Once a record comes of the settings, its score is that of the reads of its
// configuration: the "-V" runs do not count, whatever they answered.
TEST(GetApache, ScoreOfARecordIsItsConfigurationReads) {
    {
        // The settings were read, the main file was not.
        ApacheRig rig;
        // The rig has no "type" answer, so reading the main file fails; a record still comes back,
        // with no sites.
        auto record = rig.module->GetApache();
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->Sites.empty());
        EXPECT_EQ(rig.Score("app.webserver.apache"), "failed");
    }
    {
        // Of two servers, one answered "-V" with nothing, the other gave the
        // record, whose main file was not read.
        ApacheRig rig;
        rig.module->Services.push_back(
            Service("Apache2.2", "C:\\Apache22\\bin\\httpd.exe -k runservice"));
        // An empty "-V" answer: this server gives no record, but its "-V" still runs exactly once.
        rig.fake->exec["c:\\apache22\\bin\\httpd.exe -V"] = "";
        auto record = rig.module->GetApache();
        ASSERT_TRUE(record);
        EXPECT_EQ(std::count(rig.fake->ran.begin(), rig.fake->ran.end(),
                             "c:\\apache22\\bin\\httpd.exe -V"),
                  1);
        EXPECT_EQ(rig.Score("app.webserver.apache"), "failed");
    }
    {
        // The main file read: "ok", though the other server's "-V" failed.
        ApacheRig rig;
        rig.module->Services.push_back(
            Service("Apache2.2", "C:\\Apache22\\bin\\httpd.exe -k runservice"));
        // Only the main file answers, and that alone makes the score ok.
        rig.fake->exec["type C:\\Apache24\\conf\\httpd.conf"] = "Listen 80\r\n";
        ASSERT_TRUE(rig.module->GetApache());
        EXPECT_EQ(rig.Score("app.webserver.apache"), "ok");
    }
}

// Each bundle's layout as its service names it: the main file and the files
// it includes relative to the server root are read from the install folder.
TEST(GetApache, ReadsTheConfigurationOfEveryBundle) {
    struct Case {
        const char* service;  // the service's program path
        const char* exe;      // the executable asked for "-V"
        const char* install;  // the folder of the main file and relative includes
    };
    // The executable asked for "-V" is the service path's executable folded to lower case, whether
    // the path is quoted or not. The last case has no bin folder, so the executable's own folder
    // is the install folder.
    const Case cases[] = {
        {R"("C:\Apache24\bin\httpd.exe" -k runservice)", R"(c:\apache24\bin\httpd.exe)",
         R"(c:\apache24)"},
        {R"("C:\xampp\apache\bin\httpd.exe" -k runservice)", R"(c:\xampp\apache\bin\httpd.exe)",
         R"(c:\xampp\apache)"},
        {R"("c:\wamp64\bin\apache\apache2.4.54\bin\httpd.exe" -k runservice)",
         R"(c:\wamp64\bin\apache\apache2.4.54\bin\httpd.exe)",
         R"(c:\wamp64\bin\apache\apache2.4.54)"},
        {R"("C:\laragon\bin\apache\httpd-2.4.54-win64-VS16\bin\httpd.exe" -k runservice)",
         R"(c:\laragon\bin\apache\httpd-2.4.54-win64-vs16\bin\httpd.exe)",
         R"(c:\laragon\bin\apache\httpd-2.4.54-win64-vs16)"},
        {R"(C:\binaries\apache24\bin\httpd.exe -k runservice)",
         R"(c:\binaries\apache24\bin\httpd.exe)", R"(c:\binaries\apache24)"},
        {R"("D:\Apache2\httpd.exe" -k runservice)", R"(d:\apache2\httpd.exe)", R"(d:\apache2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.service);
        const std::string dir = c.install;
        AppRig rig;
        rig.module->Services.push_back(Service("Apache2.4", c.service));
        // kStockSettings names the drive-less root "/apache24" for every layout, so each main file
        // here is found under the install folder rather than under that root.
        rig.fake->exec[std::string(c.exe) + " -V"] = kStockSettings;
        rig.fake->exec["type " + dir + "\\conf\\httpd.conf"] =
            "ServerRoot \"" + dir +
            "\"\r\nListen 80\r\nServerName localhost:80\r\n"
            "Include conf/extra/httpd-vhosts.conf\r\n";
        // The relative Include joins the install folder too, so the second site's Description lies
        // under it.
        rig.fake->exec["type " + dir + "\\conf\\extra\\httpd-vhosts.conf"] =
            "<VirtualHost *:80>\r\nServerName site.test\r\n</VirtualHost>\r\n";
        auto record = rig.module->GetApache();
        ASSERT_TRUE(record);
        ASSERT_EQ(record->Sites.size(), 2u);
        EXPECT_EQ(record->Sites[0]->Name, "localhost:80");
        EXPECT_EQ(record->Sites[1]->Name, "site.test");
        EXPECT_EQ(record->Sites[1]->Description, dir + "\\conf\\extra\\httpd-vhosts.conf");
        EXPECT_EQ(rig.Score("app.webserver.apache"), "ok");
    }
}

// A found service with no program path (a process row), a path that names
// no server program, or a server whose "-V" answer names neither its root nor
// its configuration file, gives nothing to read: the score says so, as it
// does for the other discoverers' services without a program path.
TEST(GetApache, AServiceWithNothingToReadIsPartial) {
    struct Case {
        const char* name;
        std::vector<types::ServiceData> services;
        std::map<std::string, std::string> exec;
        const char* score;
    };
    // The rows hold a service without a path, a path whose program is no server, a "-V" answer
    // naming neither HTTPD_ROOT nor SERVER_CONFIG_FILE, an empty answer, and two mixes of a
    // service with no path beside one whose "-V" gives too little or fails.
    const Case cases[] = {
        {"no path", {Service("Apache2.4", "")}, {}, "partial"},
        {"no program", {Service("Apache2.4", R"(C:\svc\runner.exe)")}, {}, "partial"},
        {"settings without a root or a file",
         {Service("Apache2.4", R"("C:\Apache24\bin\httpd.exe" -k runservice)")},
         {{R"(c:\apache24\bin\httpd.exe -V)",
           "Server version: Apache/2.4.58\r\n"
           " -D APR_HAS_MMAP\r\n"}},
         "partial"},
        {"empty settings",
         {Service("Apache2.4", R"("C:\Apache24\bin\httpd.exe" -k runservice)")},
         {{R"(c:\apache24\bin\httpd.exe -V)", ""}},
         "partial"},
        {"beside settings without a root",
         {Service("Apache2.4", ""), Service("Apache2.2", R"(C:\Apache22\bin\httpd.exe)")},
         {{R"(c:\apache22\bin\httpd.exe -V)", "Server version: Apache/2.2.34"}},
         "partial"},
        {"beside failed settings",
         {Service("Apache2.4", ""), Service("Apache2.2", R"(C:\Apache22\bin\httpd.exe)")},
         {},
         "partial"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppRig rig;
        rig.module->Services = c.services;
        rig.fake->exec = c.exec;
        // No row gives a record, and any command that ran is a "-V": no "type" was ever issued.
        EXPECT_FALSE(rig.module->GetApache());
        for (const auto& r : rig.fake->ran) EXPECT_NE(r.find(" -V"), std::string::npos) << r;
        EXPECT_EQ(rig.Score("app.webserver.apache"), c.score);
    }
}

// The lines that the variables refuse are logged with the bound they pass;
// an undefined name is logged as written, an empty one as "${}".
TEST(GetApache, LogsWhatTheVariablesRefused) {
    ApacheRig rig;
    const std::string logDir = testsupport::ScratchDir("apache_variables");
    nvxlogger::Options opt;
    // Synchronous, so the messages are written before EndLogger returns and the log file is read.
    opt.synchronous = true;
    opt.unifiedLogFile = true;
    rig.module->Logger = nvxlogger::NvxLogger::NewLogger(logDir, "apache", opt);
    ASSERT_TRUE(rig.module->Logger) << "set-up: the logger";
    // A is 8192 characters, so the ServerAdmin line with five copies, 40960, passes the line bound
    // and is the one line of the first message; ${} and ${NOPE} are left as written.
    std::string conf = "Define A " + std::string(ApacheVariables::kMaxLine / 4, 'a') + "\r\n" +
                       "ServerRoot C:/Apache24\r\nServerAdmin ${A}${A}${A}${A}${A}\r\n" +
                       "Alias /empty ${}\r\nAlias /nope ${NOPE}\r\n";
    // Each Define adds twice the value less its own text: the configuration's
    // bound is passed after 256 of them.
    const int defines = 400;
    for (int i = 0; i < defines; ++i) conf += "Define B" + std::to_string(i) + " ${A}${A}\r\n";
    rig.fake->exec["type C:\\Apache24\\conf\\httpd.conf"] = conf;
    auto record = rig.module->GetApache();
    rig.module->Logger->EndLogger();
    ASSERT_TRUE(record);
    // Partial here, where lines were refused, while undefined names alone left the score ok in the
    // tests above.
    EXPECT_EQ(rig.Score("app.webserver.apache"), "partial");
    const std::string log = testsupport::LogMessages(logDir + "/apache.log");
    // The comment's arithmetic in code: added is the 16384 characters of one expansion less the
    // eight of "${A}${A}", kept is how many such lines fit in kMaxGrowth, and the rest of the 400
    // are counted in the second message.
    const size_t added = ApacheVariables::kMaxLine / 2 - std::string("${A}${A}").size();
    const int64_t kept = static_cast<int64_t>(ApacheVariables::kMaxGrowth / added);
    EXPECT_NE(log.find("app.webserver.apache: 1 configuration lines not read: their variables "
                       "expand past 32768 characters\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("app.webserver.apache: " + std::to_string(defines - kept) +
                       " configuration lines not read: their variables would add more than "
                       "4194304 characters to the configuration\n"),
              std::string::npos)
        << log;
    // The undefined names come in one message, the empty one written as "${}".
    EXPECT_NE(log.find("app.webserver.apache: configuration variables not defined, left as "
                       "written: ${}, NOPE\n"),
              std::string::npos)
        << log;
}

TEST(GetApache, NothingWithoutTheServiceOrTheSettings) {
    {
        AppRig rig;
        // No service: nothing is run, and no score is recorded, which reads as the empty string.
        EXPECT_FALSE(rig.module->GetApache());
        EXPECT_TRUE(rig.fake->ran.empty());
        EXPECT_EQ(rig.Score("app.webserver.apache"), "");
    }
    {
        // A program others may change is not run.
        ApacheRig rig;
        // With the rig's flag cleared, GetApache runs no command, not even "-V", and the score is
        // failed.
        rig.trusted = false;
        EXPECT_FALSE(rig.module->GetApache());
        EXPECT_TRUE(rig.fake->ran.empty());
        EXPECT_EQ(rig.Score("app.webserver.apache"), "failed");
    }
}

}  // namespace
}  // namespace quillet::windows
