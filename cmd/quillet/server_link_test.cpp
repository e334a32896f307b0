#include "cmd/quillet/server_link.h"

#include <gtest/gtest.h>

#include "cmd/quillet/envelope.h"
#include "pkg/agent-types/connectors/exec_log.h"
#include "pkg/agent-types/connectors/wmi_connector.h"
#include "pkg/nvx-shared/json/reader.h"
#include "pkg/nvx-shared/json/writer.h"
#include "pkg/nvx-shared/nvxlogger/secret_marker.h"
#include "pkg/platform/crypto.h"
#ifdef _WIN32
#include "cmd/quillet/console_forms_test.h"
#endif
#include "test/support/testsupport.h"

namespace quillet::cmd {
namespace {

using namespace std::string_literals;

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
    // Logs line by line to dir/mask.log, with the sudo password and the
    // database passwords configured.
    void LogWithSecrets(const std::string& dir, bool debug, const std::string& sudo,
                        const std::vector<std::string>& passwords) {
        nvxlogger::Options opt;
        opt.debug = debug;
        opt.unifiedLogFile = true;
        opt.synchronous = true;
        s.Logger = nvxlogger::NvxLogger::NewLogger(dir, "mask", opt);
        s.AccessSettings.AlternativeSudoPassword = sudo;
        for (const auto& password : passwords) {
            settings::VServerCredential login;
            login.Password = password;
            s.VServerTask.DBCredentials.push_back(login);
        }
    }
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

// The IV of an envelope: the first 16 bytes of the part after the dash.
std::string IvOf(const std::string& env) {
    std::string data;
    size_t dash = env.find('-');
    if (dash == std::string::npos || !platform::crypto::Base64Decode(env.substr(dash + 1), &data))
        return "<no data part>";
    return data.size() < 16 ? "<short data part>" : data.substr(0, 16);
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
    // Each envelope draws its own random IV: a fixed one (all zero, say)
    // would pass the checks above, as every envelope has a new key.
    ASSERT_EQ(IvOf(a).size(), 16u) << IvOf(a);
    ASSERT_EQ(IvOf(b).size(), 16u) << IvOf(b);
    EXPECT_NE(IvOf(a), IvOf(b));
    EXPECT_NE(IvOf(a), std::string(16, '\0'));
    EXPECT_NE(IvOf(b), std::string(16, '\0'));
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

// What decoded of an answer stays: a member nested deeper than the reader's
// limit, a number out of range and whatever follows the answer are left out
// (logged at debug level by where they stand, never what they hold), the
// lists and the other keys kept. An answer that breaks the syntax reads as
// an empty one (the ignore values emptied, the lists kept); a lists text
// that does keeps the lists and leaves the rest of the answer read.
TEST(CheckIn, KeepsWhatDecoded) {
    auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The answer's object is one level of its own.
    const size_t deepest = json::kDefaultMaxDepth - 1;
    const std::string lists = R"("lists":"{\"win_service_exact\":[\"new\"]}")";
    const std::string kept = "{" + lists + R"(,"ignored_software":["sw"])";
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> ignored;
        std::vector<std::string> services;
        std::string logged;  // at debug level, "" for nothing
    };
    const Case cases[] = {
        {"a member at the limit",
         kept + R"(,"other":)" + nested(deepest) + "}",
         {"sw"},
         {"new"},
         ""},
        {"a member past the limit",
         kept + R"(,"other":)" + nested(deepest + 1) + "}",
         {"sw"},
         {"new"},
         "Check-in answer: left out: nesting is too deep, near answer.other["},
        {"a number out of range in an unknown key",
         kept + R"(,"other":[1,1e400]})",
         {"sw"},
         {"new"},
         "Check-in answer: left out: number out of range at offset "},
        {"a number out of range in a list",
         R"({"other":-1e400,"ignored_software":["sw",1e400],)" + lists + "}",
         {"sw", ""},
         {"new"},
         "near answer.other"},
        {"a NUL after the answer",
         kept + "}\0{\"Sekr1t\":1}"s,
         {"sw"},
         {"new"},
         "Check-in answer: left out: bytes after the document at offset "},
        {"a lists text past the limit",
         R"({"lists":"{\"win_service_exact\":[\"new\"],\"x\":)" + nested(json::kDefaultMaxDepth) +
             R"(}","ignored_software":["sw"]})",
         {"sw"},
         {"new"},
         "Check-in lists: left out: nesting is too deep, near lists.x["},
        {"a number out of range in the lists text",
         R"({"lists":"{\"win_service_exact\":[\"new\"],\"x\":1e400}","ignored_software":["sw"]})",
         {"sw"},
         {"new"},
         "Check-in lists: left out: number out of range at offset 33, near lists.x"},
        {"a cut answer", kept, {}, {"old"}, "Check-in answer: not JSON: unexpected end of input"},
        {"a cut lists text",
         R"({"lists":"{\"win_service_exact\":[\"new\"]","ignored_software":["sw"]})",
         {"sw"},
         {"old"},
         "Check-in lists: not JSON: unexpected end of input"},
    };
    for (const Case& c : cases) {
        const std::string dir = testsupport::ScratchDir("check-in-answers");
        Link link;
        link.LogWithSecrets(dir, true, "", {});
        link.s.Ignore.IgnoredSoftware = {"before"};
        link.s.Lists.WinServiceExact = {"old"};
        link.answer.body = c.body;
        auto ctx = link.Ctx();
        EXPECT_TRUE(FetchServerLists(ctx, link.Server())) << c.name;
        EXPECT_EQ(link.s.Ignore.IgnoredSoftware, c.ignored) << c.name;
        EXPECT_EQ(link.s.Lists.WinServiceExact, c.services) << c.name;
        link.s.Logger->EndLogger();
        const std::string log = testsupport::ReadFile(dir + "/mask.log");
        if (c.logged.empty()) {
            EXPECT_EQ(log.find("Check-in"), std::string::npos) << c.name << "\n" << log;
        } else {
            EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << "\n" << log;
        }
        EXPECT_EQ(log.find("Sekr1t"), std::string::npos) << c.name;
    }
}

