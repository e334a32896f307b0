#include <gtest/gtest.h>

#include "pkg/agent-types/modules/windows/app_fake_test.h"
#include "pkg/agent-types/modules/windows/db_discovery.h"

namespace quillet::windows {
namespace {

using testing::AppRig;
using testing::RegistryNode;
using types::ServiceData;
using windata::NetRegistryData;

ServiceData Svc(std::string name, std::string display) {
    ServiceData s;
    s.ServiceName = std::move(name);
    s.DisplayName = std::move(display);
    return s;
}

TEST(MSSQLInstance, Names) {
    EXPECT_EQ(getInstanceNameFromService(Svc("MSSQLSERVER", "SQL Server (MSSQLSERVER)")),
              "DEFAULT");
    EXPECT_EQ(getInstanceNameFromService(Svc("MSSQL$SQLEXPRESS", "SQL Server (SQLEXPRESS)")),
              "SQLEXPRESS");
    EXPECT_EQ(getInstanceNameFromService(Svc("x", "SQL$A")), "A");
    EXPECT_EQ(getInstanceNameFromService(Svc("MSSQL$A$B", "MSSQL$A$B")), "DEFAULT");
}

std::map<std::string, std::vector<int64_t>> Groups(const types::DataBaseData& r) {
    std::map<std::string, std::vector<int64_t>> out;
    for (const auto& g : r.ConnectionData) {
        for (const auto& c : g) {
            EXPECT_EQ(c->Address, "dbhost");
            EXPECT_FALSE(c->Cluster);
            out[c->Instance].push_back(c->Port);
        }
    }
    return out;
}

types::ServicePortsData Listener(std::string name, std::string display, int64_t port) {
    types::ServicePortsData p;
    p.ServiceName = std::move(name);
    p.ServiceDisplayName = std::move(display);
    types::ServicePortsListiners l;
    l.Protocol = "tcp";
    l.Port = port;
    p.SListeners.push_back(l);
    return p;
}

TEST(MSSQLConnections, Table) {
    auto def = std::make_shared<ServiceData>(Svc("MSSQLSERVER", "SQL Server (MSSQLSERVER)"));
    auto named = std::make_shared<ServiceData>(Svc("MSSQL$SQLEXPRESS", "SQL Server (SQLEXPRESS)"));
    {
        types::DataBaseData r;
        r.AllServices = {def};
        processConnectionDataMSSQL(r, {}, "dbhost");
        EXPECT_EQ(Groups(r), (std::map<std::string, std::vector<int64_t>>{{"DEFAULT", {1433}}}));
    }
    {
        types::DataBaseData r;
        r.AllServices = {def, named};
        processConnectionDataMSSQL(r,
                                   {Listener("MSSQLSERVER", "SQL Server (MSSQLSERVER)", 1433),
                                    Listener("MSSQL$SQLEXPRESS", "SQL Server (SQLEXPRESS)", 50000),
                                    Listener("MSSQL$SQLEXPRESS", "other display", 50001)},
                                   "dbhost");
        EXPECT_EQ(Groups(r), (std::map<std::string, std::vector<int64_t>>{
                                 {"DEFAULT", {1433}}, {"SQLEXPRESS", {50000}}}));
    }
    {
        // Only a named instance: still a DEFAULT group. Two protocol defaults of
        // one value both stay; a listener on the same port adds nothing.
        types::DataBaseData r;
        r.AllServices = {named};
        for (const char* name : {"tcp", ""}) {
            auto p = std::make_shared<types::DbProtocolData>();
            p->Name = name;
            p->Default = "1433";
            r.Protocols.push_back(p);
        }
        auto np = std::make_shared<types::DbProtocolData>();
        np->Name = "np";
        np->Default = "1434";
        r.Protocols.push_back(np);
        processConnectionDataMSSQL(r, {}, "dbhost");
        EXPECT_EQ(Groups(r),
                  (std::map<std::string, std::vector<int64_t>>{{"DEFAULT", {1433, 1433}}}));
    }
}

void PlanRegistry(AppRig& rig) {
    rig.fake->Plan("SqlServerInstances",
                   RegistryNode("", {},
                                {RegistryNode("SQL", {{"MSSQLSERVER", "MSSQL15.MSSQLSERVER"},
                                                      {"SQLEXPRESS", "MSSQL17.SQLEXPRESS"},
                                                      {"OLD", "MSSQL.OLD"}})}));
    auto setup = [](std::string version) {
        return RegistryNode("Setup", {{"SQLPath", "C:\\Program Files\\SQL\\MSSQL15"},
                                      {"Version", std::move(version)},
                                      {"Edition", "Developer Edition"}});
    };
    rig.fake->Plan(
        "SqlServer",
        RegistryNode("", {},
                     {RegistryNode("Microsoft SQL Server", {},
                                   {RegistryNode("MSSQL15.MSSQLSERVER", {}, {setup("15.0.2000.5")}),
                                    RegistryNode("MSSQL17.SQLEXPRESS", {}, {setup("17.1")}),
                                    RegistryNode("MSSQL.OLD", {}, {setup("15")}),
                                    RegistryNode("Unlisted", {}, {setup("16.0.1")})})}));
}

TEST(MSSQLRegistryProducts, VersionsAndYears) {
    AppRig rig;
    EXPECT_TRUE(rig.module->GetMSSQLRegistryProducts().empty());
    EXPECT_EQ(rig.Score("app.db.mssql"), "failed");  // plan keys missing
    PlanRegistry(rig);
    auto products = rig.module->GetMSSQLRegistryProducts();
    ASSERT_EQ(products.size(), 3u);
    std::map<std::string, std::string> years;
    for (const auto& p : products) years[p->Name] = p->VersionYear;
    EXPECT_EQ(years["MSSQL15.MSSQLSERVER"], "2019");
    EXPECT_EQ(years["MSSQL17.SQLEXPRESS"], "");
    EXPECT_EQ(years["MSSQL.OLD"], "");
    EXPECT_EQ(products[0]->Edition, "Developer Edition");
    EXPECT_EQ(products[0]->InstallPath, "C:\\Program Files\\SQL\\MSSQL15");
    EXPECT_EQ(rig.Score("app.db.mssql"), "ok");
}

TEST(GetMSSQL, ReportingServicesAloneIsNoSqlServer) {
    AppRig rig;
    rig.module->Services = {Svc("SQLServerReportingServices", "SQL Server Reporting Services")};
    EXPECT_EQ(rig.module->GetMSSQL(), nullptr);
    EXPECT_EQ(rig.Score("app.db.mssql"), "");
}

TEST(GetMSSQL, ProviderAndRegistry) {
    AppRig rig;
    rig.module->Services = {Svc("MSSQLSERVER", "SQL Server (MSSQLSERVER)"),
                            Svc("Spooler", "Print Spooler")};
    PlanRegistry(rig);
    auto& w = rig.fake->wmi;
    w["Microsoft\\SqlServer|select * from __Namespace "] = {{{"Name", "ComputerManagement15"}},
                                                            {{"Name", "ComputerManagement12"}}};
    const std::string ns = "Microsoft\\SqlServer\\ComputerManagement15|select * from ";
    w[ns + "SqlService "] = {{{"ServiceName", "MSSQLSERVER"},
                              {"DisplayName", "SQL Server (MSSQLSERVER)"},
                              {"StartName", "NT Service\\MSSQLSERVER"}}};
    w[ns + "SqlServiceAdvancedProperty "] = {
        {{"ServiceName", "MSSQLSERVER"},
         {"PropertyName", "VERSION"},
         {"PropertyValueType", "0"},
         {"PropertyStrValue", ""}},
        {{"ServiceName", "MSSQLSERVER"},
         {"PropertyName", "INSTALLPATH"},
         {"PropertyValueType", "0"},
         {"PropertyStrValue", "c:\\program files\\sql\\mssql15"}},
        {{"ServiceName", "MSSQLSERVER"},
         {"PropertyName", "CLUSTERED"},
         {"PropertyValueType", "2"},
         {"PropertyNumValue", "0"}},
        {{"ServiceName", "OTHER"},
         {"PropertyName", "SPLEVEL"},
         {"PropertyValueType", "2"},
         {"PropertyNumValue", "1"}}};
    w[ns + "ClientNetLibInfo "] = {{{"ProtocolName", "tcp"}, {"ProtocolDisplayName", "TCP/IP"}}};
    w[ns + "ClientNetworkProtocol "] = {{{"ProtocolName", "tcp"}, {"ProtocolOrder", "1"}},
                                        {{"ProtocolName", "via"}, {"ProtocolOrder", "3"}}};
    w[ns + "ClientNetworkProtocolProperty "] = {{{"PropertyName", "Default Port"},
                                                 {"ProtocolName", "tcp"},
                                                 {"PropertyValType", "4"},
                                                 {"PropertyNumVal", "1433"}}};
    w["|select * from Meta_Class  where  __CLASS Like "
      "'Win32_PerfFormattedData_MSSQLSERVER%Databases%'  "] = {
        {{"__CLASS", "Win32_PerfFormattedData_MSSQLSERVER_SQLServerDatabases"}}};
    w["|select * from Win32_PerfFormattedData_MSSQLSERVER_SQLServerDatabases  where  name != "
      "'_Total'  "] = {{{"Name", "master"}}, {{"Name", "sales"}}};
    rig.fake->host = "dbhost";

    auto r = rig.module->GetMSSQL();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Name, "Microsoft SQL Server");
    EXPECT_EQ(r->Type, 1);
    ASSERT_EQ(r->AllServices.size(), 1u);
    ASSERT_EQ(r->Services.size(), 1u);
    EXPECT_EQ(r->Services[0]->UserName, "NT Service\\MSSQLSERVER");
    EXPECT_EQ(r->Services[0]->Clustered, "0");
    EXPECT_EQ(r->Services[0]->Databases, (std::vector<std::string>{"master", "sales"}));
    ASSERT_EQ(r->Protocols.size(), 1u);
    EXPECT_EQ(r->Protocols[0]->Order, "1");
    EXPECT_EQ(r->Protocols[0]->Default, "1433");
    ASSERT_EQ(r->Products.size(), 1u);
    EXPECT_EQ(r->Products[0]->Version, "15.0.2000.5");  // completed from the registry
    EXPECT_EQ(r->Products[0]->Edition, "Developer Edition");
    EXPECT_EQ(Groups(*r), (std::map<std::string, std::vector<int64_t>>{{"DEFAULT", {1433}}}));
    EXPECT_EQ(rig.Score("app.db.mssql"), "ok");
}

TEST(GetMSSQL, NoProviderStillGivesEndpointsAndScoresTheFailure) {
    AppRig rig;
    rig.module->Services = {Svc("MSSQL$SQLEXPRESS", "SQL Server (SQLEXPRESS)")};
    rig.fake->host = "dbhost";
    auto r = rig.module->GetMSSQL();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->Services.empty());
    EXPECT_EQ(Groups(*r), (std::map<std::string, std::vector<int64_t>>{{"DEFAULT", {1433}}}));
    // Only the namespace query ran in "Microsoft\SqlServer" itself.
    EXPECT_EQ(rig.fake->queries[1], "Microsoft\\SqlServer|select * from SqlService ");
    EXPECT_EQ(rig.Score("app.db.mssql"), "failed");
}

}  // namespace
}  // namespace quillet::windows
