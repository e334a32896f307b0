#include <gtest/gtest.h>

#include "pkg/agent-types/modules/windows/app_fake_test.h"
#include "pkg/agent-types/modules/windows/db_discovery.h"
#include "test/support/testsupport.h"

namespace quillet::windows {
namespace {

using testing::AppRig;
using testing::RegistryNode;
using testing::Svc;
using windata::NetRegistryData;

std::string Data(const std::string& name) {
    return testsupport::ReadFile(
        testsupport::SourcePath("pkg/agent-types/modules/windows/testdata/" + name));
}

void MongoDBRig(AppRig& rig, const std::string& configText) {
    rig.Vendor({"MongoDB"});
    rig.fake->registry["HKLM\\SOFTWARE\\%sMongoDb\\Server"] = RegistryNode(
        "", {},
        {RegistryNode("Server", {},
                      {RegistryNode("4.4", {{"Edition", "MongoDB 4.4.29 Community"}})})});
    rig.module->Services = {
        Svc("MongoDB", "MongoDB",
            "D:\\MongoDB\\bin\\mongod.exe --config D:\\MongoDB\\mongod.cfg --service")};
    rig.fake->exec["type D:\\MongoDB\\mongod.cfg"] = configText;
}

TEST(MySQLDefaultsFile, CommandLines) {
    const std::pair<const char*, const char*> cases[] = {
        {R"("C:\Program Files\MySQL\bin\mysqld.exe" --defaults-file="C:\ProgramData\My SQL\my.ini" MySQL80)",
         R"(C:\ProgramData\My SQL\my.ini)"},
        {R"(C:\mysql\bin\mysqld.exe --defaults-file=C:\my.ini MySQL)", R"(C:\my.ini)"},
        {R"(mysqld --defaults-file=C:\my.ini)", R"(C:\my.ini)"},
        {R"(mysqld --defaults-file="C:\unclosed\my.ini)", R"(C:\unclosed\my.ini)"},
        {R"(mysqld MySQL)", ""},
    };
    for (const auto& [line, want] : cases) EXPECT_EQ(MySQLDefaultsFile(line), want) << line;
}

TEST(MongoConfigFile, CommandLines) {
    const std::pair<const char*, const char*> cases[] = {
        {R"("C:\Program Files\MongoDB\Server\7.0\bin\mongod.exe" --config "C:\Program Files\MongoDB\Server\7.0\bin\mongod.cfg" --service)",
         R"(C:\Program Files\MongoDB\Server\7.0\bin\mongod.cfg)"},
        {R"(mongod.exe --config C:\mongo\mongod.cfg --service)", R"(C:\mongo\mongod.cfg)"},
        {R"(mongod.exe --config=C:\mongod.cfg)", ""},
        {R"(mongod.exe --config "C:\mongod.cfg" --service)", R"(C:\mongod.cfg)"},
        {R"(mongod.exe --config "C:\mongod.cfg)", R"("C:\mongod.cfg)"},
        {R"(mongod.exe --config)", ""},
    };
    for (const auto& [line, want] : cases) EXPECT_EQ(MongoConfigFile(line), want) << line;
}

// The options of the server's groups: [mysqld], also [server] (and for a
// MariaDB server [mariadb] and [mariadbd]), whatever their case; an option
// written with the loose- prefix (which only asks for no error when the
// server does not know it) is the option itself.
TEST(ParseMyIni, SectionsAndKeys) {
    struct Case {
        const char* text;
        const char* port;
        const char* dataPath;
    };
    const Case cases[] = {
        {"[client]\r\nport=3307\r\n\r\n[mysqld]\r\n# The TCP/IP Port\r\nport=3306\r\n"
         "datadir=D:/data\r\nbasedir=\"C:/Program Files/MySQL/MySQL Server 8.0/\"\r\n",
         "3306", "D:/data"},
        {"[MYSQLD]\nport = 3310\n", "3310", ""},
        {"[client]\nport=3306\ndatadir=D:/x\n", "", ""},
        {"[mysqld]\nskip-networking\nport=\n[mysqldump]\nport=1\n", "", ""},
        // The server's other groups; the last of a key wins.
        {"[server]\r\nport=3307\r\ndatadir=D:/server\r\n", "3307", "D:/server"},
        {"[SERVER]\nport=3307\n[mysqld]\nport=3308\n", "3308", ""},
        {"[mysqld]\nport=3308\n[server]\nport=3307\n", "3307", ""},
        {"[mariadb]\r\nport=3311\r\ndatadir=D:/maria\r\n", "3311", "D:/maria"},
        {"[MariaDBd]\nport=3312\n", "3312", ""},
        {"[mysqld]\nport=3308\n[mariadb]\nport=3311\n[client-mariadb]\nport=1\n", "3311", ""},
        // loose- options.
        {"[mysqld]\nloose-port=3309\nloose_datadir = \"E:/my data\"\n", "3309", "E:/my data"},
        {"[server]\nloose-port = 3310  # moved\n", "3310", ""},
        {"[client]\nloose-port=1\n[mysqld_safe]\nloose-port=2\n", "", ""},
        {"[mysqld]\nloose-=1\nloose-loose-port=2\nloose-portx=3\n", "", ""},
    };
    for (const auto& c : cases) {
        auto f = ParseMyIni(c.text);
        EXPECT_EQ(f.port, c.port) << c.text;
        EXPECT_EQ(f.dataPath, c.dataPath) << c.text;
    }
}

TEST(ParseMyIni, HandKeptFiles) {
    // XAMPP's file quotes its paths; a hand-edited one doubles its
    // backslashes, which the server reads as one, and comments its port.
    auto xampp = ParseMyIni(Data("mysql/xampp_my.ini"));
    EXPECT_EQ(xampp.port, "3306");
    EXPECT_EQ(xampp.dataPath, "E:/XAMPP/mysql/data");
    auto edited = ParseMyIni(Data("mysql/my.ini"));
    EXPECT_EQ(edited.port, "3310");
    EXPECT_EQ(edited.dataPath, "C:\\app\\MySQL\\data");
}

TEST(ParseMyIni, ValuesAsTheServerReadsThem) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(datadir="D:/my data")", "D:/my data"},
        {R"(datadir='D:/my data')", "D:/my data"},
        {R"(datadir="D:/data)", R"("D:/data)"},      // unmatched quote
        {R"(datadir="D:/data')", R"("D:/data')"},    // different quotes
        {R"(datadir=")", R"(")"},                    // one quote
        {R"(datadir=D:\\data\\x)", R"(D:\data\x)"},  // a doubled backslash
        {R"(datadir=D:\Program\sFiles\"x\')", R"(D:\Program Files"x')"},
        {R"(datadir=D:\Data\MySQL)", R"(D:\Data\MySQL)"},  // \D, \M stay
        {R"(datadir=D:\new\tmp)", "D:\new\tmp"},           // \n and \t are escapes
        {R"(datadir=D:\data\)", R"(D:\data\)"},            // a last backslash stays
        {R"(datadir="D:/a#b" # where the data is)", "D:/a#b"},
        {R"(datadir="D:/a\"#b" # quoted quote)", R"(D:/a"#b)"},
        {R"(datadir = D:/data ; not a comment)", "D:/data ; not a comment"},
        {R"(datadir=D:/a=b)", "D:/a=b"},
        {R"(datadir = # only a comment)", ""},
        {"\t datadir\t=\tD:/indented\t", "D:/indented"},
    };
    for (const auto& [line, want] : cases) {
        auto f = ParseMyIni(std::string("[mysqld]\n") + line + "\n");
        EXPECT_EQ(f.dataPath, want) << line;
    }
    // Group heads: blanks before "[", a comment after "]"; comments with ";"
    // and "#"; !include lines.
    auto f = ParseMyIni(
        "  [mysqld]   # the server\n; port=1\n  # port=2\n!include C:/other.cnf\nport=3307\n"
        "[mysqld_safe]\nport=9\n");
    EXPECT_EQ(f.port, "3307");
    EXPECT_EQ(ParseMyIni("[ mysqld]\nport=1\n[mysqld\nport=2\n").port, "");
}

TEST(ParseMongoConfig, HandKeptFiles) {
    struct Case {
        const char* file;
        const char* port;
        const char* bindIp;
        const char* dataPath;
    };
    const Case cases[] = {
        {"mongodb/mongod.cfg", "27018", "127.0.0.1,10.1.2.3", "D:\\MongoDB\\data"},
        {"mongodb/mongod_flow.cfg", "27018", "0.0.0.0", "C:\\mongodb\\data"},
        {"mongodb/mongod_old.cfg", "27019", "127.0.0.1", "C:\\mongodb\\data\\db"},
    };
    for (const auto& c : cases) {
        auto f = ParseMongoConfig(Data(c.file));
        EXPECT_EQ(f.port, c.port) << c.file;
        EXPECT_EQ(f.bindIp, c.bindIp) << c.file;
        EXPECT_EQ(f.dataPath, c.dataPath) << c.file;
    }
}

TEST(ParseMongoConfig, YamlScalars) {
    struct Case {
        const char* text;
        const char* bindIp;
    };
    const Case cases[] = {
        {"net:\n  bindIp: \"10.0.0.1\"\n", "10.0.0.1"},
        {"net:\n  bindIp: '10.0.0.1' # lan\n", "10.0.0.1"},
        {"net:\n  bindIp: 'it''s'\n", "it's"},
        {"net:\n  bindIp: \"a\\\\b\\\"c\\x41\\u00e9\\/\"\n", "a\\b\"cA\xc3\xa9/"},
        {"net:\n  bindIp: host#1\n", "host#1"},    // "#" after no blank
        {"net:\n  bindIp: \"open\n", ""},          // unclosed quote
        {"\"net\":\n  \"bindIp\" : a\n", "a"},     // quoted keys
        {"---\nnet:\n  bindIp: a\n...\n", "a"},    // document markers
        {"net: {bindIp: [a, b], port: 1}\n", ""},  // a sequence is no scalar
        {"net: {\n  port: 1,  # the port\n  bindIp: \"x, y\"\n}\n", "x, y"},
        {"{net: {port: 1, bindIp: n}}\n", "n"},
        {"net: {bindIp: a, port: 1\n", "a"},  // unclosed flow
        {"- net:\n  - bindIp: s\n", "s"},
        {"net:\n  bindIp: a\nnote: |\n  bindIp: not this\n  x\nother: 1\n", "a"},
        {"net:\n  bindIp: a\nnote: >-\n\n  bindIp: not this\nnet:\n  bindIp: b\n", "b"},
        {"net:\n  bindIp:\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseMongoConfig(c.text).bindIp, c.bindIp) << c.text;
    // The first line that holds something tells the form: a YAML file with
    // "=" in a value is still YAML, an old-form file with ":" in a path old.
    EXPECT_EQ(ParseMongoConfig("# x\nsystemLog:\n  path: C:\\a=b\nnet:\n  port: 5\n").port, "5");
    auto old = ParseMongoConfig("logpath = C:\\log\\mongo.log\nport: 1\nport = 2 #x\n");
    EXPECT_EQ(old.port, "2");
}

// Both forms of the file. In YAML mongod names its options by their full
// path: a key is the one it reads only under its own sections, and its value
// may stand on the next, deeper line.
TEST(ParseMongoConfig, FormsAndKeysAtTheirFullPath) {
    struct Case {
        const char* text;
        const char* port;
        const char* bindIp;
        const char* dataPath;
    };
    const Case cases[] = {
        {"# mongod.conf\r\nstorage:\r\n  dbPath: C:\\Program Files\\MongoDB\\Server\\7.0\\data\r\n"
         "systemLog:\r\n  destination: file\r\nnet:\r\n  port: 27017\r\n  bindIp: 127.0.0.1\r\n",
         "27017", "127.0.0.1", "C:\\Program Files\\MongoDB\\Server\\7.0\\data"},
        // The older key=value form is read with its own names.
        {"dbpath=C:\\data\\db\nport=27017\nbind_ip=0.0.0.0\n", "27017", "0.0.0.0", "C:\\data\\db"},
        {"net:\r\n  port: 27017\r\nsecurity:\r\n  kmip:\r\n    serverName: kmip.example.test\r\n"
         "    port: 5696\r\n",
         "27017", "", ""},
        {"storage:\r\n  dbPath:\r\n    C:\\data\\db   \r\n", "", "", "C:\\data\\db"},
        {"storage:\n  dbPath:   # on the next line\n\n  # a comment\n    'D:\\db'\n", "", "",
         "D:\\db"},
        {"storage:\n  dbPath:\n    \"E:\\\\mongo data\"\n  journal:\n    enabled: true\n", "", "",
         "E:\\mongo data"},
        // Not a value: a line no deeper than the key, a nested mapping, a
        // sequence.
        {"storage:\n  dbPath:\n  engine: wiredTiger\n", "", "", ""},
        {"storage:\n  dbPath:\n    path: x\n", "", "", ""},
        {"net:\n  bindIp:\n    - 127.0.0.1\n    - ::1\n  port: 27019\n", "27019", "", ""},
        // Back out of a deeper section to the one that holds it.
        {"net:\n  tls:\n    mode: requireTLS\n    port: 1\n  port: 27018\n", "27018", "", ""},
        {"port: 1\nbindIp: a\ndbPath: b\nreplication:\n  port: 2\nnet2:\n  bindIp: c\n", "", "",
         ""},
        // A dotted key names the path itself; a flow mapping nests as well.
        {"net.port: 27020\nstorage.dbPath: D:\\x\n", "27020", "", "D:\\x"},
        {"net: {port: 27021, tls: {port: 9}}\nsecurity: {kmip: {port: 5696}}\n", "27021", "", ""},
        {"net:\n  {bindIp: 10.0.0.1, port: 5}\n", "5", "10.0.0.1", ""},
        {"- net:\n    port: 3\n", "3", "", ""},
    };
    for (const auto& c : cases) {
        auto f = ParseMongoConfig(c.text);
        EXPECT_EQ(f.port, c.port) << c.text;
        EXPECT_EQ(f.bindIp, c.bindIp) << c.text;
        EXPECT_EQ(f.dataPath, c.dataPath) << c.text;
    }
}

// Paths are kept short however deep the nesting: a path longer than any
// option names none.
TEST(ParseMongoConfig, DeepNestingKeepsPathsShort) {
    std::string flow = "net: {port: 1, x: ";
    for (int i = 0; i < 100000; ++i) flow += "{a: ";
    flow += "{port: 2}";
    for (int i = 0; i < 100000; ++i) flow += "}";
    flow += ", bindIp: b}\n";
    auto f = ParseMongoConfig(flow);
    EXPECT_EQ(f.port, "1");
    EXPECT_EQ(f.bindIp, "b");
    std::string block = "net:\n  port: 3\n";
    for (int i = 0; i < 3000; ++i) block += std::string(4 + i, ' ') + "a:\n";
    block += "  bindIp: c\n";
    f = ParseMongoConfig(block);
    EXPECT_EQ(f.port, "3");
    EXPECT_EQ(f.bindIp, "c");
    const std::string longKey(300, 'k');
    EXPECT_EQ(ParseMongoConfig("net:\n  " + longKey + ":\n    port: 4\n  port: 5\n").port, "5");
}

TEST(GetMySQL, VendorKeyServicesAndMyIni) {
    AppRig rig;
    EXPECT_EQ(rig.module->GetMySQL(), nullptr);  // no vendor key
    rig.Vendor({"MySQL AB"});
    rig.fake->registry["HKLM\\SOFTWARE\\%sMySQL AB"] = RegistryNode(
        "", {},
        {RegistryNode("MySQL AB", {},
                      {RegistryNode("MySQL Server 8.0",
                                    {{"Location", "C:\\Program Files\\MySQL\\MySQL Server 8.0\\"},
                                     {"Version", "8.0.36"},
                                     {"DataLocation", "C:\\ProgramData\\MySQL\\Data\\"}})})});
    rig.module->Services = {
        Svc("MySQL80", "MySQL80",
            "\"C:\\Program Files\\MySQL\\MySQL Server 8.0\\bin\\mysqld.exe\" "
            "--defaults-file=\"C:\\ProgramData\\MySQL\\MySQL Server 8.0\\my.ini\" MySQL80"),
        Svc("MySQL57", "MySQL57", "C:\\mysql57\\bin\\mysqld.exe --defaults-file=C:\\m57.ini")};
    rig.fake->exec["type C:\\ProgramData\\MySQL\\MySQL Server 8.0\\my.ini"] =
        "[mysqld]\r\nport=3306\r\n";
    rig.settings.DiscoveryOptions.StoreApplicationsConfigFiles = true;
    auto r = rig.module->GetMySQL();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Name, "MySQL");
    EXPECT_EQ(r->Type, 0);
    ASSERT_EQ(r->Products.size(), 1u);
    EXPECT_EQ(r->Products[0]->Version, "8.0.36");
    ASSERT_EQ(r->Services.size(), 2u);
    EXPECT_EQ(r->Services[0]->DataPath, "C:\\ProgramData\\MySQL\\Data\\");  // from the registry
    EXPECT_EQ(r->Services[0]->TextConfigFiles.count("my.ini"), 1u);
    EXPECT_EQ(r->Services[1]->ConfigFiles, (std::vector<std::string>{"C:\\m57.ini"}));
    EXPECT_EQ(r->Services[1]->DataPath, "");  // its file could not be read
    ASSERT_EQ(r->Protocols.size(), 1u);
    EXPECT_EQ(r->Protocols[0]->Address, ":3306");
    // The file that failed turned the score to "partial"; services found make it "ok" again.
    EXPECT_EQ(rig.Score("app.db.mysql"), "ok");
}

TEST(GetMySQL, VendorKeyWithoutServices) {
    AppRig rig;
    rig.Vendor({"MySQL AB"});
    rig.fake->registry["HKLM\\SOFTWARE\\%sMySQL AB"] = RegistryNode(
        "", {},
        {RegistryNode("MySQL AB", {}, {RegistryNode("MySQL Workbench", {{"Version", "8.0"}})})});
    auto r = rig.module->GetMySQL();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Products.size(), 1u);
    EXPECT_TRUE(r->Services.empty());
    EXPECT_EQ(rig.Score("app.db.mysql"), "partial");
}

TEST(GetMongoDB, EditionServicesAndConfig) {
    AppRig rig;
    rig.Vendor({"MongoDB"});
    EXPECT_EQ(rig.module->GetMongoDB(), nullptr);  // no Server key
    EXPECT_EQ(rig.Score("app.db.mongodb"), "");
    rig.fake->registry["HKLM\\SOFTWARE\\%sMongoDb\\Server"] = RegistryNode(
        "", {},
        {RegistryNode("Server", {},
                      {RegistryNode("7.0", {{"Edition", "MongoDB 7.0.5 Community"}})})});
    rig.module->Services = {
        Svc("MongoDB", "MongoDB Server (MongoDB)",
            "\"C:\\Program Files\\MongoDB\\Server\\7.0\\bin\\mongod.exe\" --config "
            "\"C:\\Program Files\\MongoDB\\Server\\7.0\\bin\\mongod.cfg\" --service"),
        Svc("MongoDB2", "MongoDB second", "")};
    rig.fake->exec["type C:\\Program Files\\MongoDB\\Server\\7.0\\bin\\mongod.cfg"] =
        "storage:\n  dbPath: D:\\mongo\\data\nnet:\n  port: 27017\n";
    rig.settings.DiscoveryOptions.StoreApplicationsConfigFiles = true;
    auto r = rig.module->GetMongoDB();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Name, "MongoDB");
    ASSERT_EQ(r->Services.size(), 2u);
    EXPECT_EQ(r->Services[0]->Version, "MongoDB 7.0.5 Community");
    EXPECT_EQ(r->Services[0]->DataPath, "D:\\mongo\\data");
    EXPECT_EQ(r->Services[0]->TextConfigFiles.count("mongod.cfg"), 1u);
    ASSERT_EQ(r->Protocols.size(), 1u);
    EXPECT_EQ(r->Protocols[0]->Address, ":27017");
    EXPECT_EQ(rig.Score("app.db.mongodb"), "partial");  // the second service has no path
}

TEST(GetMySQL, HandEditedMyIni) {
    AppRig rig;
    rig.Vendor({"MySQL AB"});
    rig.fake->registry["HKLM\\SOFTWARE\\%sMySQL AB"] =
        RegistryNode("", {},
                     {RegistryNode("MySQL AB", {},
                                   {RegistryNode("MySQL Server 5.7", {{"Version", "5.7.44"}})})});
    rig.module->Services = {Svc("MySQL57", "MySQL57",
                                "\"C:\\Program Files\\MySQL\\MySQL Server 5.7\\bin\\mysqld.exe\" "
                                "--defaults-file=\"C:\\ProgramData\\MySQL\\my.ini\" MySQL57")};
    rig.fake->exec["type C:\\ProgramData\\MySQL\\my.ini"] = Data("mysql/my.ini");
    auto r = rig.module->GetMySQL();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->Services.size(), 1u);
    EXPECT_EQ(r->Services[0]->DataPath, "C:\\app\\MySQL\\data");
    ASSERT_EQ(r->Protocols.size(), 1u);
    EXPECT_EQ(r->Protocols[0]->Address, ":3310");
}

TEST(GetMongoDB, FlowAndOldFormsAndFilesThatTellNothing) {
    const std::pair<std::string, const char*> cases[] = {
        {Data("mongodb/mongod_flow.cfg"), "0.0.0.0:27018"},
        {Data("mongodb/mongod_old.cfg"), "127.0.0.1:27019"},
        {Data("mongodb/mongod.cfg"), "127.0.0.1,10.1.2.3:27018"},
    };
    for (const auto& [text, address] : cases) {
        AppRig rig;
        MongoDBRig(rig, text);
        auto r = rig.module->GetMongoDB();
        ASSERT_TRUE(r);
        ASSERT_EQ(r->Protocols.size(), 1u) << address;
        EXPECT_EQ(r->Protocols[0]->Address, address);
        EXPECT_EQ(rig.Score("app.db.mongodb"), "ok") << address;
    }
    // A file that names none of its keys, and one that cannot be read, leave
    // the score "partial" although the service was found.
    for (const char* text : {"systemLog:\n  destination: file\n", ""}) {
        AppRig rig;
        MongoDBRig(rig, text);
        if (!*text) rig.fake->exec.clear();
        auto r = rig.module->GetMongoDB();
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->Protocols.empty());
        EXPECT_EQ(rig.Score("app.db.mongodb"), "partial") << text;
    }
}

}  // namespace
}  // namespace quillet::windows