// Elements of the answer's lists that are not texts stand as empty texts,
// in the place they hold.
TEST(CheckIn, ElementsThatAreNotTexts) {
    Link link;
    link.answer.body =
        R"({"lists":"{\"win_software_exact\":[1,\"a\",null,[\"b\"],{},true]}",)"
        R"("ignored_service_names":["x",2.5,false,"y"],"ignored_service_cmd_args":[null]})";
    auto ctx = link.Ctx();
    ASSERT_TRUE(FetchServerLists(ctx, link.Server()));
    EXPECT_EQ(link.s.Lists.WinSoftwareExact, (std::vector<std::string>{"", "a", "", "", "", ""}));
    EXPECT_EQ(link.s.Ignore.IgnoredServiceNames, (std::vector<std::string>{"x", "", "", "y"}));
    EXPECT_EQ(link.s.Ignore.IgnoredServiceCmdArgs, (std::vector<std::string>{""}));
}

// A port that is no integer of 32 bits stands as 0.
TEST(CheckIn, PortsOutsideTheirRange) {
    Link link;
    link.answer.body =
        R"({"lists":"{\"win_remote_ports\":[80,-1,2147483647,-2147483648,2147483648,)"
        R"(-2147483649,18446744073709551615,18446744073709551536,80.0,\"80\",null,true]}"})";
    auto ctx = link.Ctx();
    ASSERT_TRUE(FetchServerLists(ctx, link.Server()));
    EXPECT_EQ(link.s.Lists.WinRemotePorts,
              (std::vector<int>{80, -1, 2147483647, -2147483648, 0, 0, 0, 0, 0, 0, 0, 0}));
}

const std::string kPayload = R"({"device":{"name":"host1"}})";

// Delivers one encoded payload in the run's delivery record.
bool Deliver(RunContext& ctx, const std::string& payloadJson, const HttpFunc& http) {
    return PostRequestDocument(
        ctx, RequestDocument(ctx, [&](json::Writer& w) { w.Raw(payloadJson); }), http);
}

TEST(Delivery, PostsTheEnvelopeAsAForm) {
    Link link;
    auto ctx = link.Ctx();
    ASSERT_TRUE(Deliver(ctx, kPayload, link.Server()));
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
    EXPECT_TRUE(Deliver(ctx, kPayload, link.Server()));
    ASSERT_EQ(link.requests.size(), 2u);
    EXPECT_EQ(link.requests[0].connectTimeout, std::chrono::seconds(30));
    EXPECT_EQ(link.requests[0].totalTimeout, std::chrono::minutes(2));
    EXPECT_EQ(link.requests[1].connectTimeout, std::chrono::seconds(30));
    EXPECT_EQ(link.requests[1].totalTimeout, std::chrono::minutes(10));
    // A time-out is a failed exchange.
    link.reachable = false;
    EXPECT_FALSE(FetchServerLists(ctx, link.Server()));
    EXPECT_FALSE(Deliver(ctx, kPayload, link.Server()));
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
        EXPECT_EQ(Deliver(ctx, kPayload, link.Server()), c.ok) << c.status << c.body;
    }
    Link link;
    link.reachable = false;
    auto ctx = link.Ctx();
    EXPECT_FALSE(Deliver(ctx, kPayload, link.Server()));
}

TEST(Delivery, PrintingModes) {
    {
        Link link({"-dry-run"});
        link.s.AccessSettings.AlternativeSudoPassword = "s3cr\"et";
        auto ctx = link.Ctx();
        std::string doc = R"({"file":"user=a;password=hunter2;x","sudo":"s3cr\"et"})";
        ASSERT_TRUE(Deliver(ctx, doc, link.Server()));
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
        ASSERT_TRUE(Deliver(ctx, kPayload, link.Server()));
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
        EXPECT_FALSE(Deliver(ctx, kPayload, link.Server()));
        EXPECT_EQ(link.console.out, "");
    }
    {
        Link link({"-offline", "-debug"});
        auto ctx = link.Ctx();
        ASSERT_TRUE(Deliver(ctx, kPayload, link.Server()));
        EXPECT_EQ(link.console.out.rfind("Data:\n", 0), 0u);
    }
    {
        Link link({"-debug"});
        link.answer.body = "queued";
        auto ctx = link.Ctx();
        ASSERT_TRUE(Deliver(ctx, kPayload, link.Server()));
        EXPECT_NE(link.console.out.find("\nResponse:\nqueued\n"), std::string::npos);
    }
}

