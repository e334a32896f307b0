/*
 * Tests the JSON of small payload records, chiefly which members are written even when empty, and
 * the ErrorCollector, which joins collected failures into one error.
 */
#include <gtest/gtest.h>

#include "pkg/agent-types/types/cloud.h"
#include "pkg/agent-types/types/error_collector.h"
#include "pkg/agent-types/types/monitoring.h"
#include "pkg/agent-types/types/network.h"

namespace quillet::types {
namespace {

TEST(SmallRecords, AlwaysWrittenMembers) {
    EXPECT_EQ(json::Encode(Subnet{}), "{\"network\":\"\",\"mask_bits\":\"\"}");
    EXPECT_EQ(json::Encode(IP{}), "{\"is_nic_default\":false}");
    EXPECT_EQ(json::Encode(Mac{}), "{\"is_nic_default\":false}");
    EXPECT_EQ(json::Encode(PortLink{}), "{}");
    // An absent list is written as null, unlike an empty one, which writes [].
    EXPECT_EQ(json::Encode(MonitoringInfo{}), "{\"os_type\":\"\",\"disks\":null,\"nics\":null}");
    MonitoringInfo m;
    m.Disks = std::vector<std::string>{};
    m.NICs = std::vector<std::string>{"eth0"};
    m.VMManagerIntID = "7";
    EXPECT_EQ(json::Encode(m),
              "{\"os_type\":\"\",\"vm_manager_int_id\":\"7\",\"disks\":[],\"nics\":[\"eth0\"]}");
    EXPECT_EQ(json::Encode(CloudInstance{}),
              "{\"instance_id\":\"\",\"instance_type\":\"\",\"image_id\":\"\",\"region\":\"\"}");
    // Details without content are left out: nothing, "", {}, [], 0 and false.
    const std::string bare =
        "{\"instance_id\":\"\",\"instance_type\":\"\",\"image_id\":\"\",\"region\":\"\"";
    // Each kind of empty details value is left out of the object.
    for (const json::Value& empty :
         {json::Value(), json::Value(""), json::Value(json::Value::Map{}),
          json::Value(json::Value::List{}), json::Value(0), json::Value(false)}) {
        CloudInstance c;
        c.Details = empty;
        EXPECT_EQ(json::Encode(c), bare + "}");
    }
    CloudInstance c;
    // A map holding an empty map is not itself empty, so it is written.
    c.Details = json::Value(json::Value::Map{{"a", json::Value(json::Value::Map{})}});
    EXPECT_EQ(json::Encode(c), bare + ",\"details\":{\"a\":{}}}");
    c.Details = json::Value("t2.micro");
    EXPECT_EQ(json::Encode(c), bare + ",\"details\":\"t2.micro\"}");
}

TEST(ErrorCollector, JoinsFailuresVerbatim) {
    ErrorCollector c;
    // An empty error adds nothing and leaves Err unset.
    c.Collect(result::Error());
    EXPECT_FALSE(c.Err);
    c.Collect(result::Error("A: login failed"));
    EXPECT_EQ(c.Err.Text(), "A: login failed");
    c.Collect(result::Error());
    // Texts are joined with newlines as they are, so format-like sequences such as %d and %s stay
    // literal.
    c.Collect(result::Error("B: 100%d done %s"));
    c.Collect(result::Error("C"));
    EXPECT_EQ(c.Err.Text(), "A: login failed\nB: 100%d done %s\nC");
}

// The first failure's kind is the joined error's: the caller chose its next
// step by it.
TEST(ErrorCollector, KeepsTheFirstFailuresKind) {
    ErrorCollector c;
    c.Collect(result::Error("A: no TLS", result::ErrorKind::TlsUnavailable));
    c.Collect(result::Error("B: certificate", result::ErrorKind::CertificateUntrusted));
    EXPECT_EQ(c.Err.Text(), "A: no TLS\nB: certificate");
    EXPECT_EQ(c.Err.Kind(), result::ErrorKind::TlsUnavailable);
    ErrorCollector none;
    none.Collect(result::Error("A"));
    // When the first failure has no kind, a later failure's kind is not adopted.
    none.Collect(result::Error("B", result::ErrorKind::TlsUnavailable));
    EXPECT_EQ(none.Err.Kind(), result::ErrorKind::None);
}

}  // namespace
}  // namespace quillet::types
