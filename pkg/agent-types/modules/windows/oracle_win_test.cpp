// The product table of the Oracle discoverer: sqlplus runs with its query
// script in a private directory, which this platform can make.
#include <gtest/gtest.h>

#include "pkg/agent-types/modules/windows/oracle.h"
#include "pkg/agent-types/modules/windows/oracle_stage_test.h"

namespace quillet::windows {
namespace {

using testing::AppRig;
using testing::Lines;
using testing::OracleData;
using testing::SqlplusFake;

void AnswerProducts(SqlplusFake& fake, const std::string& products) {
    fake.supported = connectors::SupportLocal;
    fake.answerProducts = true;
    fake.products = products;
}

TEST(GetOracle, ProductTable) {
    using namespace testing::oracle_cmd;
    const std::string commands = Lines({kInit, kTns, kLsnrctl, kSqlplus, kCrsctl}) + kCluster;
    const std::string table = OracleData("sqlplus_products.html");
    ASSERT_FALSE(table.empty()) << "fixture sqlplus_products.html missing";
    // An empty answer leaves the product table out; a text of one empty line
    // is read as no table at all, which the record's score says.
    testing::RunOracleCases({
        {"not run", [](AppRig&, SqlplusFake& fake) { fake.supported = connectors::SupportLocal; },
         "Oracle RAC s4 p5 i3 x0 n2 c4 v'19.0.0' dcorp.example.com", "ok", commands},
        {"blank", [](AppRig&, SqlplusFake& fake) { AnswerProducts(fake, ""); },
         "Oracle RAC s4 p5 i3 x0 n2 c4 v'19.0.0' dcorp.example.com", "ok", commands},
        {"one line break", [](AppRig&, SqlplusFake& fake) { AnswerProducts(fake, "\n"); },
         "Oracle RAC s4 p5 i3 x0 n2 c4 v'19.0.0' dcorp.example.com", "partial", commands},
    });
    auto r = testing::RunOracleCases(
        {{"read", [&](AppRig&, SqlplusFake& fake) { AnswerProducts(fake, table); },
          "Oracle RAC s4 p5 i3 x1 n2 c4 v'19.0.0' dcorp.example.com", "ok", commands}});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->Products.size(), 1u);
    EXPECT_EQ(r->Products[0]->Name, "Oracle Database 19c Enterprise Edition");
    EXPECT_EQ(r->Products[0]->Version, "19.0.0.0.0");
    EXPECT_EQ(r->Products[0]->Status, "Production");
    EXPECT_EQ(r->Products[0]->InstallPath, "C:\\Program Files\\Oracle\\Inventory");
}

}  // namespace
}  // namespace quillet::windows