// A captured text as the copies that a dry run logs and prints show it,
// with the sudo password and the database logins configured: the INFO "API
// Request" line of the log, the "Data:" block and the DEBUG "Exec:" line of
// a command that printed the text.
struct Copies {
    std::string log, data, exec;
};
void CopiesOf(const std::string& text, const std::string& sudo,
              const std::vector<std::string>& logins, Copies& out) {
    const std::string dir = testsupport::ScratchDir("masking-paths");
    Link link({"-dry-run"});
    link.LogWithSecrets(dir, true, sudo, logins);
    auto ctx = link.Ctx();
    ASSERT_TRUE(Deliver(ctx, "{\"file\":" + json::Quoted(text) + "}", link.Server()));
    connectors::WMIConnector c(&link.s, nullptr);
    windata::WinExec exec;
    exec.Command = "dir";
    connectors::LogExec(c, exec, text, {});
    link.s.Logger->EndLogger();
    const std::string log = testsupport::ReadFile(dir + "/mask.log");
    const size_t api = log.find("API Request url: ");
    const size_t execLine = log.find("Exec: ");
    ASSERT_NE(api, std::string::npos) << log;
    ASSERT_NE(execLine, std::string::npos) << log;
    out.log = log.substr(api, log.find('\n', api) - api);
    out.data = link.console.out;
    out.exec = log.substr(execLine, log.find(", cmd: dir", execLine) - execLine);
}

// A text that a captured file may hold, and what its masked copies show.
struct CapturedForm {
    const char* name;
    std::string text;
    std::vector<std::string> hidden;  // no path shows any of these
    std::vector<std::string> kept;    // every path shows these
};

// No copy shows any of the hidden pieces, as they stand or as the JSON
// copies write them (quotes, backslashes and <>& escaped), and every copy
// shows each of the kept ones (a "<secret>" in one where a mask wrote it).
void ExpectShown(const CapturedForm& form, const Copies& copies) {
    const char* name = form.name;
    const std::vector<std::string>& hidden = form.hidden;
    const std::vector<std::string>& kept = form.kept;
    const std::pair<const char*, const std::string*> paths[] = {
        {"log", &copies.log}, {"Data:", &copies.data}, {"Exec", &copies.exec}};
    for (const auto& [path, text] : paths) {
        const bool json = std::string(path) != "Exec";
        // A marker in a kept piece stands as the masks write it, unescaped.
        auto written = [json](const std::string& piece) {
            if (!json) return piece;
            std::string out;
            size_t from = 0;
            for (size_t at = piece.find(nvxlogger::kSecretMarker);;
                 at = piece.find(nvxlogger::kSecretMarker, from)) {
                const std::string q = json::Quoted(piece.substr(from, at - from));
                out += q.substr(1, q.size() - 2);
                if (at == std::string::npos) break;
                out += nvxlogger::kSecretMarker;
                from = at + nvxlogger::kSecretMarker.size();
            }
            return out;
        };
        for (const auto& h : hidden) {
            EXPECT_EQ(text->find(h), std::string::npos)
                << name << " on " << path << ": " << h << " in " << *text;
            EXPECT_EQ(text->find(written(h)), std::string::npos)
                << name << " on " << path << ": " << written(h) << " in " << *text;
        }
        for (const auto& k : kept)
            EXPECT_NE(text->find(written(k)), std::string::npos)
                << name << " on " << path << ": " << written(k) << " not in " << *text;
    }
}

