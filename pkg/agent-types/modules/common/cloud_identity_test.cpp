/*
 * Tests the cloud instance lookup of CommonModule by swapping its metadata reader for a lambda
 * that serves canned answers from a URL map and logs each request as "METHOD url" plus "
 * Key=Value" for a header. Each test fills the map, calls GetProviderUniqueIdentifer, then checks
 * the device's cloud record, the score stored under the cloud-instance key, the JSON of the
 * record's details and the exact requests made. The asserted request lists fix the chain's order:
 * an optional token, then Amazon, Azure, Google and Oracle tried twice, stopping at the first
 * answer that names an instance. The last two tests use the document reader directly and the real
 * reader against a closed local port.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "pkg/agent-types/modules/common/cloud_documents.h"
#include "pkg/agent-types/modules/common/common_module.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/utils/ostypes.h"
#include "pkg/nvx-shared/json/writer.h"
#include "test/support/loopback_server.h"

namespace quillet::common {
namespace {

// Only URL prefixes: the fixture's reader answers from the map, so nothing ever connects to these
// ports.
const std::string kBase = "http://127.0.0.1:1";
const std::string kGcp = "http://127.0.0.1:2";

// Besides the identity fields, it holds an "extra" key that the details must drop and several
// nulls that they must keep as null.
const char kAwsDoc[] =
    R"({"accountId":"123456789012","architecture":"x86_64","availabilityZone":"eu-west-1a",)"
    R"("billingProducts":null,"devpayProductCodes":null,"marketplaceProductCodes":null,)"
    R"("imageId":"ami-0abcdef1234567890","instanceId":"i-0123456789abcdef0",)"
    R"("instanceType":"t3.micro","kernelId":null,"pendingTime":"2024-01-02T03:04:05Z",)"
    R"("privateIp":"10.0.0.5","ramdiskId":null,"region":"eu-west-1","version":"2017-09-30",)"
    R"("extra":"dropped"})";
// It has no osProfile or dataDisks, so the details must show those keys with empty defaults.
const char kAzureDoc[] =
    R"({"compute":{"vmId":"02aab8a4-74ef-476e-8182-f6d2ba4166a6","location":"westeurope",)"
    R"("name":"vm1","publicKeys":[{"keyData":"ssh-rsa AAA","path":"/home/u/.ssh/k"}]},)"
    R"("network":{"interface":[{"ipv4":{"ipAddress":[{"privateIpAddress":"10.1.0.4",)"
    R"("publicIpAddress":""}],"subnet":[{"address":"10.1.0.0","prefix":"24"}]},)"
    R"("ipv6":{"ipAddress":[]},"macAddress":"000D3A000000"}]}})";
// The 19-digit id is more than a double holds exactly; the mtu number must come back as the text
// "1460" and guestAttributes as an empty object.
const char kGcpInstance[] =
    R"({"id":7000000000000000001,"name":"gce-1","zone":"projects/1/zones/europe-west1-b",)"
    R"("networkInterfaces":[{"ip":"10.128.0.2","mtu":1460}],"remainingCpuTime":-1,)"
    R"("guestAttributes":{"x":"y"}})";
const char kGcpProject[] = R"({"numericProjectId":123456789012,"projectId":"my-project"})";
// timeCreated is a number that must survive unchanged into the details.
const char kOracleInstance[] =
    R"({"id":"ocid1.instance.oc1.phx.abc","displayName":"oci-1","timeCreated":1700000000000,)"
    R"("agentConfig":{"monitoringDisabled":false,"managementDisabled":true,)"
    R"("allPluginsDisabled":false,"pluginsConfig":[{"name":"OS","desiredState":"ENABLED"}]}})";

// Any status but 200 makes the fake reader fail even when a body is set.
struct Answer {
    int status = 200;
    std::string body;
};

class CloudTest : public ::testing::Test {
  protected:
    // Fields are declared before module, so settings and target exist when their addresses are
    // taken here.
    CloudTest() {
        module.Settings = &settings;
        module.Scores = &target;
        module.CloudMetadata.Endpoint = kBase;
        module.CloudMetadata.GCPEndpoint = kGcp;
        // Mirrors the real reader's contract: body and "ok" for a 200 answer, empty text and
        // "failed" for anything else.
        module.ReadMetadata = [this](const std::string& url, const std::string& method,
                                     const utils::SimpleHeader* h) {
            // The header, when given, is appended so tests can check that a token or authorization
            // was sent.
            asked.push_back(method + " " + url + (h ? " " + h->Key + "=" + h->Value : ""));
            TextAndStatus out{std::string(), types::DiscoveryScoreFailed};
            auto it = answers.find(url);
            if (it == answers.end() || it->second.status != 200) return out;
            out.Text = it->second.body;
            out.Status = types::DiscoveryScoreOK;
            return out;
        };
    }
    std::string Score() const {
        if (!target.DiscoveryScores) return "<none>";
        auto it = target.DiscoveryScores->find(types::ScoreKeyDeviceCloudInstance);
        return it == target.DiscoveryScores->end() ? "<none>" : it->second;
    }
    // Callers must have asserted CloudInst first; it is dereferenced without a check.
    std::string Details() const {
        json::Writer w;
        device.CloudInst->Details.WriteJson(w);
        return w.Take();
    }

    settings::Settings settings;
    types::DiscoveryTarget target;
    CommonModule module;
    types::Device device;
    std::map<std::string, Answer> answers;
    std::vector<std::string> asked;
};

// The four paths the chain asks for; Oracle's two paths are built inline.
const std::string kAwsUrl = kBase + "/latest/dynamic/instance-identity/document";
const std::string kAzureUrl = kBase + "/metadata/instance?api-version=2021-02-01";
const std::string kGcpUrl = kGcp + "/computeMetadata/v1/instance/?recursive=true";
const std::string kGcpProjectUrl = kGcp + "/computeMetadata/v1/project/?recursive=true";

TEST_F(CloudTest, AmazonAnswersAndNoOtherProviderIsAsked) {
    answers[kAwsUrl] = {200, kAwsDoc};
    module.GetProviderUniqueIdentifer(device);
    ASSERT_TRUE(device.CloudInst);
    EXPECT_EQ(device.CloudInst->InstanceID, "i-0123456789abcdef0");
    EXPECT_EQ(device.CloudInst->InstanceType, "t3.micro");
    EXPECT_EQ(device.CloudInst->ImageID, "ami-0abcdef1234567890");
    EXPECT_EQ(device.CloudInst->Region, "eu-west-1");
    EXPECT_EQ(Score(), "ok");
    // One request in all proves that no later provider is asked after Amazon names an instance.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "GET " + kAwsUrl);
    std::string details = Details();
    // Unknown keys are dropped, but known keys that are null stay null rather than disappearing.
    EXPECT_EQ(details.find("extra"), std::string::npos);
    EXPECT_NE(details.find(R"("billingProducts":null)"), std::string::npos);
    EXPECT_NE(details.find(R"("pendingTime":"2024-01-02T03:04:05Z")"), std::string::npos);
}

// The token is fetched with a PUT carrying a TTL header, then sent as a header on the identity
// GET.
TEST_F(CloudTest, TokenIsSentAndABadTokenIsFailedThenReplacedByOk) {
    settings.GetElements.UseProviderToken = true;
    answers[kBase + "/latest/api/token"] = {200, "AQAEAtoken=="};
    answers[kAwsUrl] = {200, kAwsDoc};
    module.GetProviderUniqueIdentifer(device);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0],
              "PUT " + kBase + "/latest/api/token X-aws-ec2-metadata-token-ttl-seconds=21600");
    EXPECT_EQ(asked[1], "GET " + kAwsUrl + " X-aws-ec2-metadata-token=AQAEAtoken==");
    EXPECT_EQ(Score(), "ok");

    asked.clear();
    // Resetting the target means the second "ok" comes from this run alone.
    target = {};
    // A body that is not a token is not sent; the GET still happens without a header, and the
    // document alone gives "ok".
    answers[kBase + "/latest/api/token"] = {200, "<Error>Forbidden</Error>"};
    module.GetProviderUniqueIdentifer(device);
    EXPECT_EQ(asked[1], "GET " + kAwsUrl);
    EXPECT_EQ(Score(), "ok");
}

// A token step whose answer is no token fails, whatever its status: a
// server that answers every request with a page gives no cloud record and
// no "ok".
TEST_F(CloudTest, AnswerThatIsNoTokenIsNotOk) {
    settings.GetElements.UseProviderToken = true;
    // A broken page, a token with a space, one with an embedded header line, and control bytes:
    // none of them may become a header value.
    for (const char* body : {"{not json <html>", "tok en", "AQAE\r\nX-Other: 1", "\x01\x02"}) {
        SCOPED_TRACE(body);
        asked.clear();
        target = {};
        device = {};
        answers.clear();
        // Every URL in the chain gets the same body, so no provider finds a document to read.
        for (const std::string& url :
             {kBase + "/latest/api/token", kAwsUrl, kAzureUrl, kGcpUrl, kGcpProjectUrl,
              kBase + "/opc/v1/instance/", kBase + "/opc/v2/instance/"}) {
            answers[url] = {200, body};
        }
        module.GetProviderUniqueIdentifer(device);
        EXPECT_FALSE(device.CloudInst);
        EXPECT_EQ(Score(), "failed");
        ASSERT_GE(asked.size(), 2u);
        EXPECT_EQ(asked[1], "GET " + kAwsUrl);  // without the answer as a token
    }
}

// "ok" is merged only with a cloud record: neither a status word given for a
// token nor a real token whose documents then name no instance scores the
// lookup "ok".
TEST_F(CloudTest, ATokenWithoutACloudRecordIsNotOk) {
    settings.GetElements.UseProviderToken = true;
    // score is the expected stored score, and identityRequest the header expected on the Amazon
    // request.
    const struct {
        const char* token;
        const char* score;
        const char* identityRequest;
    } cases[] = {
        {"OK", "failed", ""},
        {"Forbidden", "failed", ""},
        {" Forbidden\r\n", "failed", ""},
        {"AQAEAtoken==", "<none>", " X-aws-ec2-metadata-token=AQAEAtoken=="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        asked.clear();
        target = {};
        device = {};
        answers.clear();
        answers[kBase + "/latest/api/token"] = {200, c.token};
        module.GetProviderUniqueIdentifer(device);
        EXPECT_FALSE(device.CloudInst);
        EXPECT_EQ(Score(), c.score);
        ASSERT_GE(asked.size(), 2u);
        EXPECT_EQ(asked[1], "GET " + kAwsUrl + c.identityRequest);
        EXPECT_EQ(asked.size(), 6u);  // the token, then the chain of five
    }
}

TEST_F(CloudTest, NumberIdentifiersAreKept) {
    // A numeric instanceId is turned into its decimal text.
    answers[kAwsUrl] = {200, R"({"instanceId":4711,"region":"r"})"};
    module.GetProviderUniqueIdentifer(device);
    ASSERT_TRUE(device.CloudInst);
    EXPECT_EQ(device.CloudInst->InstanceID, "4711");
    EXPECT_EQ(Score(), "ok");
}

// Texts that only look like a zero or a nil UUID name an instance.
TEST_F(CloudTest, IdentifiersNearZeroAreKept) {
    // Each of these is one character or digit short of a zero or nil-UUID form, or has a stray
    // mark, so none may be taken for a zero.
    for (const char* id :
         {"0x1", "-1", "0.5", "1e0", "0e", "0x", "+", "-", "0-0", "{0}", "0,0", "0 0",
          "00000000-0000-0000-0000-000000000001", "00000000-0000-0000-0000-00000000000",
          "{00000000-0000-0000-0000-000000000000", "0000-00000000-0000-0000-000000000000"}) {
        SCOPED_TRACE(id);
        // The writer escapes the id, so any text is embedded as a valid JSON string.
        json::Writer w;
        w.String(id);
        // A document holding only vmId is enough for Azure to name the instance.
        answers[kAzureUrl] = {200, R"({"compute":{"vmId":)" + w.Take() + "}}"};
        target = {};
        device = {};
        module.GetProviderUniqueIdentifer(device);
        ASSERT_TRUE(device.CloudInst);
        EXPECT_EQ(device.CloudInst->InstanceID, id);
        EXPECT_EQ(Score(), "ok");
    }
}

TEST_F(CloudTest, AzureWithNestedRecordsKeepsOnlyItsKeys) {
    answers[kAzureUrl] = {200, kAzureDoc};
    module.GetProviderUniqueIdentifer(device);
    ASSERT_TRUE(device.CloudInst);
    EXPECT_EQ(device.CloudInst->InstanceID, "02aab8a4-74ef-476e-8182-f6d2ba4166a6");
    EXPECT_EQ(Score(), "ok");
    std::string details = Details();
    EXPECT_NE(details.find(R"("publicKeys":[{"keyData":"ssh-rsa AAA","path":"/home/u/.ssh/k"}])"),
              std::string::npos);
    // Keys missing from the answer are filled with empty values: text becomes "" and a missing
    // list null.
    EXPECT_NE(details.find(R"("osProfile":{"adminUsername":"")"), std::string::npos);
    EXPECT_NE(details.find(R"("dataDisks":null)"), std::string::npos);
}

TEST_F(CloudTest, GoogleKeepsANineteenDigitIdExact) {
    answers[kGcpUrl] = {200, kGcpInstance};
    answers[kGcpProjectUrl] = {200, kGcpProject};
    module.GetProviderUniqueIdentifer(device);
    ASSERT_TRUE(device.CloudInst);
    EXPECT_EQ(device.CloudInst->InstanceID, "7000000000000000001");
    EXPECT_EQ(Score(), "ok");
    std::string details = Details();
    EXPECT_NE(details.find(R"("id":7000000000000000001)"), std::string::npos);
    EXPECT_NE(details.find(R"("numericProjectId":123456789012)"), std::string::npos);
    // Numbers under keys the schema reads as text come back quoted.
    EXPECT_NE(details.find(R"("mtu":"1460")"), std::string::npos);
    EXPECT_NE(details.find(R"("guestAttributes":{})"), std::string::npos);
}

TEST_F(CloudTest, GoogleWithoutProjectIsPartial) {
    answers[kGcpUrl] = {200, kGcpInstance};
    module.GetProviderUniqueIdentifer(device);
    ASSERT_TRUE(device.CloudInst);
    // The instance answered but the project did not, so the record exists yet the score is
    // "partial" and no project key is written.
    EXPECT_EQ(Score(), "partial");
    EXPECT_EQ(Details().find(R"("project":)"), std::string::npos);
}

TEST_F(CloudTest, OracleSecondTryWithAuthorization) {
    // Only the v2 paths answer, so the unanswered v1 try falls through to the v2 try.
    answers[kBase + "/opc/v2/instance/"] = {200, kOracleInstance};
    answers[kBase + "/opc/v2/vnics/"] = {200, R"([{"vnicId":"v1","vlanTag":0,"nicIndex":0}])"};
    answers[kBase + "/opc/v2/volumeAttachments/"] = {200, "[]"};
    module.GetProviderUniqueIdentifer(device);
    ASSERT_TRUE(device.CloudInst);
    EXPECT_EQ(device.CloudInst->InstanceID, "ocid1.instance.oc1.phx.abc");
    EXPECT_EQ(Score(), "ok");
    // The last request is the volume list, and it carries the Oracle authorization header.
    EXPECT_EQ(asked.back(),
              "GET " + kBase + "/opc/v2/volumeAttachments/ Authorization=Bearer Oracle");
    EXPECT_NE(Details().find(R"("timeCreated":1700000000000)"), std::string::npos);
}

// Answers that do not name an instance move on to the next provider and
// leave the cloud record and its score untouched.
TEST_F(CloudTest, AnswersWithoutIdentityMoveOn) {
    struct Case {
        const char* name;
        std::map<std::string, Answer> answers;
    } cases[] = {
        {"nobody answers", {}},
        {"json error body", {{kAwsUrl, {200, R"({"error":"not found"})"}}}},
        {"404 with a document", {{kAwsUrl, {404, kAwsDoc}}, {kAzureUrl, {404, kAzureDoc}}}},
        {"not json", {{kAwsUrl, {200, "<html>captive portal</html>"}}}},
        {"id of another kind", {{kAwsUrl, {200, R"({"instanceId":{"id":5}})"}}}},
        {"gcp id zero", {{kGcpUrl, {200, R"({"id":0})"}}}},
        {"aws id zero", {{kAwsUrl, {200, R"({"instanceId":0})"}}}},
        {"aws id zero text", {{kAwsUrl, {200, R"({"instanceId":"0"})"}}}},
        {"aws id blank", {{kAwsUrl, {200, R"({"instanceId":"  "})"}}}},
        {"aws id zero with blanks", {{kAwsUrl, {200, R"({"instanceId":" 0 "})"}}}},
        {"aws id zeros", {{kAwsUrl, {200, R"({"instanceId":"00"})"}}}},
        {"azure id zeros", {{kAzureUrl, {200, R"({"compute":{"vmId":"00"}})"}}}},
        {"oracle id zero with blanks", {{kBase + "/opc/v1/instance/", {200, R"({"id":" 0 "})"}}}},
        {"azure id zero", {{kAzureUrl, {200, R"({"compute":{"vmId":0}})"}}}},
        {"azure id empty", {{kAzureUrl, {200, R"({"compute":{"vmId":""}})"}}}},
        {"oracle id zero", {{kBase + "/opc/v1/instance/", {200, R"({"id":0})"}}}},
        {"oracle id empty", {{kBase + "/opc/v2/instance/", {200, R"({"id":""})"}}}},
        {"oracle without id", {{kBase + "/opc/v1/instance/", {200, R"({"displayName":"x"})"}}}},
        // A zero in any number form names no instance, nor does the nil UUID.
        {"aws id minus zero", {{kAwsUrl, {200, R"({"instanceId":"-0"})"}}}},
        {"aws id plus zero", {{kAwsUrl, {200, R"({"instanceId":"+0"})"}}}},
        {"aws id hexadecimal zero", {{kAwsUrl, {200, R"({"instanceId":"0x0"})"}}}},
        {"aws id hexadecimal zeros", {{kAwsUrl, {200, R"({"instanceId":" 0X000 "})"}}}},
        {"aws id zero with a fraction", {{kAwsUrl, {200, R"({"instanceId":"0.0"})"}}}},
        {"aws id zero with an exponent", {{kAwsUrl, {200, R"({"instanceId":"0e0"})"}}}},
        {"aws id zero in full", {{kAwsUrl, {200, R"({"instanceId":"\t-00.000E+12 "})"}}}},
        {"aws id zero fraction alone", {{kAwsUrl, {200, R"({"instanceId":".0"})"}}}},
        {"aws id json minus zero", {{kAwsUrl, {200, R"({"instanceId":-0})"}}}},
        {"aws id json zero fraction", {{kAwsUrl, {200, R"({"instanceId":-0.0e5})"}}}},
        {"azure id minus zero", {{kAzureUrl, {200, R"({"compute":{"vmId":"-0"}})"}}}},
        {"azure id json minus zero", {{kAzureUrl, {200, R"({"compute":{"vmId":-0}})"}}}},
        {"azure nil uuid",
         {{kAzureUrl, {200, R"({"compute":{"vmId":"00000000-0000-0000-0000-000000000000"}})"}}}},
        {"azure nil uuid braced",
         {{kAzureUrl,
           {200, R"({"compute":{"vmId":" {00000000-0000-0000-0000-000000000000} "}})"}}}},
        {"azure nil uuid braced without hyphens",
         {{kAzureUrl, {200, R"({"compute":{"vmId":"{00000000000000000000000000000000}"}})"}}}},
        {"oracle id hexadecimal zero", {{kBase + "/opc/v1/instance/", {200, R"({"id":"0x0"})"}}}},
        {"oracle id json minus zero", {{kBase + "/opc/v2/instance/", {200, R"({"id":-0})"}}}},
        {"gcp id json minus zero", {{kGcpUrl, {200, R"({"id":-0})"}}}},
    };
    // Everything is reset per case so that answers and scores from one case never leak into the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answers = c.answers;
        asked.clear();
        target = {};
        device = {};
        module.GetProviderUniqueIdentifer(device);
        EXPECT_FALSE(device.CloudInst);
        EXPECT_EQ(Score(), "<none>");
        // Five requests even where Google's instance document answered, so a Google answer without
        // an instance never leads to a project request.
        EXPECT_EQ(asked.size(), 5u);  // Amazon, Azure, Google, Oracle twice
    }
}

TEST(CloudDocuments, DeepNestingAndTypeErrorsAreRefused) {
    // 200 open brackets go past the reader's nesting limit.
    std::string deep(200, '[');
    EXPECT_FALSE(ReadDocument(deep, kAwsMachineInfo, false).ok());
    // A text where the schema expects a list is refused rather than coerced.
    EXPECT_FALSE(ReadDocument(R"({"marketplaceProductCodes":"x"})", kAwsMachineInfo, false).ok());
    // With false, a top-level array is refused where an object is expected.
    EXPECT_FALSE(ReadDocument("[]", kAwsMachineInfo, false).ok());
    auto list =
        ReadDocument(R"([{"port":3260,"multipathDevices":[{"port":3260}]}])", kOracleVolume, true);
    ASSERT_TRUE(list.ok());
    json::Writer w;
    list->WriteJson(w);
    EXPECT_NE(w.Text().find(R"("port":"3260")"), std::string::npos);
}

// The real reader: nothing listens on the closed port, every read is no
// answer, and each comes back within its limit (one read and the chain's
// five: at most six limits, where a refused connection takes next to none).
TEST(CloudMetadataReader, ClosedLocalPortIsNoAnswer) {
    settings::Settings s;
    types::DiscoveryTarget target;
    CommonModule module;
    module.Settings = &s;
    module.Scores = &target;
    // No listener there, so every real request should be refused quickly instead of waiting out
    // its limit.
    const std::string closed =
        "http://127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort());
    module.CloudMetadata.Endpoint = closed;
    module.CloudMetadata.GCPEndpoint = closed;
    // With 2000 ms, all reads together must take less than 12 seconds.
    module.CloudMetadata.Limit = std::chrono::milliseconds(2000);
    const auto start = std::chrono::steady_clock::now();
    TextAndStatus one = module.ReadMetadataURL(
        closed + "/latest/dynamic/instance-identity/document", "GET", nullptr);
    EXPECT_EQ(one.Text, "");
    EXPECT_EQ(one.Status, types::DiscoveryScoreFailed);
    types::Device device;
    module.GetProviderUniqueIdentifer(device);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(device.CloudInst);
    EXPECT_TRUE(!target.DiscoveryScores ||
                target.DiscoveryScores->count(types::ScoreKeyDeviceCloudInstance) == 0);
    EXPECT_LT(took, 6 * module.CloudMetadata.Limit);
}

}  // namespace
}  // namespace quillet::common
