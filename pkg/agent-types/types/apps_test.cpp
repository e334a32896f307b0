/*
 * Checks the application records by encoding them with json::Encode and comparing the exact JSON
 * text, which pins key names, key order and the omission of empty members. Records are built field
 * by field, with config files added through addConfigFile, often before other members to show the
 * files still come out where each encoder puts them. Other cases cover the case-insensitive
 * look-ups of DataBaseData and the property helpers of GenericApplicationData.
 */
#include "pkg/agent-types/types/apps.h"

#include <gtest/gtest.h>

namespace quillet::types {
namespace {

// VersionYear, Edition and the separate ProductName are set but absent from the output; the
// trailing blank in "Enterprise " survives into the name, a blank product name falls back to Name,
// and an empty Name still gets the " - " joiner.
TEST(DbProductsDataEncoder, NameCarriesTheProductName) {
    DbProductsData p;
    p.Name = "SQL Server";
    p.Version = "15.0";
    p.VersionYear = "2019";
    p.FileVersion = "2019.150";
    p.ProductName = "Enterprise ";
    p.Status = "installed";
    p.InstallPath = "C:\\SQL";
    p.Edition = "Enterprise";
    EXPECT_EQ(json::Encode(p),
              R"({"name":"SQL Server - Enterprise ","version":"15.0","file_version":"2019.150",)"
              R"("status":"installed","install_path":"C:\\SQL"})");
    p.ProductName = "   ";
    EXPECT_EQ(p.FullName(), "SQL Server");
    p.Name.clear();
    p.ProductName = "Express";
    EXPECT_EQ(p.FullName(), " - Express");
}

// Each case runs with Device "host": the backslash and at-sign forms take their domain from the
// account, while ".\admin" and a bare name take "host".
TEST(DbServiceDataEncoder, UserAndDomainFromTheAccount) {
    struct Case {
        std::string account, user, domain;
    } cases[] = {
        {"CORP\\svc", "svc", "CORP"},
        {".\\admin", "admin", "host"},
        {"user@corp", "user", "corp"},
        {"LocalSystem", "LocalSystem", "host"},
    };
    for (const auto& c : cases) {
        DbServiceData s;
        s.Name = "MSSQLSERVER";
        s.UserName = c.account;
        s.Device = "host";
        EXPECT_EQ(json::Encode(s), R"({"name":"MSSQLSERVER","user":")" + c.user +
                                       R"(","domain":")" + c.domain + R"("})")
            << c.account;
    }
    // With only Device set the output is empty: Device is never written and an empty account
    // yields no user or domain.
    DbServiceData blank;
    blank.Device = "host";
    EXPECT_EQ(json::Encode(blank), "{}");
}

TEST(DbServiceDataEncoder, MembersInOrder) {
    DbServiceData s;
    s.Name = "n";
    s.Description = "d";
    s.DisplayName = "dn";
    s.HostName = "h";
    s.Version = "v";
    s.ServicePack = "sp";
    s.Clustered = "no";
    s.DataPath = "dp";
    s.Instance = "i";
    s.UserName = "D\\u";
    s.ConfigFiles = {"a.cnf"};
    s.Device = "host";
    s.Databases = {"db1", "db2"};
    s.Ignored = true;
    s.addConfigFile("my.cnf", "[mysqld]", 0, s.TextConfigFiles);
    s.addConfigFile("x.xml", "<x/>", 0, s.XMLConfigFiles);
    EXPECT_EQ(json::Encode(s),
              R"({"name":"n","description":"d","display_name":"dn","host_name":"h",)"
              R"("version":"v","service_pack":"sp","clustered":"no","data_path":"dp",)"
              R"("instance":"i","user":"u","domain":"D","config_files":["a.cnf"],)"
              R"("databases":["db1","db2"],"xml_config_files":{"x.xml":"\u003cx/\u003e"},)"
              R"("text_config_files":{"my.cnf":"[mysqld]"},"ignored":true})");
}