// Every form in which a password stands in a captured text, on every path
// that shows such a text: the INFO "API Request" line of the log, the "Data:"
// block and the DEBUG "Exec:" line of a command. The configured secrets are
// the sudo password and the database logins of the level data.
TEST(Masking, EveryPasswordFormOnEveryPath) {
    const std::string sudo =
        "Gr\xc3\xbc\xc3\x9f"
        "e-P\xc3\xa4ssw\xc3\xb6rd\xe2\x82\xac"
        "9";
    const std::string dbLogin = "Db-Unpwd-77";
    const std::string slashy = "Sl4sh/Pl%s";
    const std::vector<CapturedForm> forms = {
        {"XML escapes in a connection string",
         "<add connectionString=\"Server=db;Password=Zq9&lt;&amp;&quot;&apos;w\xc3\xb6rdX;"
         "Pooling=true\"/>",
         {"Zq9", "&lt;&amp;", "rdX", "Pooling=true"},
         {"<add connectionString=\"Server=db;Password="}},
        {"XML escapes in element text",
         "<cs>Pwd=Ab&amp;cd&#233;f;Server=x</cs>",
         {"Ab&amp;cd", "cd&#233;f", "Server=x</cs>"},
         {"<cs>Pwd="}},
        {"ODBC braces",
         "Driver={SQL Server};PWD={se;cr}}et};UID=sa",
         {"se;cr", "}}et", "UID=sa"},
         {"Driver={SQL Server};PWD="}},
        {"a connection string nested in another",
         "<add connectionString=\"metadata=res://*/M.csdl;provider connection string=&quot;"
         "data source=.;user id=sa;password=Ef S3cret;MultipleActiveResultSets=True&quot;\" "
         "providerName=\"System.Data.EntityClient\"/>",
         {"Ef S3cret", "S3cret", "MultipleActiveResultSets=True"},
         {"provider connection string="}},
        {"an element with attributes",
         "<password encrypted=\"false\">Pl4in-Text</password>",
         {"Pl4in-Text"},
         {"<password "}},
        {"value before name",
         "<add value=\"V4lue-F1rst\" name=\"password\" />",
         {"V4lue-F1rst"},
         {"name=\"password\""}},
        {"name and value on two lines",
         "<add name=\"db.password\"\r\n     value=\"Tw0-L1nes\"/>",
         {"Tw0-L1nes"},
         {"<add name=\"db.password\""}},
        {"name and value elements",
         "<property>\n  <name>javax.jdo.option.ConnectionPassword</name>\n"
         "  <value>H1ve-pw</value>\n</property>",
         {"H1ve-pw"},
         {"</property>"}},
        {"a secret in JSON escapes",
         "{\"conn\": \"Gr\\u00fc\\u00dfe-P\\u00e4ssw\\u00f6rd\\u20ac9\"}",
         {"P\\u00e4ssw", "rd\\u20ac9"},
         {"{\"conn\": "}},
        {"a secret in lower-case URL escapes",
         "GET /login?user=x&token=Sl4sh%2fPl%25s&next=1",
         {"Sl4sh"},
         {"&next=1"}},
        {"a database login of the level data",
         "connect app/Db-Unpwd-77@orcl",
         {"Db-Unpwd-77"},
         {"connect app/"}},
        {"a blank in a connection string's value",
         "Server=db;Password=Bl4nk V4lue;Pooling=true",
         {"Bl4nk", "V4lue", "Pooling=true"},
         {"Server=db;Password="}},
        {"a blank in a key=value line",
         "password=Bl4nk V4lue\n#\nuser=u",
         {"Bl4nk", "V4lue"},
         {"user=u"}},
        {"an escaped quote in a JSON string",
         "{\"password\": \"Qu0te\\\"T4il\", \"user\": \"u\"}",
         {"Qu0te", "T4il"},
         {"{\"password\": "}},
        {"CDATA", "<password><![CDATA[Cd4ta-pw]]></password>", {"Cd4ta-pw"}, {"<password>"}},
        {"a JSON name/value pair",
         "{\"name\":\"password\",\"value\":\"N4me-V4lue\"}",
         {"N4me-V4lue"},
         {"\"name\":\"password\""}},
        {"a command-line option",
         "svc.exe --password Cmd-L1ne --port 80",
         {"Cmd-L1ne", "--port 80"},
         {"svc.exe --password "}},
        {"a braced prefix", "password={cipher}Br4ced-T4il", {"Br4ced-T4il"}, {"password="}},
        // From the key to the end of its line nothing is shown, and the lines
        // a value goes on over are hidden whole.
        {"a namespaced element with an attribute",
         "<cfg:Password kind=\"x\">Ns-V4lue</cfg:Password>",
         {"Ns-V4lue"},
         {"<cfg:Password "}},
        {"an element holding its value in an attribute",
         "<password value=\"Attr-V4lue\"/>",
         {"Attr-V4lue"},
         {"<password "}},
        {"a .NET setting",
         "<setting name=\"Password\" serializeAs=\"String\">\n  <value>Set-V4lue</value>\n"
         "</setting>",
         {"Set-V4lue"},
         {"<setting name=\"Password\" "}},
        {"a value set off by blanks",
         "user u\nPASSWD Bl4nk-Only T4il-0\n\nhost h",
         {"Bl4nk-Only", "T4il-0"},
         {"host h"}},
        {"a .netrc line", "machine h login u password N3trc-pw", {"N3trc-pw"}, {"login u"}},
        {"a .properties continuation",
         "db.password=Pr0p-\\\n    C0nt-pw\nuser=u",
         {"Pr0p-", "C0nt-pw"},
         {"user=u"}},
        {"a YAML block", "password: |\n  Bl0ck-pw\nuser: u", {"Bl0ck-pw"}, {"user: u"}},
        {"a value on the next, deeper line",
         "db:\n  password:\n    D33per-pw\n  user: u",
         {"D33per-pw"},
         {"user: u"}},
        {"a bare value holding & ' < and >",
         "password=a&T4il-1'T4il-2<T4il-3>T4il-4\n#\nuser=u",
         {"T4il-1", "T4il-2", "T4il-3", "T4il-4"},
         {"user=u"}},
        {"a doubled quote after a stray <",
         "# see <notes\npassword=\"Dbl\"\"Qu0te-T4il\"\nuser=u",
         {"Qu0te-T4il"},
         {"# see <notes"}},
        {"a PHP array", "'password' => 'Php-Arr4y',", {"Php-Arr4y"}, {"'password' => "}},
        {"a PHP constant",
         "define('DB_PASSWORD', 'Php-D3fine');",
         {"Php-D3fine"},
         {"define('DB_PASSWORD', "}},
        {"a Go assignment", "password := \"G0-V4lue\"", {"G0-V4lue"}, {"password := "}},
        {"a PowerShell expression",
         "Set-X -Password (ConvertTo-SecureString 'Ps-Expr3ss' -AsPlainText -Force) -User u",
         {"Ps-Expr3ss", " -User u"},
         {"Set-X -Password "}},
        {"an escaped quote in an attribute",
         "<add connectionString=\"Server=x;Password=&quot;Qu0t;T4il-5&quot;;User=u\"/>",
         {"Qu0t", "T4il-5", "User=u"},
         {"Server=x;Password="}},
        {"the end of CDATA stays",
         "<cs><![CDATA[password=Cd4ta B]]></cs>",
         {"Cd4ta"},
         {"<cs><![CDATA[password="}},
        {"a doubled brace before a semicolon",
         "Pwd={Br4ce}};T4il-6};Uid=sa",
         {"Br4ce", "T4il-6", "Uid=sa"},
         {"Pwd="}},
        {"a character reference in a bare value",
         "password=caf&#xE9;T4il-7",
         {"T4il-7"},
         {"password="}},
        // Forms of real configuration files, scripts and settings.
        {"a bare value holding a tag", "password=aa<b>c\n#\nuser=u", {"<b>c"}, {"user=u"}},
        {"name and value attributes on two lines of a commented file",
         "# <add name=\"Password\"\n#      value=\"C0mment-pw\"/>\nother=1",
         {"C0mment-pw"},
         {"other=1"}},
        {"a quoted string ending in an escaped backslash",
         "password=\"Esc\\\\\" T4il-8 more\n#\nuser=u",
         {"T4il-8"},
         {"user=u"}},
        {"an escaped quote on a deeper line of a quoted YAML value",
         "password: \"Y4ml-1\n  a\\\"Y4ml-2\n  Y4ml-3\"\nuser: u",
         {"Y4ml-1", "Y4ml-2", "Y4ml-3"},
         {"user: u"}},
        {"a doubled quote in a single-quoted YAML value",
         "  pwd: 'it''s-Dbl\n    Dbl''-2\n    Dbl-3'\n  user: u",
         {"Dbl"},
         {"user: u"}},
        {"a web.config's connection strings",
         "<connectionStrings>\r\n  <add name=\"Main\" connectionString=\"Data Source=db;User "
         "ID=sa;Password=W3b-C0nfig;\" providerName=\"System.Data.SqlClient\" />\r\n"
         "  <clear />\r\n</connectionStrings>",
         {"W3b-C0nfig"},
         {"</connectionStrings>"}},
        {"a Tomcat resource over lines",
         "<Resource name=\"jdbc/app\" auth=\"Container\"\n          username=\"app\" "
         "password=\"T0mcat-pw\"\n          url=\"jdbc:mysql://db/app\"/>\n<Other/>",
         {"T0mcat-pw", "jdbc:mysql://db/app"},
         {"<Other/>", "username=\"app\" password="}},
        {"a JBoss password element over lines",
         "<security>\n  <user-name>app</user-name>\n  <password>\n    Jb0ss-L1nes\n  "
         "</password>\n</security>",
         {"Jb0ss-L1nes"},
         {"</security>"}},
        {"a .properties file",
         "spring.datasource.url=jdbc:postgresql://db/app\nspring.datasource.password=Spr1ng-pw\n#\n"
         "spring.datasource.username=app",
         {"Spr1ng-pw"},
         {"spring.datasource.username=app"}},
        {"an INI file",
         "[client]\nuser=root\npassword = \"My-1ni pw\"\n;\nport=3306",
         {"My-1ni"},
         {"port=3306"}},
        {"a compose file's environment",
         "environment:\n  - POSTGRES_PASSWORD=C0mpose-pw\n  # app\n  - POSTGRES_USER=app",
         {"C0mpose-pw"},
         {"POSTGRES_USER=app"}},
        {"a JSON settings file",
         "{\n  \"ConnectionStrings\": {\n    \"Db\": \"Server=.;Password=Jsn-C0nn;\"\n  },\n"
         "  \"Smtp\": { \"Password\": \"Jsn-Smtp\" },\n  \"Port\": 25,\n  \"Logging\": 1\n}",
         {"Jsn-C0nn", "Jsn-Smtp"},
         {"\"Logging\": 1"}},
        {"a PowerShell here-string",
         "$password = @'\nH3re-Str1ng\n'@\n$user = 'u'",
         {"H3re-Str1ng"},
         {"$user = 'u'"}},
        {"a PowerShell secure string",
         "$securePassword = ConvertTo-SecureString 'Ps-Cr3d' -AsPlainText -Force\n#\nnext",
         {"Ps-Cr3d"},
         {"next"}},
        {"a cmd script",
         "set DB_PASSWORD=Cmd-S3t&& echo done\nrem\necho next",
         {"Cmd-S3t", "done"},
         {"echo next"}},
        {"a shell here-document",
         "export PGPASSWORD=$(cat <<END\nH3redoc-pw\nEND\n)\necho next",
         {"H3redoc-pw"},
         {"echo next"}},
        {"a PHP configuration",
         "$cfg['Servers'][$i]['password'] = 'Php-My4dmin';\n//\n$cfg['Servers'][$i]['user'] = "
         "'root';",
         {"Php-My4dmin"},
         {"['user'] = 'root';"}},
        {"a Go struct literal",
         "cfg := Config{\n\tUser: \"u\",\n\tPassword: \"G0-Struct\",\n}",
         {"G0-Struct"},
         {"User: \"u\","}},
        {"a Python triple-quoted value",
         "DATABASES = {\n    'default': {\n        'PASSWORD': '''Py-Tr1ple\nPy-L1ne2''',\n"
         "        'HOST': 'db',\n    }\n}",
         {"Py-Tr1ple", "Py-L1ne2"},
         {"'HOST': 'db',"}},
        {"a .netrc file",
         "machine db.example.test\n  login app\n  password N3trc-L1ne\n\nmachine other",
         {"N3trc-L1ne"},
         {"machine other"}},
        {"a registry export",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\App]\n\"DbPassword\"=\"R3g-Exp0rt\"\n\"Port\"=dword:"
         "1\n\"User\"=\"u\"",
         {"R3g-Exp0rt"},
         {"\"User\"=\"u\""}},
        {"a registry query's answer",
         "    DefaultPassword    REG_SZ    R3g-Qu3ry\r\n    AutoAdminLogon    REG_SZ    1\r\n"
         "    DefaultUserName    REG_SZ    u",
         {"R3g-Qu3ry"},
         {"DefaultUserName"}},
        {"a Jet connection string",
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Jet OLEDB:Database Password=J3t-pw;",
         {"J3t-pw"},
         {"Data Source=a.mdb;"}},
        {"a unit's environment",
         "Environment=\"DB_PASSWORD=Sys-D-pw\"\nType=simple\nEnvironment=\"DB_USER=u\"",
         {"Sys-D-pw"},
         {"DB_USER=u"}},
        {"a URL's credentials",
         "git clone https://deploy:G1t-T0ken@git.example.test/app.git",
         {"G1t-T0ken", "git.example.test"},
         {"git clone https://deploy:"}},
    };

    for (const auto& form : forms) {
        Copies copies;
        CopiesOf(form.text, sudo, {dbLogin, slashy}, copies);
        if (HasFatalFailure()) return;
        ExpectShown(form, copies);
    }
}

