#include <gtest/gtest.h>

#include "pkg/agent-types/modules/windows/app_fake_test.h"
#include "pkg/agent-types/modules/windows/db_discovery.h"

namespace quillet::windows {
namespace {

using testing::AppRig;
using testing::RegistryNode;
using testing::Svc;
using windata::NetRegistryData;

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
    };
    for (const auto& c : cases) {
        auto f = ParseMyIni(c.text);
        EXPECT_EQ(f.port, c.port) << c.text;
        EXPECT_EQ(f.dataPath, c.dataPath) << c.text;
    }
}

TEST(ParseMongoConfig, YamlAndOldForm) {
    auto y = ParseMongoConfig(
        "# mongod.conf\r\nstorage:\r\n  dbPath: C:\\Program Files\\MongoDB\\Server\\7.0\\data\r\n"
        "systemLog:\r\n  destination: file\r\nnet:\r\n  port: 27017\r\n  bindIp: 127.0.0.1\r\n");
    EXPECT_EQ(y.port, "27017");
    EXPECT_EQ(y.bindIp, "127.0.0.1");
    EXPECT_EQ(y.dataPath, "C:\\Program Files\\MongoDB\\Server\\7.0\\data");
    // The old key=value form names nothing that is read.
    auto old = ParseMongoConfig("dbpath=C:\\data\\db\nport=27017\nbind_ip=0.0.0.0\n");
    EXPECT_EQ(old.port, "");
    EXPECT_EQ(old.bindIp, "");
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

}  // namespace
}  // namespace quillet::windows