// A default record encodes as {}; the file added first still comes out last, and
// ProcessAllConnStrings set to true never appears.
TEST(DataBaseDataEncoder, MembersInOrderAndFilesLast) {
    DataBaseData d;
    EXPECT_EQ(json::Encode(d), "{}");
    d.addConfigFile("reg", "r", 0, d.TextConfigFiles);
    d.Name = "Oracle";
    d.Type = 2;
    d.ProcessAllConnStrings = true;
    auto svc = std::make_shared<ServiceData>();
    svc->ServiceName = "OracleService";
    d.AllServices.push_back(svc);
    auto dbs = std::make_shared<DbServiceData>();
    dbs->Name = "ORCL";
    d.Services.push_back(dbs);
    auto proto = std::make_shared<DbProtocolData>();
    proto->Name = "TCP";
    proto->Address = "1521";
    d.Protocols.push_back(proto);
    auto prod = std::make_shared<DbProductsData>();
    prod->Name = "Oracle";
    d.Products.push_back(prod);
    auto inst = std::make_shared<DbInstanceData>();
    inst->Name = "ORCL";
    inst->Type = 2;
    d.Instances.push_back(inst);
    d.Cluster = std::make_shared<DbClusterData>();
    d.Cluster->ClusterName = "rac";
    d.Cluster->LocalNode = std::make_shared<DbClusterNode>();
    d.Cluster->LocalNode->Name = "n1";
    auto ep = std::make_shared<DbClusterEndpoint>();
    ep->Name = "scan";
    ep->Port = 1521;
    d.Cluster->Endpoints.push_back(ep);
    auto conn = std::make_shared<DbConnectionData>();
    conn->Address = "10.0.0.1";
    conn->Port = 1521;
    conn->Cluster = true;
    // One group holding one endpoint, written as a doubly nested array.
    d.ConnectionData.push_back({conn});
    EXPECT_EQ(json::Encode(d),
              R"({"name":"Oracle","type":2,"services":[{"name":"ORCL"}],)"
              R"("protocols":[{"name":"TCP","address":"1521"}],"products":[{"name":"Oracle"}],)"
              R"("instances":[{"name":"ORCL","type":2}],)"
              R"("cluster":{"name":"rac","local_node":{"name":"n1"},)"
              R"("endpoints":[{"name":"scan","port":1521}]},)"
              R"("connection_data":[[{"address":"10.0.0.1","port":1521,"cluster":true}]],)"
              R"("all_services":[{"service_name":"OracleService"}],)"
              R"("text_config_files":{"reg":"r"}})");
}

// The null entry is skipped, and of two names differing only in case the first one wins; a miss,
// or any search in an empty Products, gives nullptr.
TEST(DataBaseDataFind, IgnoresLetterCase) {
    DataBaseData d;
    auto a = std::make_shared<DbServiceData>();
    a->Name = "MSSQL$ONE";
    auto b = std::make_shared<DbServiceData>();
    b->Name = "mssql$one";
    d.Services = {nullptr, a, b};
    EXPECT_EQ(d.FindService("Mssql$One"), a);
    EXPECT_EQ(d.FindService("MSSQL$TWO"), nullptr);
    auto p = std::make_shared<DbProtocolData>();
    p->Name = "Tcp";
    d.Protocols = {p};
    EXPECT_EQ(d.FindProtocol("TCP"), p);
    EXPECT_EQ(d.FindProduct("x"), nullptr);
    auto pr = std::make_shared<DbProductsData>();
    pr->Name = "SQL Server 2019";
    d.Products = {pr};
    EXPECT_EQ(d.FindProduct("sql server 2019"), pr);
}

TEST(GenericApplicationData, AddAppend) {
    GenericApplicationData g;
    // Key and value are trimmed, so this stores "9.0" under "VERSION"; the next call appends
    // "9.0.1" after a blank.
    g.AddAppend(" VERSION ", " 9.0 ");
    g.AddAppend("VERSION", "9.0.1");
    EXPECT_EQ(json::Encode(g.Properties), R"({"VERSION":"9.0 9.0.1"})");
    // The repeat is a substring of the stored text, and the blank value and blank name are
    // dropped, so the text is unchanged.
    g.AddAppend("VERSION", "9.0");  // already contained
    g.AddAppend("VERSION", "  ");
    g.AddAppend("  ", "value");
    EXPECT_EQ(json::Encode(g.Properties), R"({"VERSION":"9.0 9.0.1"})");
    // HasProperty is exact: the lowercase key is not found.
    EXPECT_TRUE(g.HasProperty("VERSION"));
    EXPECT_FALSE(g.HasProperty("version"));
    g.AddProperty("info", json::Value(" raw "));
    // AddProperty overwrites the appended text outright and keeps " raw " untrimmed; "VERSION"
    // sorts before "info" because upper-case letters come first in byte order.
    g.AddProperty("VERSION", json::Value("10"));
    EXPECT_EQ(json::Encode(g.Properties), R"({"VERSION":"10","info":" raw "})");
}

