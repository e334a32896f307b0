/*
 * Tests SQL Server discovery on Windows: instance names from service records, connection endpoints
 * from services, listeners and protocol defaults, products from the registry, and the whole
 * GetMSSQL record. A fake connector answers each provider query, keyed by "<namespace>|<query>",
 * and each registry key from planned tables. Each test plans those answers on a rig, calls the
 * module and checks the result along with the score recorded under "app.db.mssql". TracingFake
 * wraps both read methods so that a test can compare the exact order of reads and the status each
 * one returned. The table test changes one source per case and checks how those statuses merge
 * into the score.
 */
#include <gtest/gtest.h>

#include <functional>

#include "pkg/agent-types/modules/windows/app_fake_test.h"
#include "pkg/agent-types/modules/windows/db_discovery.h"
#include "pkg/nvx-shared/json/writer.h"
#include "test/support/testsupport.h"

namespace quillet::windows {
namespace {

using testing::AppFake;
using testing::AppRig;
using testing::RegistryNode;
using types::ServiceData;
using windata::NetRegistryData;

// Builds a service record with only the service and display names set, which are the two fields
// these tests vary.
ServiceData Svc(std::string name, std::string display) {
    ServiceData s;
    s.ServiceName = std::move(name);
    s.DisplayName = std::move(display);
    return s;
}

// The expectations cover several cases. "MSSQLSERVER" gives "DEFAULT" and a "MSSQL$" name gives
// its suffix. A display of "SQL$A" still gives "A" when the service name is unrelated. A name with
// two '$' separators falls back to "DEFAULT" rather than "A$B" or "B".
TEST(MSSQLInstance, Names) {
    EXPECT_EQ(getInstanceNameFromService(Svc("MSSQLSERVER", "SQL Server (MSSQLSERVER)")),
              "DEFAULT");
    EXPECT_EQ(getInstanceNameFromService(Svc("MSSQL$SQLEXPRESS", "SQL Server (SQLEXPRESS)")),
              "SQLEXPRESS");
    EXPECT_EQ(getInstanceNameFromService(Svc("x", "SQL$A")), "A");
    EXPECT_EQ(getInstanceNameFromService(Svc("MSSQL$A$B", "MSSQL$A$B")), "DEFAULT");
}

// Flattens the connection groups into instance → ports in the order met. It checks each endpoint's
// address and cluster flag inside the loop, so a wrong endpoint is reported where it occurs and
// not only as a map mismatch.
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

// A service-port record holding a single tcp listener on the given port.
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

// Each case is in its own scope, so every DataBaseData starts empty.
TEST(MSSQLConnections, Table) {
    auto def = std::make_shared<ServiceData>(Svc("MSSQLSERVER", "SQL Server (MSSQLSERVER)"));
    auto named = std::make_shared<ServiceData>(Svc("MSSQL$SQLEXPRESS", "SQL Server (SQLEXPRESS)"));
    {
        types::DataBaseData r;
        r.AllServices = {def};
        // With no listeners and no protocols, the default instance is still expected to get port
        // 1433.
        processConnectionDataMSSQL(r, {}, "dbhost");
        EXPECT_EQ(Groups(r), (std::map<std::string, std::vector<int64_t>>{{"DEFAULT", {1433}}}));
    }
    {
        types::DataBaseData r;
        r.AllServices = {def, named};
        // The third listener has the named instance's service name but another display name, and
        // the expected groups leave its port 50001 out.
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
        // The named-pipes protocol's default "1434" is absent from the expected groups, so only
        // the two 1433 defaults count.
        auto np = std::make_shared<types::DbProtocolData>();
        np->Name = "np";
        np->Default = "1434";
        r.Protocols.push_back(np);
        processConnectionDataMSSQL(r, {}, "dbhost");
        EXPECT_EQ(Groups(r),
                  (std::map<std::string, std::vector<int64_t>>{{"DEFAULT", {1433, 1433}}}));
    }
}

// The registry plan is built around version years. "15.0.2000.5" has major 15 and gives "2019".
// "17.1" has a dotted major that the year table lacks, so it gives "". "15" has no dot, so it is
// logged and gets no year. "Unlisted" is not among the instance ids, so it is skipped. Every Setup
// key shares one SQLPath and one Edition, and later tests match provider products against them.
void PlanRegistry(AppFake& fake) {
    // The instance key has a single view, which passes TwoViewsAtMost. ReadInstanceIds keeps the
    // values, not the names, so the ids are the three "MSSQL…" strings.
    fake.Plan("SqlServerInstances",
              RegistryNode("", {},
                           {RegistryNode("SQL", {{"MSSQLSERVER", "MSSQL15.MSSQLSERVER"},
                                                 {"SQLEXPRESS", "MSSQL17.SQLEXPRESS"},
                                                 {"OLD", "MSSQL.OLD"}})}));
    auto setup = [](std::string version) {
        return RegistryNode("Setup", {{"SQLPath", "C:\\Program Files\\SQL\\MSSQL15"},
                                      {"Version", std::move(version)},
                                      {"Edition", "Developer Edition"}});
    };
    fake.Plan(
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
    // Nothing is planned yet, so both registry reads fail: the result is empty and the score is
    // "failed".
    EXPECT_TRUE(rig.module->GetMSSQLRegistryProducts().empty());
    EXPECT_EQ(rig.Score("app.db.mssql"), "failed");  // plan keys missing
    PlanRegistry(*rig.fake);
    auto products = rig.module->GetMSSQLRegistryProducts();
    // Three of the four instance subkeys are listed ids; "Unlisted" gives no product.
    ASSERT_EQ(products.size(), 3u);
    std::map<std::string, std::string> years;
    for (const auto& p : products) years[p->Name] = p->VersionYear;
    EXPECT_EQ(years["MSSQL15.MSSQLSERVER"], "2019");
    EXPECT_EQ(years["MSSQL17.SQLEXPRESS"], "");
    EXPECT_EQ(years["MSSQL.OLD"], "");
    // Products follow the planned child order, so index 0 is the MSSQL15.MSSQLSERVER setup.
    EXPECT_EQ(products[0]->Edition, "Developer Edition");
    EXPECT_EQ(products[0]->InstallPath, "C:\\Program Files\\SQL\\MSSQL15");
    EXPECT_EQ(rig.Score("app.db.mssql"), "ok");
}

TEST(GetMSSQL, ReportingServicesAloneIsNoSqlServer) {
    AppRig rig;
    rig.module->Services = {Svc("SQLServerReportingServices", "SQL Server Reporting Services")};
    // A Reporting Services service alone yields no record, and the empty score shows nothing was
    // scored at all.
    EXPECT_EQ(rig.module->GetMSSQL(), nullptr);
    EXPECT_EQ(rig.Score("app.db.mssql"), "");
}

// The provider's VERSION is empty, and its INSTALLPATH differs from the registry's SQLPath only in
// letter case. findRegistryProd compares paths with EqualFold, so the first registry product
// (MSSQL15, "15.0.2000.5") matches and fills both the version and the edition.
TEST(GetMSSQL, ProviderAndRegistry) {
    AppRig rig;
    rig.module->Services = {Svc("MSSQLSERVER", "SQL Server (MSSQLSERVER)"),
                            Svc("Spooler", "Print Spooler")};
    PlanRegistry(*rig.fake);
    auto& w = rig.fake->wmi;
    // Two management namespaces are listed, and only the ComputerManagement15 queries are planned,
    // so the test expects that one to be used.
    w["Microsoft\\SqlServer|select * from __Namespace "] = {{{"Name", "ComputerManagement15"}},
                                                            {{"Name", "ComputerManagement12"}}};
    const std::string ns = "Microsoft\\SqlServer\\ComputerManagement15|select * from ";
    w[ns + "SqlService "] = {{{"ServiceName", "MSSQLSERVER"},
                              {"DisplayName", "SQL Server (MSSQLSERVER)"},
                              {"StartName", "NT Service\\MSSQLSERVER"}}};
    // The "OTHER" row names no discovered service and is expected to be dropped. CLUSTERED has
    // type "2", so its value comes from PropertyNumValue.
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
    // "via" has an order but no ClientNetLibInfo row, and only one protocol is expected.
    w[ns + "ClientNetworkProtocol "] = {{{"ProtocolName", "tcp"}, {"ProtocolOrder", "1"}},
                                        {{"ProtocolName", "via"}, {"ProtocolOrder", "3"}}};
    w[ns + "ClientNetworkProtocolProperty "] = {{{"PropertyName", "Default Port"},
                                                 {"ProtocolName", "tcp"},
                                                 {"PropertyValType", "4"},
                                                 {"PropertyNumVal", "1433"}}};
    // The performance-class queries run in the empty default namespace, with nothing before the
    // '|'. Their text, double spaces included, must equal the generated query for the fake to find
    // it.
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
    // The Spooler service is not a SQL Server service, so one entry remains.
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

// No provider answers and no registry keys are planned. Endpoints still come from the service
// alone, while the score records the failure.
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

// Every provider and registry read in the order asked, with the status it
// gave: "<namespace>|<query> -> <status>", "registry <key> -> <status>".
class TracingFake : public AppFake {
  public:
    // One entry per read, in call order, each ending in " -> <status>".
    std::vector<std::string> trace;

    // Keys the entry by namespace and generated query text, the same text the fake matches planned
    // answers against.
    types::DiscoveryScoreStatus GetWMIData(const windata::WMIQuery& q, bool longRun,
                                           const connectors::WMICallback& cb) override {
        return Traced(q.Namespace + "|" + q.GenerateQuery(), longRun,
                      [&] { return AppFake::GetWMIData(q, longRun, cb); });
    }
    // Registry reads are recorded as "registry <key>", so they sort clearly from provider queries
    // in the trace.
    types::DiscoveryScoreStatus CachedRegistryData(
        const std::string& key, bool longRun, const connectors::RegistryCallback& cb) override {
        return Traced("registry " + key, longRun,
                      [&] { return AppFake::CachedRegistryData(key, longRun, cb); });
    }

  private:
    // Records the read before running it and appends its status afterwards, so an entry keeps its
    // place even when the read leads to further reads.
    template <class F>
    types::DiscoveryScoreStatus Traced(std::string text, bool longRun, F&& read) {
        // An index, unlike a reference, stays valid when push_back reallocates the vector during
        // read().
        size_t at = trace.size();
        trace.push_back(std::move(text) + (longRun ? " (long)" : ""));
        auto status = read();
        trace[at] += " -> " + status;
        return status;
    }
};

// The query that lists the namespaces under Microsoft\SqlServer.
constexpr char kTop[] = "Microsoft\\SqlServer|select * from __Namespace ";
// The prefix of every query in the chosen ComputerManagement15 namespace.
constexpr char kNs[] = "Microsoft\\SqlServer\\ComputerManagement15|select * from ";

// The performance-class query for one instance. The rig passes the service name with '$' removed,
// as in "MSSQLSQLEXPRESS" for "MSSQL$SQLEXPRESS".
std::string ClassesOf(const std::string& name) {
    return "|select * from Meta_Class  where  __CLASS Like 'Win32_PerfFormattedData_" + name +
           "%Databases%'  ";
}
// The database-list query for a class, leaving out its "_Total" row.
std::string DatabasesOf(const std::string& cls) {
    return "|select * from " + cls + "  where  name != '_Total'  ";
}
constexpr char kDefaultClass[] = "Win32_PerfFormattedData_MSSQLSERVER_SQLServerDatabases";
constexpr char kExpressClass[] = "Win32_PerfFormattedData_MSSQLSQLEXPRESS_MSSQLSQLEXPRESSDatabases";

// A SqlServiceAdvancedProperty row with both the numeric and the string value set. The type column
// decides which one the expected record shows.
windata::WMIRow Property(std::string service, std::string name, std::string type, std::string num,
                         std::string str) {
    return {{"ServiceName", std::move(service)},
            {"PropertyName", std::move(name)},
            {"PropertyValueType", std::move(type)},
            {"PropertyNumValue", std::move(num)},
            {"PropertyStrValue", std::move(str)}};
}
// Protocol property rows use the columns PropertyValType, PropertyNumVal and PropertyStrVal, which
// are spelled differently from the service property columns.
windata::WMIRow ProtocolProperty(std::string protocol, std::string name, std::string type,
                                 std::string num, std::string str) {
    return {{"ProtocolName", std::move(protocol)},
            {"PropertyName", std::move(name)},
            {"PropertyValType", std::move(type)},
            {"PropertyNumVal", std::move(num)},
            {"PropertyStrVal", std::move(str)}};
}

// Two instances, a default and a named one, each source answering with rows:
// every property kind, values by their type, empty values, rows of unknown
// services and protocols, a database class without a name, and a listener of
// the named instance among the payload's service ports.
struct ProviderRig : testing::ModuleRig<TracingFake> {
    // The rig's connector, seen as the TracingFake so that its trace can be read.
    std::shared_ptr<TracingFake> fake = connector;

    ProviderRig() {
        // Make() creates the module and connector, so it must run before anything is assigned to
        // them.
        Make();
        module->Services = {Svc("MSSQLSERVER", "SQL Server (MSSQLSERVER)"),
                            Svc("MSSQL$SQLEXPRESS", "SQL Server (SQLEXPRESS)"),
                            Svc("SQLServerReportingServices", "SQL Server Reporting Services"),
                            Svc("Spooler", "Print Spooler")};
        // The payload's only listener belongs to the named instance, on port 50000, which becomes
        // its connection group.
        module->payload = std::make_shared<types::Payload>();
        module->payload->ServicePorts = {
            Listener("MSSQL$SQLEXPRESS", "SQL Server (SQLEXPRESS)", 50000)};
        fake->host = "dbhost";
        PlanRegistry(*fake);
        auto& w = fake->wmi;
        const std::string ns = kNs;
        // The "Other" namespace comes first and must be passed over in favour of
        // ComputerManagement15.
        w[kTop] = {{{"Name", "Other"}},
                   {{"Name", "ComputerManagement15"}},
                   {{"Name", "ComputerManagement12"}}};
        w[ns + "SqlService "] = {{{"ServiceName", "MSSQLSERVER"},
                                  {"DisplayName", "SQL Server (MSSQLSERVER)"},
                                  {"StartName", "NT Service\\MSSQLSERVER"},
                                  {"Description", "Storage and processing"},
                                  {"HostName", "DB01"}},
                                 {{"ServiceName", "MSSQL$SQLEXPRESS"},
                                  {"DisplayName", "SQL Server (SQLEXPRESS)"},
                                  {"StartName", "NT Service\\MSSQL$SQLEXPRESS"}},
                                 {{"DisplayName", "SQL Server Browser"}}};
        const std::string def = "MSSQLSERVER", exp = "MSSQL$SQLEXPRESS";
        // Several rows test the value rules. SPLEVEL has type 2, so "2" is taken and "ignored" is
        // not. The second VERSION row has type 0 with an empty string and does not replace
        // "15.0.2000.5". The named instance's VERSION has type 2 and an empty number, so its
        // version comes later from the registry.
        w[ns + "SqlServiceAdvancedProperty "] = {
            Property(def, "SKUNAME", "0", "", "Developer Edition (64-bit)"),
            Property(def, "SPLEVEL", "2", "2", "ignored"),
            Property(def, "VERSION", "0", "", "15.0.2000.5"),
            Property(def, "VERSION", "0", "16", ""),
            Property(def, "DATAPATH", "0", "", "C:\\SQL\\MSSQL15.MSSQLSERVER\\MSSQL"),
            Property(def, "CLUSTERED", "2", "0", ""),
            Property(def, "INSTANCEID", "0", "", "MSSQL15.MSSQLSERVER"),
            Property(def, "FILEVERSION", "0", "", "2019.150.2000.5"),
            Property(def, "INSTALLPATH", "0", "", "C:\\SQL\\MSSQL15.MSSQLSERVER\\MSSQL"),
            Property(def, "STARTUPPARAMETERS", "0", "", "-dmaster.mdf"),
            Property(exp, "VERSION", "2", "", "17.0"),
            Property(exp, "INSTALLPATH", "0", "", "c:\\program files\\sql\\mssql15"),
            Property("OTHER", "SPLEVEL", "2", "1", "")};
        w[ns + "ClientNetLibInfo "] = {
            {{"ProtocolName", "tcp"}, {"ProtocolDisplayName", "TCP/IP"}, {"Version", "2019.1"}},
            {{"ProtocolName", "np"}, {"ProtocolDisplayName", "Named Pipes"}},
            {{"ProtocolName", "sm"}, {"ProtocolDisplayName", "Shared Memory"}}};
        w[ns + "ClientNetworkProtocol "] = {{{"ProtocolName", "tcp"}, {"ProtocolOrder", "1"}},
                                            {{"ProtocolName", "np"}, {"ProtocolOrder", "2"}},
                                            {{"ProtocolName", "via"}, {"ProtocolOrder", "3"}}};
        // Only "Default …" properties of listed protocols become defaults. tcp takes its number
        // 1433 and ignores "x", and np takes its string by type 8. via is not listed, and sm has
        // type 4 with an empty number, so neither gets a default.
        w[ns + "ClientNetworkProtocolProperty "] = {
            ProtocolProperty("tcp", "Keep Alive", "4", "30000", ""),
            ProtocolProperty("tcp", "Default Port", "4", "1433", "x"),
            ProtocolProperty("np", "Default Pipe", "8", "7", "sql\\query"),
            ProtocolProperty("via", "Default Port", "4", "1450", ""),
            ProtocolProperty("sm", "Default Port", "4", "", "1500")};
        // The class row with an empty name is expected to be skipped, leaving the one real class.
        w[ClassesOf("MSSQLSERVER")] = {{{"__CLASS", ""}}, {{"__CLASS", kDefaultClass}}};
        w[DatabasesOf(kDefaultClass)] = {{{"Name", "master"}}, {{"Name", "sales"}}};
        w[ClassesOf("MSSQLSQLEXPRESS")] = {{{"__CLASS", kExpressClass}}};
        w[DatabasesOf(kExpressClass)] = {{{"Name", "master"}}, {{"Name", "tempdb"}}};
    }
};

TEST(GetMSSQL, TheWholeRecordAndEveryReadInOrder) {
    ProviderRig rig;
    auto r = rig.module->GetMSSQL();
    ASSERT_TRUE(r);
    const std::string ns = kNs;
    // The five namespace queries come first. Then each instance in service order gets a class
    // query followed by a database query. The two registry reads come last, after every provider
    // read.
    EXPECT_EQ(rig.fake->trace, (std::vector<std::string>{
                                   std::string(kTop) + " -> ok",
                                   ns + "SqlService  -> ok",
                                   ns + "SqlServiceAdvancedProperty  -> ok",
                                   ns + "ClientNetLibInfo  -> ok",
                                   ns + "ClientNetworkProtocol  -> ok",
                                   ns + "ClientNetworkProtocolProperty  -> ok",
                                   ClassesOf("MSSQLSERVER") + " -> ok",
                                   DatabasesOf(kDefaultClass) + " -> ok",
                                   ClassesOf("MSSQLSQLEXPRESS") + " -> ok",
                                   DatabasesOf(kExpressClass) + " -> ok",
                                   "registry SqlServerInstances -> ok",
                                   "registry SqlServer -> ok",
                               }));
    // Empty fields are left out of the text. The default product's name joins the display name and
    // SKUNAME with " - ". The named instance's version "15.0.2000.5" comes from the registry,
    // because its lower-case install path matches SQLPath under EqualFold.
    const std::string expected =
        R"j({"name":"Microsoft SQL Server","type":1,"services":[{"name":"MSSQLSERVER",)j"
        R"j("description":"Storage and processing",)j"
        R"j("display_name":"SQL Server (MSSQLSERVER)","host_name":"DB01",)j"
        R"j("version":"15.0.2000.5","service_pack":"2","clustered":"0",)j"
        R"j("data_path":"C:\\SQL\\MSSQL15.MSSQLSERVER\\MSSQL",)j"
        R"j("instance":"MSSQL15.MSSQLSERVER","user":"MSSQLSERVER","domain":"NT Service",)j"
        R"j("databases":["master","sales"]},)j"
        R"j({"name":"MSSQL$SQLEXPRESS","display_name":"SQL Server (SQLEXPRESS)",)j"
        R"j("user":"MSSQL$SQLEXPRESS","domain":"NT Service",)j"
        R"j("databases":["master","tempdb"]},)j"
        R"j({"display_name":"SQL Server Browser"}],)j"
        R"j("protocols":[{"name":"tcp","display_name":"TCP/IP","version":"2019.1",)j"
        R"j("order":"1","default":"1433"},)j"
        R"j({"name":"np","display_name":"Named Pipes","order":"2","default":"sql\\query"},)j"
        R"j({"name":"sm","display_name":"Shared Memory"}],)j"
        R"j("products":[{"name":"SQL Server (MSSQLSERVER) - Developer Edition (64-bit)",)j"
        R"j("version":"15.0.2000.5","file_version":"2019.150.2000.5",)j"
        R"j("install_path":"C:\\SQL\\MSSQL15.MSSQLSERVER\\MSSQL"},)j"
        R"j({"name":"SQL Server (SQLEXPRESS)","version":"15.0.2000.5",)j"
        R"j("install_path":"c:\\program files\\sql\\mssql15"}],)j"
        R"j("connection_data":[[{"address":"dbhost","port":1433,"instance":"DEFAULT"}],)j"
        R"j([{"address":"dbhost","port":50000,"instance":"SQLEXPRESS"}]],)j"
        R"j("all_services":[{"service_name":"MSSQLSERVER",)j"
        R"j("service_display_name":"SQL Server (MSSQLSERVER)"},)j"
        R"j({"service_name":"MSSQL$SQLEXPRESS",)j"
        R"j("service_display_name":"SQL Server (SQLEXPRESS)"}]})j";
    EXPECT_EQ(json::Encode(*r), expected);
    // Not written in the record's text: editions and years of the products.
    ASSERT_EQ(r->Products.size(), 2u);
    // The default product's path matches no registry product, but its version equals the MSSQL15
    // setup's version, so that product's edition is used.
    EXPECT_EQ(r->Products[0]->Edition, "Developer Edition");  // the registry's, by version
    EXPECT_EQ(r->Products[1]->Edition, "Developer Edition");  // by install path
    EXPECT_EQ(rig.Score("app.db.mssql"), "ok");
}

std::vector<std::string> StatusesOf(const std::vector<std::string>& trace) {
    std::vector<std::string> out;
    // Keeps the text after the last space. Each entry ends in " -> <status>" and the status words
    // hold no space.
    for (const auto& entry : trace) out.push_back(entry.substr(entry.rfind(' ') + 1));
    return out;
}

// One source changed at a time: the status of each read in order and the
// score they merge to.
TEST(GetMSSQL, StatusOfEachSourceAndTheScore) {
    const std::string ns = kNs;
    // One change to the rig, the statuses expected in trace order, and the merged score.
    struct Case {
        const char* name;
        std::function<void(ProviderRig&)> change;
        std::vector<std::string> statuses;
        const char* score;
    };
    // The status lists differ in length. Without provider services, no class or database queries
    // run, leaving 8 reads. Without a database class, the default instance's database query is
    // skipped, leaving 11. Only the registry case lowers the score.
    const std::vector<Case> cases = {
        {"every source answers",
         [](ProviderRig&) {},
         {"ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok"},
         "ok"},
        {"no namespace list",
         [](ProviderRig& r) { r.fake->wmi.erase(kTop); },
         {"failed", "failed", "failed", "failed", "failed", "failed", "ok", "ok"},
         "ok"},
        {"no management namespace",
         [](ProviderRig& r) {
             // Only an unrelated namespace is listed, so the five management queries fail after a
             // successful namespace read.
             r.fake->wmi[kTop] = {{{"Name", "Other"}}};
         },
         {"ok", "failed", "failed", "failed", "failed", "failed", "ok", "ok"},
         "ok"},
        {"no provider services",
         [&](ProviderRig& r) { r.fake->wmi[ns + "SqlService "] = {}; },
         {"ok", "partial", "partial", "ok", "ok", "ok", "ok", "ok"},
         "ok"},
        {"properties of other services only",
         [&](ProviderRig& r) {
             r.fake->wmi[ns + "SqlServiceAdvancedProperty "] = {
                 Property("OTHER", "SPLEVEL", "2", "1", "")};
         },
         {"ok", "ok", "partial", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok"},
         "ok"},
        {"no client protocols",
         [&](ProviderRig& r) { r.fake->wmi[ns + "ClientNetLibInfo "] = {}; },
         {"ok", "ok", "ok", "partial", "ok", "partial", "ok", "ok", "ok", "ok", "ok", "ok"},
         "ok"},
        {"no protocol defaults",
         [&](ProviderRig& r) {
             r.fake->wmi[ns + "ClientNetworkProtocolProperty "] = {
                 ProtocolProperty("tcp", "Keep Alive", "4", "30000", "")};
         },
         {"ok", "ok", "ok", "ok", "ok", "partial", "ok", "ok", "ok", "ok", "ok", "ok"},
         "ok"},
        {"a database class without its list",
         [](ProviderRig& r) { r.fake->wmi.erase(DatabasesOf(kDefaultClass)); },
         {"ok", "ok", "ok", "ok", "ok", "ok", "ok", "failed", "ok", "ok", "ok", "ok"},
         "ok"},
        {"no database class",
         [](ProviderRig& r) { r.fake->wmi[ClassesOf("MSSQLSERVER")] = {}; },
         {"ok", "ok", "ok", "ok", "ok", "ok", "partial", "ok", "ok", "ok", "ok"},
         "ok"},
        {"an empty database list",
         [](ProviderRig& r) { r.fake->wmi[DatabasesOf(kExpressClass)] = {}; },
         {"ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "partial", "ok", "ok"},
         "ok"},
        {"no registry",
         [](ProviderRig& r) {
             // Removes both planned registry answers, so both registry reads fail; the score is
             // "partial", not "failed".
             r.fake->ReleaseCached("SqlServerInstances");
             r.fake->ReleaseCached("SqlServer");
         },
         {"ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "ok", "failed", "failed"},
         "partial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig per case keeps one case's changes and trace out of the next.
        ProviderRig rig;
        c.change(rig);
        ASSERT_TRUE(rig.module->GetMSSQL());
        EXPECT_EQ(StatusesOf(rig.fake->trace), c.statuses);
        EXPECT_EQ(rig.Score("app.db.mssql"), c.score);
    }
}

// A registry version without a dotted major part is logged, once per product.
TEST(MSSQLRegistryProducts, AVersionWithoutAMajorPartIsLogged) {
    const std::string dir = testsupport::ScratchDir("mssql_registry_log");
    nvxlogger::Options o;
    // Synchronous writing puts the message in the file before it is read below.
    o.synchronous = true;
    // A unified log writes everything to the single "quillet.log" file read at the end.
    o.unifiedLogFile = true;
    AppRig rig;
    rig.module->Logger = nvxlogger::NvxLogger::NewLogger(dir, "quillet", o);
    PlanRegistry(*rig.fake);
    // Of the three listed products, only the "15" version has no dotted major part, so exactly one
    // message is expected.
    EXPECT_EQ(rig.module->GetMSSQLRegistryProducts().size(), 3u);
    // The logger is ended before the file is read.
    rig.module->Logger->EndLogger();
    const std::string log = testsupport::ReadFile(dir + "/quillet.log");
    const std::string message = "Major Version not found.";
    size_t at = log.find(message);
    ASSERT_NE(at, std::string::npos) << log;
    // A second match would mean the message was logged more than once.
    EXPECT_EQ(log.find(message, at + 1), std::string::npos) << log;
    // Finds the start of the message's line: the character after the previous newline, or 0 on the
    // first line.
    size_t start = log.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    // The line must begin with the 7 characters "[INFO] ", which shows the message was logged at
    // info level.
    EXPECT_EQ(log.compare(start, 7, "[INFO] "), 0) << log;
}

}  // namespace
}  // namespace quillet::windows