// A configured secret in a captured file however the file's writer escaped
// it: .NET's JSON writer (' " + < > & as \u escapes in upper-case hex), a
// mix of two writers' escapes, one character escaped, another program's JSON
// (\u escapes of letters, "\/"), XML's entities and character references,
// a URL's percent escapes, quotes doubled, one writer's escapes inside
// another's (a JSON string inside the captured JSON file too), the escapes
// of C, YAML, bash, PowerShell, a shell's single quotes and HTML's named
// references. No copy that the run logs or
// prints shows it: the INFO "API Request" line, the "Data:" block and the
// DEBUG "Exec:" line; the JSON copies still parse, and the server receives
// the file as it was captured.
TEST(Masking, ConfiguredSecretsHoweverAFileEscapesThem) {
    const std::string sudo = "Adm1n-s3cret";
    const std::vector<std::string> logins = {"'q\"Z9'", "p&w<1>+", "caf\xc3\xa9 n0ir"};
    const std::vector<CapturedForm> forms = {
        {".NET's appsettings.json",
         "{\r\n  \"Backup\": {\r\n    \"Token\": \"\\u0027q\\u0022Z9\\u0027\"\r\n  },\r\n"
         "  \"Port\": 25\r\n}",
         {"q\\u0022Z9", "Z9"},
         {"\"Token\": \"", "\"Port\": 25"}},
        {"one quote escaped", "{\"Token\":\"'q\\u0022Z9'\",\"n\":1}", {"Z9"}, {"\"n\":1"}},
        {"escapes mixed", "{\"Token\":\"\\u0027q\\\"Z9\\u0027\",\"n\":1}", {"Z9"}, {"\"n\":1"}},
        {".NET's + < > &",
         "{\"Key\":\"p\\u0026w\\u003C1\\u003E\\u002B\",\"n\":1}",
         {"w\\u003C1", "\\u003E\\u002B"},
         {"{\"Key\":\"", "\"n\":1"}},
        {"one character escaped",
         "{\"Admin\":\"Adm1n\\u002ds3cret\",\"n\":1}",
         {"Adm1n", "s3cret"},
         {"{\"Admin\":\"", "\"n\":1"}},
        {"another program's JSON",
         "{\"k\": \"caf\\u00e9 n0ir\", \"u\": \"http:\\/\\/h\\/x\"}",
         {"n0ir", "caf\\u00e9"},
         {"\"u\": \"http:\\/\\/h\\/x\""}},
        {"a web.config attribute",
         "<appSettings>\r\n  <add key=\"Backup\" value=\"&apos;q&quot;Z9&apos;\" />\r\n"
         "</appSettings>",
         {"Z9"},
         {"<add key=\"Backup\" value=\"", "</appSettings>"}},
        {"character references",
         "<add key=\"Backup\" value=\"&#39;q&#34;Z9&#x27;\" /><add key=\"n\" value=\"1\" />",
         {"Z9"},
         {"<add key=\"n\" value=\"1\" />"}},
        {"XML's & < >",
         "<add key=\"K\" value=\"p&amp;w&lt;1&gt;+\" /><add key=\"n\" value=\"1\" />",
         {"w&lt;1", "&gt;+"},
         {"<add key=\"n\" value=\"1\" />"}},
        {"a URL's query in XML",
         "<add key=\"Feed\" value=\"https://h/x?t=Adm1n%2Ds3cret&amp;y=1\" />",
         {"Adm1n", "s3cret"},
         {"&amp;y=1"}},
        {"a URL's path", "GET /files/caf%C3%A9%20n0ir/x HTTP/1.1", {"n0ir"}, {"/x HTTP/1.1"}},
        {"a URL's query, lower-case hex", "?t=caf%c3%a9+n0ir&y=1", {"n0ir"}, {"&y=1"}},
        {"quotes doubled in SQL", "EXEC sp_x '''q\"Z9''', 1", {"Z9"}, {"EXEC sp_x ", ", 1"}},
        // Base64-encoded inside a longer text, at each of the three offsets,
        // with the characters that carry the secret's first and last bits.
        {"a Basic authorization, offset 0",
         "GET / HTTP/1.1\r\nAuthorization: Basic YWRtaW46QWRtMW4tczNjcmV0\r\nHost: h",
         {"QWRtMW4", "czNjcmV0"},
         {"Authorization: Basic YWRtaW46<secret>\r\nHost: h"}},
        {"a Basic authorization, offset 2, padded",
         "GET / HTTP/1.1\r\nAuthorization: Basic cm9vdDpBZG0xbi1zM2NyZXQ=\r\nHost: h",
         {"BZG0xbi1", "zM2NyZX", "pB", "XQ="},
         {"Authorization: Basic cm9vdD<secret>\r\nHost: h"}},
        {"an encoded connection string, offset 1",
         "<add key=\"cs\" value=\"U2VydmVyPWRiO1Bhc3N3b3JkPUFkbTFuLXMzY3JldDtFbmNyeXB0PXRydWU=\" "
         "/>",
         {"FkbTFuLXMz", "Y3Jld", "PU", "dDt"},
         {"value=\"U2VydmVyPWRiO1Bhc3N3b3JkP<secret>tFbmNyeXB0PXRydWU=\" />"}},
        {"Base64 in .NET's JSON, offset 0, padded",
         "{\"Auth\":\"Basic YWRtaW46cCZ3PDE\\u002BKw==\",\"n\":1}",
         {"cCZ3PDE", "Kw=="},
         {"Basic YWRtaW46<secret>\",\"n\":1}"}},
        // One writer's escapes inside another's.
        {"a URL's escapes inside an XML attribute",
         "<add key=\"Feed\" value=\"https://h/x?t=p&amp;w%3C1%3E%2B&amp;y=1\" />",
         {"w%3C1", "%3E%2B"},
         {"&amp;y=1\" />"}},
        {"JSON's escapes inside a URL",
         "GET /x?t=caf%5Cu00e9%20n0ir&y=1 HTTP/1.1",
         {"n0ir", "caf%5Cu00e9"},
         {"&y=1 HTTP/1.1"}},
        {"a JSON text's escapes inside an XML attribute",
         "<add key=\"Json\" value=\"{&quot;t&quot;:&quot;'q\\&quot;Z9'&quot;}\" />",
         {"Z9"},
         {"<add key=\"Json\" value=\"{&quot;t&quot;:&quot;"}},
        {"a quote written as a backslash escape and doubled",
         "{\"Sql\":\"EXEC sp_x '\\u0027'q\\\"Z9'\\u0027', 1\"}",
         {"Z9"},
         {"{\"Sql\":\"EXEC sp_x "}},
        {"a JSON string inside a captured JSON file",
         "{\"Inner\":\"{\\\"Token\\\":\\\"\\\\u0027q\\\\u0022Z9\\\\u0027\\\"}\",\"n\":1}",
         {"Z9"},
         {"\"n\":1"}},
        // Other writers' escapes.
        {"PowerShell's backticks",
         "Set-Secret -Value \"'q`\"Z9'\"",
         {"Z9"},
         {"Set-Secret -Value \""}},
        {"a shell's quote in single quotes",
         "run --token ''\\''q\"Z9'\\'''",
         {"Z9"},
         {"run --token "}},
        {"YAML's \\x", "name: \"caf\\xe9 n0ir\"", {"n0ir", "caf\\xe9"}, {"name: \""}},
        {"C's \\x bytes", "s = \"caf\\xc3\\xa9 n0ir\";", {"n0ir", "caf\\xc3"}, {"s = \""}},
        {"bash's octal bytes", "p=$'caf\\303\\251 n0ir'", {"n0ir", "caf\\303"}, {"p=$"}},
        {"\\U", "name: \"caf\\U000000e9 n0ir\"", {"n0ir", "caf\\U"}, {"name: \""}},
        {"a backslash before punctuation",
         "key=p\\&w\\<1\\>\\+\nnext=1",
         {"w\\<1", "\\>\\+"},
         {"next=1"}},
        {"HTML's named references",
         "<p>caf&eacute; n0ir</p>",
         {"n0ir", "caf&eacute;"},
         {"<p>", "</p>"}},
    };

    for (const auto& form : forms) {
        Copies copies;
        CopiesOf(form.text, sudo, logins, copies);
        if (HasFatalFailure()) return;
        ExpectShown(form, copies);
        // The JSON copies parse, each holding the one captured file.
        ASSERT_EQ(copies.data.rfind("Data:\n", 0), 0u) << copies.data;
        const std::string apiDoc = copies.log.substr(copies.log.find(", data: ") + 8);
        const std::string dataDoc = copies.data.substr(6, copies.data.size() - 7);
        for (const std::string& doc : {apiDoc, dataDoc}) {
            EXPECT_TRUE(json::Parse(doc).ok()) << form.name << ": " << doc;
            EXPECT_NE(doc.find("\"file\":\""), std::string::npos) << form.name << ": " << doc;
        }

        // What the server receives is the delivery record as written: the
        // envelope's data (the IV, then the record's bytes) is as long as
        // the record that holds the captured file unmasked.
        const std::string file = "{\"file\":" + json::Quoted(form.text) + "}";
        Link offline({"-offline"});
        offline.LogWithSecrets(testsupport::ScratchDir("masking-escapes-offline"), false, sudo,
                               logins);
        auto offlineCtx = offline.Ctx();
        const std::string record =
            RequestDocument(offlineCtx, [&](json::Writer& w) { w.Raw(file); });
        ASSERT_NE(record.find(json::Quoted(form.text)), std::string::npos) << "set-up: " << record;
        ASSERT_TRUE(Deliver(offlineCtx, file, offline.Server()));
        offline.s.Logger->EndLogger();
        ASSERT_FALSE(offline.console.out.empty()) << form.name;
        ExpectEnvelope(offline.console.out.substr(0, offline.console.out.size() - 1),
                       record.size());
    }
}