// The properties come out as a before b though added in the other order, and the hosts file added
// first still comes after them.
TEST(GenericApplicationDataEncoder, FilesAfterTheOwnMembers) {
    GenericApplicationData g;
    g.Name = "Windows Hosts File";
    g.addConfigFile("hosts", "127.0.0.1 localhost", 0, g.TextConfigFiles);
    auto svc = std::make_shared<ServiceData>();
    svc->ServiceName = "Tomcat9";
    g.Services.push_back(svc);
    g.AddProperty("b", json::Value("2"));
    g.AddProperty("a", json::Value("1"));
    EXPECT_EQ(json::Encode(g),
              R"({"name":"Windows Hosts File","services":[{"service_name":"Tomcat9"}],)"
              R"("properties":{"a":"1","b":"2"},)"
              R"("text_config_files":{"hosts":"127.0.0.1 localhost"}})");
}

// One binding object is shared by the site and the server, so it is written twice; the virtual
// directory's files lead its object while the server's files close the whole record.
TEST(WebServerDataEncoder, NestedSitesAndVirtualDirectories) {
    WebServerData web;
    web.Name = "Internet Information Services 10.0";
    auto binding = std::make_shared<WebBindingData>();
    binding->Binding = "*:443:";
    binding->Protocol = "https";
    binding->Certificate = "ab12";
    auto virt = std::make_shared<WebVirtualData>();
    virt->WebPath = "/";
    virt->PhysicalPath = "C:\\inetpub";
    virt->addConfigFile("web.config", "<c/>", 0, virt->XMLConfigFiles);
    auto conn = std::make_shared<WebDbConnection>();
    conn->Name = "db";
    conn->Provider = "System.Data.SqlClient";
    auto app = std::make_shared<WebAppData>();
    app->WebPath = "/";
    app->EnabledProtocols = "http";
    app->Virts = {virt};
    app->DBs = {conn};
    auto site = std::make_shared<WebSiteData>();
    site->Name = "Default Web Site";
    site->PoolName = "DefaultAppPool";
    site->Bindings = {binding};
    site->Apps = {app};
    web.Sites = {site};
    web.Bindings = {binding};
    web.addConfigFile("applicationHost.config", "<a/>", 0, web.XMLConfigFiles);
    EXPECT_EQ(
        json::Encode(web),
        R"({"name":"Internet Information Services 10.0","sites":[{"web_site":"Default Web Site",)"
        R"("pool_name":"DefaultAppPool","bindings":[{"binding":"*:443:","certificate":"ab12",)"
        R"("protocol":"https"}],"apps":[{"path":"/","protocols":"http","virtual_dir":[)"
        R"({"xml_config_files":{"web.config":"\u003cc/\u003e"},"path":"/",)"
        R"("physical_path":"C:\\inetpub"}],"db_conn":[{"name":"db",)"
        R"("provider":"System.Data.SqlClient"}]}]}],"bindings":[{"binding":"*:443:",)"
        R"("certificate":"ab12","protocol":"https"}],)"
        R"("xml_config_files":{"applicationHost.config":"\u003ca/\u003e"}})");
}

// Even an empty record writes appcomp_id, since 0 is not omitted for it, and once files exist the
// id follows them.
TEST(AppCompCfgDataEncoder, IdAlwaysAfterTheFiles) {
    AppCompCfgData a;
    EXPECT_EQ(json::Encode(a), R"({"appcomp_id":0})");
    a.AppCompId = 7;
    a.addConfigFile("app.properties", "k=v", 0, a.TextConfigFiles);
    EXPECT_EQ(json::Encode(a), R"({"text_config_files":{"app.properties":"k=v"},"appcomp_id":7})");
}

}  // namespace
}  // namespace quillet::types
