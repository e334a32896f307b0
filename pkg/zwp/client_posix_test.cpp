// The client against a stand-in discovery service on a real local socket.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "pkg/zwp/client.h"
#include "test/support/testsupport.h"
#include "test/support/zwp_standin_posix.h"

namespace quillet::zwp {
namespace {

using testsupport::Http;
using testsupport::StandIn;

// Each test gets its own scratch directory with a results folder. SetConfig then points the
// process-wide client configuration at a socket and results directory inside it, so neither the
// StandIn server nor the result files touch real paths.
class ClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = testsupport::ScratchDir("zwp");
        std::filesystem::create_directories(dir_ + "/results");
        SetConfig({dir_ + "/zwp.sock", dir_ + "/results"});
    }
    std::string dir_;
};

TEST_F(ClientTest, PostsSortedFormAndReadsEveryBodyForm) {
    struct Case {
        std::string answer;
        int status;
        std::string body;
    } cases[] = {
        {Http(200, "ok"), 200, "ok"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: "
         "chunked\r\n\r\n3\r\nabc\r\n2;x=y\r\nde\r\n0\r\n\r\n",
         200, "abcde"},
        {"HTTP/1.1 201 Created\r\nConnection: close\r\n\r\nuntil close", 201, "until close"},
        {"HTTP/1.1 100 Continue\r\n\r\n" + Http(202, "x"), 202, "x"},
    };
    // The four answers cover a plain answer from Http, a chunked body whose second chunk carries
    // an extension, a body that runs until the connection closes, and an interim 100 Continue that
    // must be skipped before the real 202.
    for (const Case& c : cases) {
        StandIn s(dir_ + "/zwp.sock", [&](const std::string&) { return c.answer; });
        ApiAnswer a = commanZwpAPICall("run", {{"zwp_id", "z 1"}, {"address", "10.0.0.1&x"}},
                                       std::chrono::seconds(5), nullptr);
        EXPECT_FALSE(a.err) << a.err.Text();
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.body, c.body);
        std::string req = s.LastRequest();
        EXPECT_EQ(req.rfind("POST /api/discovery/run HTTP/1.1\r\n", 0), 0u) << req;
        EXPECT_NE(req.find("Content-Type: application/x-www-form-urlencoded\r\n"),
                  std::string::npos);
        EXPECT_NE(req.find("Connection: close\r\n"), std::string::npos);
        // The body shows the sorted keys and the form encoding: the space in "z 1" became + and
        // the & inside the address became %26, so it cannot split the field.
        EXPECT_NE(req.find("\r\n\r\naddress=10.0.0.1%26x&zwp_id=z+1"), std::string::npos) << req;
    }
}

TEST_F(ClientTest, RefusalsAndMalformedAnswers) {
    struct Case {
        std::string answer;
        std::string err;
        bool fatal;
    } cases[] = {
        {Http(500, R"({"IsFatalError":true,"ErrorMessage":"bad creds"})"), "bad creds", true},
        {Http(400, "plain words"), "plain words", false},
        {Http(503, ""), "", false},  // the parse error of the empty body
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", "closed before", false},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "chunk size", false},
        {"garbage\r\n\r\n", "status line", false},
    };
    // A JSON refusal gives its message and fatal flag, and a plain body becomes the error text.
    // The last three answers break the HTTP framing (a body shorter than its length, a bad chunk
    // size, no status line) and fail while reading.
    for (const Case& c : cases) {
        StandIn s(dir_ + "/zwp.sock", [&](const std::string&) { return c.answer; });
        ApiAnswer a = commanZwpAPICall("run", {}, std::chrono::seconds(5), nullptr);
        ASSERT_TRUE(a.err) << c.answer;
        // For the empty 503 body the expected text is empty, which find matches at 0 in any
        // string, so that case only checks that an error came back.
        EXPECT_NE(a.err.Text().find(c.err), std::string::npos) << a.err.Text();
        EXPECT_EQ(a.fatal, c.fatal);
        // An error leaves body and status at their defaults, whatever the service sent.
        EXPECT_EQ(a.body, "");
        EXPECT_EQ(a.status, 0);
    }
}

