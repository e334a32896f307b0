#include "cmd/quillet/server_link.h"

#include <gtest/gtest.h>

#include "cmd/quillet/envelope.h"
#include "pkg/platform/crypto.h"
#include "test/support/testsupport.h"

namespace quillet::cmd {
namespace {

std::string TestKey() {
    return testsupport::ReadFile(testsupport::SourcePath("pkg/platform/testdata/rsa_pub.pem"));
}

// One run's context with the given options and a fake server.
struct Link {
    explicit Link(std::vector<std::string> args = {}) : commandLine("quillet") {
        commandLine.Parse(args);
        s.Init();
        s.Norvane.BaseURL = "https://localhost:9";
        s.Norvane.PublicKey = TestKey();
        s.VServerTask.JobID = "job-1";
        s.VServerTask.Level = 2;
    }
    RunContext Ctx() { return RunContext{s, commandLine, console, "1.2.3", "windows", {}}; }
    HttpFunc Server() {
        return [this](const platform::HttpRequest& r) -> result::Result<platform::HttpResponse> {
            requests.push_back(r);
            if (!reachable) return result::Error("http: connection refused");
            return answer;
        };
    }
    settings::Settings s;
    CommandLine commandLine;
    CaptureConsole console;
    platform::HttpResponse answer{200, {}, "{}"};
    bool reachable = true;
    std::vector<platform::HttpRequest> requests;
};

std::string Header(const platform::HttpRequest& r, const std::string& name) {
    for (const auto& [n, v] : r.headers)
        if (n == name) return v;
    return "<none>";
}

constexpr size_t kAnyLength = ~size_t(0);

void ExpectEnvelope(const std::string& env, size_t plainLen) {
    size_t dash = env.find('-');
    ASSERT_NE(dash, std::string::npos) << env;
    std::string sealed, data;
    ASSERT_TRUE(platform::crypto::Base64Decode(env.substr(0, dash), &sealed));
    ASSERT_TRUE(platform::crypto::Base64Decode(env.substr(dash + 1), &data));
    EXPECT_EQ(sealed.size(), 256u);
    if (plainLen != kAnyLength) {
        EXPECT_EQ(data.size(), 16 + plainLen);
    } else {
        EXPECT_GT(data.size(), 16u);
    }
}

TEST(Envelope, ShapeFreshnessAndBadKeys) {
    CaptureConsole console;
    std::string a = Encrypt("hello", TestKey(), nullptr, console);
    std::string b = Encrypt("hello", TestKey(), nullptr, console);
    ExpectEnvelope(a, 5);
    ExpectEnvelope(Encrypt("", TestKey(), nullptr, console), 0);
    ASSERT_NE(a, b);
    EXPECT_NE(a.substr(0, a.find('-')), b.substr(0, b.find('-')));
    EXPECT_NE(a.substr(a.find('-')), b.substr(b.find('-')));
    EXPECT_EQ(Encrypt("x", "not a PEM text", nullptr, console), "");
    std::string ec =
        testsupport::ReadFile(testsupport::SourcePath("pkg/platform/testdata/ec_pub.pem"));
    EXPECT_EQ(Encrypt("x", ec, nullptr, console), "");
    EXPECT_EQ(console.out, "");
}

// Weak RSA keys are refused wherever the server key is read: the envelope
// and the key that checks update signatures.
TEST(Envelope, RefusesWeakServerKeys) {
    CaptureConsole console;
    for (const char* file : {"rsa_weak_e1.pem", "rsa_weak_e2.pem", "rsa_weak_eneg.pem",
                             "rsa_weak_nneg.pem", "rsa_weak_n0.pem", "rsa_weak_n1024.pem"}) {
        std::string pem = testsupport::ReadFile(
            testsupport::SourcePath(std::string("pkg/platform/testdata/") + file));
        ASSERT_FALSE(pem.empty()) << file;
        EXPECT_EQ(GetRSAPublicKey(pem, nullptr), nullptr) << file;
        EXPECT_EQ(Encrypt("x", pem, nullptr, console), "") << file;
    }
    std::string e3 =
        testsupport::ReadFile(testsupport::SourcePath("pkg/platform/testdata/rsa_e3_pub.pem"));
    EXPECT_NE(GetRSAPublicKey(e3, nullptr), nullptr);
}

TEST(CheckIn, StoresListsAndIgnoreValues) {
    Link link;
    link.s.Ignore.IgnoredSoftware = {"old"};
    link.answer.body =
        R"({"lists":"{\"win_service_exact\":[\"a\",\"b\"],\"win_listening_ports\":[80,443]}",
        "ignored_software":["sw"],"ignored_service_names":["svc"],
        "ignored_service_cmd_args":["arg"],"useSoftwareFile":true,"useSoftwarePatterns":false,
        "other":1})";
    auto ctx = link.Ctx();
    ASSERT_TRUE(FetchServerLists(ctx, link.Server()));
    ASSERT_EQ(link.requests.size(), 1u);
    const auto& r = link.requests[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.url, "https://localhost:9/api/1.0/device/bulk/");
    EXPECT_EQ(Header(r, "X-NVX-Source"), "nvxagent_windows_amd64_v1.2.3");
    ExpectEnvelope(Header(r, "X-NVX-TOKEN"), 15);
    EXPECT_EQ(link.s.Lists.WinServiceExact, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(link.s.Lists.WinListeningPorts, (std::vector<int>{80, 443}));
    EXPECT_EQ(link.s.Ignore.IgnoredSoftware, (std::vector<std::string>{"sw"}));
    EXPECT_EQ(link.s.Ignore.IgnoredServiceNames, (std::vector<std::string>{"svc"}));
    EXPECT_EQ(link.s.Ignore.IgnoredServiceCmdArgs, (std::vector<std::string>{"arg"}));
    EXPECT_TRUE(link.s.Ignore.UseSoftwareFile);
    EXPECT_FALSE(link.s.Ignore.UseSoftwarePatternFile);
}

TEST(CheckIn, BadAnswers) {
    {
        Link link;
        link.answer.body = R"({"lists":"not json","ignored_software":["sw"]})";
        auto ctx = link.Ctx();
        EXPECT_TRUE(FetchServerLists(ctx, link.Server()));
        EXPECT_EQ(link.s.Ignore.IgnoredSoftware, (std::vector<std::string>{"sw"}));
    }
    {
        Link link;
        link.s.Ignore.IgnoredServiceNames = {"old"};
        link.s.Ignore.UseSoftwareFile = true;
        link.answer.body = "<html>junk</html>";
        auto ctx = link.Ctx();
        EXPECT_TRUE(FetchServerLists(ctx, link.Server()));
        EXPECT_TRUE(link.s.Ignore.IgnoredServiceNames.empty());
        EXPECT_FALSE(link.s.Ignore.UseSoftwareFile);
    }
    for (int status : {199, 301, 404, 500}) {
        Link link;
        link.answer.status = status;
        auto ctx = link.Ctx();
        EXPECT_FALSE(FetchServerLists(ctx, link.Server())) << status;
    }
    {
        Link link;
        link.reachable = false;
        auto ctx = link.Ctx();
        EXPECT_FALSE(FetchServerLists(ctx, link.Server()));
    }
    {
        // No usable key: the check-in still goes out, with an empty token.
        Link link;
        link.s.Norvane.PublicKey = "garbage";
        auto ctx = link.Ctx();
        EXPECT_TRUE(FetchServerLists(ctx, link.Server()));
        EXPECT_EQ(Header(link.requests.at(0), "X-NVX-TOKEN"), "");
    }
}

const std::string kPayload = R"({"device":{"name":"host1"}})";

TEST(Delivery, PostsTheEnvelopeAsAForm) {
    Link link;
    auto ctx = link.Ctx();
    ASSERT_TRUE(PostPayloadJson(ctx, kPayload, link.Server()));
    ASSERT_EQ(link.requests.size(), 1u);
    const auto& r = link.requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.url, "https://localhost:9/api/1.0/device/bulk/");
    EXPECT_EQ(Header(r, "Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(Header(r, "X-NVX-Source"), "nvxagent_windows_amd64_v1.2.3");
    ExpectEnvelope(Header(r, "X-NVX-TOKEN"), 15);
    ASSERT_EQ(r.body.rfind("payload=", 0), 0u);
    EXPECT_EQ(r.body.find_first_of("+/= ", 8), std::string::npos) << "not escaped: " << r.body;
    EXPECT_EQ(link.console.out, "");
}

TEST(ServerLink, EveryExchangeIsBounded) {
    Link link;
    auto ctx = link.Ctx();
    EXPECT_TRUE(FetchServerLists(ctx, link.Server()));
    EXPECT_TRUE(PostPayloadJson(ctx, kPayload, link.Server()));
    ASSERT_EQ(link.requests.size(), 2u);
    EXPECT_EQ(link.requests[0].connectTimeout, std::chrono::seconds(30));
    EXPECT_EQ(link.requests[0].totalTimeout, std::chrono::minutes(2));
    EXPECT_EQ(link.requests[1].connectTimeout, std::chrono::seconds(30));
    EXPECT_EQ(link.requests[1].totalTimeout, std::chrono::minutes(10));
    // A time-out is a failed exchange.
    link.reachable = false;
    EXPECT_FALSE(FetchServerLists(ctx, link.Server()));
    EXPECT_FALSE(PostPayloadJson(ctx, kPayload, link.Server()));
}

TEST(Delivery, SuccessNeedsA2xxAndNoError) {
    struct Case {
        int status;
        std::string body;
        bool ok;
    };
    for (const Case& c :
         {Case{200, "{\"ok\":1}", true}, Case{201, "", true}, Case{200, "{\"error\":\"x\"}", false},
          Case{200, "an error", false}, Case{200, "Error is fine", true}, Case{500, "oops", false},
          Case{404, "", false}}) {
        Link link;
        link.answer.status = c.status;
        link.answer.body = c.body;
        auto ctx = link.Ctx();
        EXPECT_EQ(PostPayloadJson(ctx, kPayload, link.Server()), c.ok) << c.status << c.body;
    }
    Link link;
    link.reachable = false;
    auto ctx = link.Ctx();
    EXPECT_FALSE(PostPayloadJson(ctx, kPayload, link.Server()));
}

TEST(Delivery, PrintingModes) {
    {
        Link link({"-dry-run"});
        link.s.AccessSettings.AlternativeSudoPassword = "s3cr\"et";
        auto ctx = link.Ctx();
        std::string doc = R"({"file":"user=a;password=hunter2;x","sudo":"s3cr\"et"})";
        ASSERT_TRUE(PostPayloadJson(ctx, doc, link.Server()));
        EXPECT_TRUE(link.requests.empty());
        EXPECT_EQ(link.console.out.rfind("Data:\n{\"discoveryOptions\":", 0), 0u)
            << link.console.out;
        EXPECT_NE(link.console.out.find("\"job_id\":\"job-1\",\"level\":2,\"devices\":[{"),
                  std::string::npos);
        EXPECT_EQ(link.console.out.find("hunter2"), std::string::npos) << link.console.out;
        EXPECT_EQ(link.console.out.find("s3cr"), std::string::npos) << link.console.out;
    }
    {
        Link link({"-offline"});
        auto ctx = link.Ctx();
        ASSERT_TRUE(PostPayloadJson(ctx, kPayload, link.Server()));
        EXPECT_TRUE(link.requests.empty());
        ASSERT_EQ(link.console.out.back(), '\n');
        std::string line = link.console.out.substr(0, link.console.out.size() - 1);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        ExpectEnvelope(line, kAnyLength);
        EXPECT_EQ(link.console.out.find("Data:"), std::string::npos);
    }
    {
        // An envelope that cannot be made is a failure, not an empty line.
        Link link({"-offline"});
        link.s.Norvane.PublicKey = "garbage";
        auto ctx = link.Ctx();
        EXPECT_FALSE(PostPayloadJson(ctx, kPayload, link.Server()));
        EXPECT_EQ(link.console.out, "");
    }
    {
        Link link({"-offline", "-debug"});
        auto ctx = link.Ctx();
        ASSERT_TRUE(PostPayloadJson(ctx, kPayload, link.Server()));
        EXPECT_EQ(link.console.out.rfind("Data:\n", 0), 0u);
    }
    {
        Link link({"-debug"});
        link.answer.body = "queued";
        auto ctx = link.Ctx();
        ASSERT_TRUE(PostPayloadJson(ctx, kPayload, link.Server()));
        EXPECT_NE(link.console.out.find("\nResponse:\nqueued\n"), std::string::npos);
    }
}

}  // namespace
}  // namespace quillet::cmd
