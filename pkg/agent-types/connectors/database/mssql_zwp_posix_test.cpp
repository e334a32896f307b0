// SQL Server and WMI reads through the discovery-service connector, against a
// stand-in service on a real local socket.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pkg/agent-types/connectors/database/mssql_zwp.h"
#include "pkg/agent-types/connectors/zwp_connector.h"
#include "pkg/zwp/client.h"
#include "test/support/testsupport.h"
#include "test/support/zwp_standin_posix.h"

namespace quillet::database {
namespace {

using testsupport::Http;
using testsupport::StandIn;

TEST(ZWPServiceTest, SqlRowsFromAResultFileAndWmiRowsInTheLegacyForm) {
    // The socket and the results directory live under a scratch directory, and SetConfig points
    // the client at both.
    const std::string dir = testsupport::ScratchDir("zwp-db");
    std::filesystem::create_directories(dir + "/results");
    zwp::SetConfig({dir + "/zwp.sock", dir + "/results"});
    int runs = 0;
    // Mode requests are answered without being counted; every other request counts as a run. SQL
    // runs find their rows in a file whose path comes in the 201 answer, and other runs get an
    // inline WMI answer.
    StandIn service(dir + "/zwp.sock", [&](const std::string& req) {
        if (req.rfind("POST /api/discovery/mode ", 0) == 0) return Http(200, "current");
        ++runs;
        if (req.find("mssql_query_exec") != std::string::npos) {
            // The rows are left in a result file, named by a 201 answer.
            const std::string file = dir + "/results/run" + std::to_string(runs) + ".json";
            std::ofstream(file) << R"({"Results":[{"Type":"mssql_query_exec","Key":"",)"
                                   R"("Command":"q","Data":["[{\"test\":1}]"]}]})";
            return Http(201, file);
        }
        return Http(200, R"([{"Type":"wmi","Key":"","Command":"q","Status":"ok",)"
                         R"("Data":[{"Name":"MSSQLSERVER","ProcessId":4321}]}])");
    });

    auto conn = std::make_shared<connectors::ZWPConnector>();
    conn->RemoteHostAddress = "127.0.0.1";
    conn->cmdRunner = std::make_shared<types::CommandCommand>();
    settings::ConnectionStringData data;
    data.Address = "127.0.0.1";
    data.Port = 1433;
    // The first variant (SQL login, encrypted) passes, so only one SQL run happens.
    auto db = doMSSQLZWP(1, "sa", "pw", "", std::make_shared<DatabaseConfig>(), data, conn);
    ASSERT_TRUE(db.ok()) << db.error().Text();
    // The connection string travels in the commands, password and all.
    EXPECT_NE(service.LastRequest().find("Password%3Dpw%3B"), std::string::npos)
        << service.LastRequest();
    // The result file was read and removed, so the directory is empty again.
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/results"));

    windata::WMIQuery q;
    q.Table = "Win32_Service";
    std::string pid;
    conn->GetWMIData(q, false, [&](const windata::WMIRows& rows) {
        // The numeric ProcessId comes back as the text 4321.
        pid = rows.at(0).at("ProcessId");
        return types::DiscoveryScoreOK;
    });
    EXPECT_EQ(pid, "4321");
    // One SQL test query plus one WMI query; mode requests are not counted.
    EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace quillet::database