#ifdef _WIN32
// A captured command output holds a configured secret as the console showed
// it: written as UTF-8 and read through the console's code page, or written
// in that code page, which lacks some of its characters; a captured file
// holds it written in the console's or the ANSI code page and read in the
// other. The "Data:" block and the INFO line hide each form.
TEST(Masking, TheConsoleFormsOfTheConfiguredSecrets) {
    const std::string sudo =
        "Gr\xc3\xbc\xc3\x9f\"e-P\xc3\xa4ssw\xc3\xb6rd\xe2\x82\xac"
        "9";
    const std::string dbLogin = "D\xc3\xb6-Login-\xc5\x82\xc3\xa9";
    const unsigned cp = ConsoleCodePage();
    ASSERT_NE(cp, platform::AnsiCodePage())
        << "set-up: the console's code page is the ANSI one, so no file reads in the other";
    for (const auto& [who, secret] : {std::pair<const char*, std::string>{"sudo", sudo},
                                      std::pair<const char*, std::string>{"db_unpwd", dbLogin}}) {
        for (const auto& [how, form] : ConsoleFormsOf(secret)) {
            ASSERT_NE(form, secret)
                << "set-up: code page " << cp << " shows " << who << " as it is";
            const std::string dir = testsupport::ScratchDir("masking-console-forms");
            Link link({"-dry-run"});
            link.LogWithSecrets(dir, false, sudo, {dbLogin});
            auto ctx = link.Ctx();
            ASSERT_TRUE(Deliver(ctx, "{\"output\":" + json::Quoted("pw: " + form + " ok") + "}",
                                link.Server()));
            link.s.Logger->EndLogger();
            const std::string log = testsupport::ReadFile(dir + "/mask.log");
            const size_t api = log.find("API Request url: ");
            ASSERT_NE(api, std::string::npos) << log;
            const std::pair<const char*, std::string> paths[] = {
                {"log", log.substr(api, log.find('\n', api) - api)},
                {"Data:", link.console.out},
            };
            for (const auto& [path, text] : paths) {
                EXPECT_NE(text.find("\"output\":\"pw: <secret> ok\""), std::string::npos)
                    << who << " " << how << " on " << path << ": " << text;
            }
        }
    }
}
#endif  // _WIN32

}  // namespace
}  // namespace quillet::cmd
