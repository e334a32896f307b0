#include "cmd/quillet/output_secrets.h"

#include <gtest/gtest.h>

#include "cmd/quillet/console_forms_test.h"
#include "pkg/nvx-shared/json/writer.h"
#include "pkg/nvx-shared/nvxlogger/nvxlogger.h"
#include "pkg/nvx-shared/nvxlogger/secret_texts.h"
#include "test/support/testsupport.h"

namespace quillet::cmd {
namespace {

class OutputSecrets : public ::testing::Test {
  protected:
    void TearDown() override { nvxlogger::SetSecretTexts({}); }
};

// The inside of the JSON string literal of a text.
std::string JsonInside(const std::string& text) {
    const std::string q = json::Quoted(text);
    return q.substr(1, q.size() - 2);
}

// Lines that no command log wrote (a reply quoted in a message, an error
// text) carry a configured secret as console output shows it: written as
// UTF-8 and read through the console's code page, or written in that code
// page, which lacks some of their characters, or written in the console's or
// the ANSI code page and read in the other; as they stand and inside a JSON
// text. The log masks each of them.
TEST_F(OutputSecrets, TheConsoleFormsOfTheSecretsAreMaskedOnEveryLine) {
    const std::string sudo =
        "Gr\xc3\xbc\xc3\x9f\"e-P\xc3\xa4ss&w\xc3\xb6rd\xe2\x82\xac"
        "9";
    const std::string dbLogin = "D\xc3\xb6-Login\\\xc5\x82\xc3\xa9";
    const unsigned cp = ConsoleCodePage();
    ASSERT_NE(cp, platform::AnsiCodePage())
        << "set-up: the console's code page is the ANSI one, so no file reads in the other";
    struct Line {
        std::string name;
        std::string text;
    };
    std::vector<Line> lines;
    for (const auto& [who, secret] : {std::pair<const char*, std::string>{"sudo", sudo},
                                      std::pair<const char*, std::string>{"db_unpwd", dbLogin}}) {
        for (const auto& [how, form] : ConsoleFormsOf(secret)) {
            ASSERT_NE(form, secret)
                << "set-up: code page " << cp << " shows " << who << " as it is";
            lines.push_back({std::string(who) + " " + how, form});
            ASSERT_NE(JsonInside(form), form) << "set-up: " << who << " needs no JSON escape";
            lines.push_back({std::string(who) + " " + how + ", JSON-escaped", JsonInside(form)});
        }
    }

    settings::Settings s;
    s.Init();
    settings::VServerCredential login;
    login.Password = dbLogin;
    s.VServerTask.DBCredentials.push_back(login);
    MaskSecretsInOutput(s, {sudo});

    const std::string dir = testsupport::ScratchDir("output-secrets-console");
    nvxlogger::Options opt;
    opt.unifiedLogFile = true;
    opt.synchronous = true;
    nvxlogger::Logger log = nvxlogger::NvxLogger::NewLogger(dir, "lines", opt);
    ASSERT_TRUE(log) << "set-up: no logger in " << dir;
    for (const auto& line : lines) log->Infof("reply {\"text\":\"before %s after\"}", line.text);
    log->EndLogger();
    const std::string written = testsupport::ReadFile(dir + "/lines.log");
    ASSERT_NE(written.find("reply"), std::string::npos) << "set-up: no line written: " << written;

    size_t at = 0;
    for (const auto& line : lines) {
        at = written.find("reply ", at);
        ASSERT_NE(at, std::string::npos) << line.name << ": line missing in " << written;
        const std::string got = written.substr(at, written.find('\n', at) - at);
        EXPECT_EQ(got.find(line.text), std::string::npos) << line.name << ": " << got;
        EXPECT_NE(got.find("\"before <secret> after\""), std::string::npos)
            << line.name << ": " << got;
        ++at;
    }
}

}  // namespace
}  // namespace quillet::cmd