TEST_F(ClientTest, StalledServiceAndMissingSocketAreBounded) {
    {
        // The StandIn never answers, so only the 300 ms deadline ends the call; the one-second
        // bound shows it does not wait longer.
        StandIn s(dir_ + "/zwp.sock", [](const std::string&) { return std::string("<stall>"); });
        auto start = std::chrono::steady_clock::now();
        ApiAnswer a = commanZwpAPICall("run", {}, std::chrono::milliseconds(300), nullptr);
        EXPECT_TRUE(a.err);
        EXPECT_NE(a.err.Text().find("time-out"), std::string::npos) << a.err.Text();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
    // With the socket gone, the call must fail rather than wait.
    std::filesystem::remove(dir_ + "/zwp.sock");
    EXPECT_TRUE(commanZwpAPICall("mode", {}, std::chrono::seconds(1), nullptr).err);
}

TEST_F(ClientTest, ModeIsLegacyOnlyForTheExactBody) {
    for (auto [body, legacy] :
         {std::pair{"legacy", true}, {"legacy\n", false}, {"current", false}}) {
        StandIn s(dir_ + "/zwp.sock",
                  [text = body](const std::string&) { return Http(200, text); });
        EXPECT_EQ(isLegacyMode("id", nullptr), legacy) << body;
        // The probe's form body starts with its zwp_id.
        EXPECT_NE(s.LastRequest().find("\r\n\r\nzwp_id=id"), std::string::npos);
    }
}

TEST_F(ClientTest, ResultFilesOnlyInsideTheResultsDirectory) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::string inside = dir_ + "/results/r1.json";
    std::ofstream(inside) << R"({"Results":[]})";
    auto r = waitForResults(inside, nullptr, deadline);
    ASSERT_TRUE(r.ok()) << r.error().Text();
    EXPECT_EQ(r.value(), R"({"Results":[]})");
    // The accepted file is read whole and removed afterwards.
    EXPECT_FALSE(std::filesystem::exists(inside));

    std::string outside = dir_ + "/secret.txt";
    std::ofstream(outside) << "keep";
    // Each rejected path tries a different way out: a file outside, a .. step back out, a symlink
    // inside pointing out, a sibling whose name only starts with "results", the directory itself,
    // and a file that does not exist.
    std::filesystem::create_symlink(outside, dir_ + "/results/link");
    std::filesystem::create_directories(dir_ + "/results-x");
    std::ofstream(dir_ + "/results-x/f") << "keep";
    for (const std::string& bad :
         {outside, dir_ + "/results/../secret.txt", dir_ + "/results/link", dir_ + "/results-x/f",
          dir_ + "/results", dir_ + "/results/missing"}) {
        auto b = waitForResults(bad, nullptr, deadline);
        EXPECT_FALSE(b.ok()) << bad;
        // Every rejection, whatever its cause, reports the same lock message with the path.
        EXPECT_EQ(b.error().Text(), "ZWPPayload: could not lock payload [" + bad + "]");
    }
    // Rejected files stay in place, unlike the accepted one.
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/results-x/f"));
}

TEST(Answers, CurrentAndLegacyForms) {
    // A lone result object with no Results member is still read as one result.
    auto one = processResults(R"({"Type":"exec","Key":"k","Command":"c","Data":"x"})");
    ASSERT_TRUE(one.ok());
    ASSERT_EQ(one.value().Results.size(), 1u);
    // Data keeps the raw JSON text of the member, so the string x stays quoted and an array stays
    // as written.
    EXPECT_EQ(one.value().Results[0].Data, "\"x\"");
    // An explicit empty Results list stays empty and is not read again as a single result.
    auto none = processResults(R"({"Results":[]})");
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.value().Results.empty());
    auto many =
        processResults(R"({"Results":[{"Type":"wmi","Key":"a","Command":"q","Data":[{"N":1}]},)"
                       R"({"Type":"exec","Key":"b","Command":"c","Error":"100% bad"}]})");
    ASSERT_TRUE(many.ok());
    ASSERT_EQ(many.value().Results.size(), 2u);
    EXPECT_EQ(many.value().Results[0].Data, R"([{"N":1}])");
    EXPECT_EQ(many.value().Results[1].Error, "100% bad");
    EXPECT_FALSE(processResults("not json").ok());

    auto legacy =
        ConvertLegacyRun(R"([{"Type":"exec","Key":"k","Command":"c","Status":"done","Data":"out",)"
                         R"("Password":"p","UserID":4}])",
                         nullptr);
    ASSERT_TRUE(legacy.ok());
    ASSERT_EQ(legacy.value().Results.size(), 1u);
    // Status, Password and UserID have no place in the converted result; only the shared fields
    // survive.
    EXPECT_EQ(legacy.value().Results[0].Data, "\"out\"");
    // The legacy form must be a list, so the current record shape is rejected.
    EXPECT_FALSE(ConvertLegacyRun(R"({"Results":[]})", nullptr).ok());
}

TEST(Wire, CommandsOmitEmptyMembers) {
    NetCommand c;
    c.Type = "wmi";
    c.Key = "k";
    c.Command = "select * from X";
    c.Columns = {"A"};
    c.Depth = 2;
    c.Methods = {{"M", {}, "Col"}};
    // Members not set are absent from the text, and a method is written with the keys method_name,
    // args and column.
    EXPECT_EQ(EncodeCommands({c}),
              R"([{"Type":"wmi","Key":"k","Command":"select * from X","Columns":["A"],"Depth":2,)"
              R"("Methods":[{"method_name":"M","args":[],"column":"Col"}]}])");
}

}  // namespace
}  // namespace quillet::zwp
