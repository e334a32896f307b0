// The configuration files of a component read through this machine's own
// cmd.exe: a scratch directory with a text file, a binary file, a name with
// blanks in a sub-folder and a name with a %.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "pkg/agent-types/connectors/local_operations.h"
#include "pkg/agent-types/connectors/wmi_connector.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "test/support/testsupport.h"

namespace quillet::windows {
namespace {

// Builds the path from the UTF-8 bytes of dir and name, creates every missing parent folder, and
// writes in binary mode so the \r\n pairs reach the file unchanged; the temporary stream is closed
// at the end of the statement, before anything reads the file.
void Write(const std::string& dir, const std::string& name, const std::string& bytes) {
    std::filesystem::path p(std::u8string(dir.begin(), dir.end()));
    p /= std::u8string(name.begin(), name.end());
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Each test gets its own scratch directory, log directory, connector and module; target is
// declared before module, so the module, which points at it through Scores, is destroyed first.
class LocalComponentFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = testsupport::ScratchDir("appcomp_cfgs_win");
        // DEBUG lines are formatted and written at once, to a file of their own.
        logDir = testsupport::ScratchDir("appcomp_cfgs_win_log");
        nvxlogger::Options opt;
        opt.debug = true;
        opt.unifiedLogFile = true;
        opt.synchronous = true;
        // The logger is placed in s before the connector and the module are built with &s.
        s.Logger = nvxlogger::NvxLogger::NewLogger(logDir, "appcomp-test", opt);
        connector =
            std::make_shared<connectors::WMIConnector>(&s, connectors::NewLocalOperations());
        module = std::make_unique<windowsModule>(&s, connector);
        module->Scores = &target;
        // The second line holds cmd's special characters <, &, >, quotes, %PATH%, ^ and |; the
        // tests expect them back unchanged and the final \r\n dropped.
        Write(dir, "site.conf", "port=80\r\nname=<&> \"%PATH%\" ^|\r\n");
        // The length 10 is needed because the bytes hold NULs, and the pointer-only constructor
        // would stop at the first one, after 7 bytes; the tests expect this file among no text
        // files.
        Write(dir, "logo.conf", std::string("GIF89a\x01\x00\x00\x00", 10));
        // The backslash makes conf a sub-folder, so this file is found only with recursion and is
        // keyed by its path relative to dir.
        Write(dir, "conf\\db settings.conf", "user=sa\r\n");
        Write(dir, "100%done.conf", "never=read\r\n");
        // Matches no *.conf filter, so it is absent from every result.
        Write(dir, "read.me", "not matched\r\n");
    }
    void TearDown() override { s.Logger->EndLogger(); }
    std::string Score() const {
        if (!target.DiscoveryScores) return "<none>";
        auto it = target.DiscoveryScores->find(types::ScoreKeyDeviceAppcompCfgList);
        return it == target.DiscoveryScores->end() ? "<none>" : it->second;
    }

    std::string dir;
    std::string logDir;
    settings::Settings s;
    types::DiscoveryTarget target;
    std::shared_ptr<connectors::WMIConnector> connector;
    std::unique_ptr<windowsModule> module;
};

TEST_F(LocalComponentFilesTest, TextFilesOfTheDirectoryAndItsSubFolders) {
    struct Case {
        std::string name;
        std::string directory;
        bool recursion;
        types::ConfigFileMap want;
    };
    // Keys are paths relative to dir, and values are the text with its final \r\n removed;
    // logo.conf, 100%done.conf and read.me are never among them.
    const types::ConfigFileMap all = {
        {"site.conf", "port=80\r\nname=<&> \"%PATH%\" ^|"},
        {"conf\\db settings.conf", "user=sa"},
    };
    const Case cases[] = {
        {"recursive", dir, true, all},
        {"this folder only", dir, false, {{"site.conf", all.at("site.conf")}}},
        {"written with slashes and a trailing separator",
         [&] {
             // For example a\b becomes a/b/: every backslash is turned into a slash and one
             // separator is appended.
             std::string d = dir + "\\";
             for (char& c : d)
                 if (c == '\\') c = '/';
             return d;
         }(),
         true, all},
        {"written in another case", unicode::AsciiUpper(dir), true, all},
    };
    // One module and one target serve all four cases, so the score checked after the loop is the
    // one left by the whole series.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        types::AppCompCfgData data;
        module->GetAppCompCfgs("*.conf", c.directory, c.recursion, data);
        EXPECT_EQ(data.TextConfigFiles, c.want);
    }
    // The binary file is passed over without a fault; the name with a %,
    // which cmd cannot be given, is named in a warning and leaves the read
    // "partial".
    EXPECT_EQ(Score(), "partial");
    // Ending the logger first puts every line in the file before it is read.
    s.Logger->EndLogger();
    const std::string log = testsupport::ReadFile(logDir + "\\appcomp-test.log");
    const size_t at = log.find("100%done.conf not read: its name holds a percent sign");
    ASSERT_NE(at, std::string::npos) << log;
    // rfind finds the newline before the match, so +1 is the start of its line (npos+1 wraps to 0
    // on the first line); the line's first 9 characters must be exactly "[WARNING]".
    EXPECT_EQ(log.substr(log.rfind('\n', at) + 1, 9), "[WARNING]") << log;
}

TEST_F(LocalComponentFilesTest, RefusedDirectoriesReadNothing) {
    for (const std::string& refused :
         {std::string("C:\\windows\\system32"), std::string("C:\\Windows\\Temp"),
          std::string("C:\\Program Files"), dir + "\\%windir%", dir + "\\\"x"}) {
        SCOPED_TRACE(refused);
        // Scores are reset for each directory; module->Scores still points at this same object.
        target = {};
        types::AppCompCfgData none;
        module->GetAppCompCfgs("", refused, true, none);
        EXPECT_TRUE(none.TextConfigFiles.empty());
        EXPECT_EQ(Score(), "partial");
    }
}

// Component files may hold passwords: the command log gives their size only.
TEST_F(LocalComponentFilesTest, TheCommandLogShowsTheSizeOfAFileNotItsText) {
    types::AppCompCfgData got;
    module->GetAppCompCfgs("*.conf", dir, false, got);
    // Asserted so that the absence check below cannot pass merely because nothing was read.
    ASSERT_EQ(got.TextConfigFiles.count("site.conf"), 1u);
    s.Logger->EndLogger();
    const std::string log = testsupport::ReadFile(logDir + "\\appcomp-test.log");
    EXPECT_EQ(log.find("port=80"), std::string::npos) << log;
    EXPECT_NE(log.find("bytes of configuration text>"), std::string::npos) << log;
    // The listing of the directory is still logged as it is.
    EXPECT_NE(log.find("site.conf"), std::string::npos) << log;
}

// What each way through the reading logs ("LEVEL message" of this module's
// lines) and scores, pinned whole.
TEST_F(LocalComponentFilesTest, EachRefusalAndFailureLogsAndScoresItsWay) {
    struct Case {
        std::string name;
        std::string filter;
        std::string directory;
        std::vector<std::string> lines;
        std::string score;
        size_t files;
    };
    // The drive root ends with no appcomp score at all, unlike the other refusals; a directory
    // written with slashes and a trailing separator is logged with backslashes and without it; a
    // quote inside a system folder logs two errors.
    const Case cases[] = {
        {"drive root",
         "",
         "C:\\",
         {"ERROR AppCompCfg error: specified directory is a system drive and not an application "
          "folder: C:\\"},
         "<none>",
         0},
        {"system folder",
         "",
         "c:/windows/temp/",
         {"ERROR AppCompCfg error: specified directory is a system folder and not an application "
          "folder: c:\\windows\\temp"},
         "partial",
         0},
        {"system folder with quotes",
         "",
         "C:\\Windows\\\"x",
         {"ERROR AppCompCfg error: specified directory is a system folder and not an application "
          "folder: C:\\Windows\\\"x",
          "ERROR quotes in the appcomp cfg directory : C:\\Windows\\\"x, skipped"},
         "partial",
         0},
        {"percent sign",
         "",
         dir + "\\%windir%",
         {"WARNING AppCompCfg directory " + dir +
          "\\%windir% not read: its name holds a percent sign, which cmd cannot be given safely"},
         "partial",
         0},
        // cmd's complaint goes to its error stream: the failed command is
        // scored, this module logs nothing of its own.
        {"no such directory", "", dir + "\\missing", {}, "partial", 0},
        {"malformed filter",
         "[",
         dir,
         {"ERROR AppCompCfg matching error: syntax error in pattern"},
         "partial",
         0},
        {"files read",
         "*.conf",
         dir,
         {"WARNING AppCompCfg file 100%done.conf not read: its name holds a percent sign, which "
          "cmd cannot be given safely"},
         "partial",
         1},
    };
    // n numbers each case's own log directory, so every case reads a fresh log file.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string caseLogDir =
            testsupport::ScratchDir("appcomp_cfgs_win_case" + std::to_string(n++));
        nvxlogger::Options opt;
        opt.unifiedLogFile = true;
        opt.synchronous = true;
        s.Logger->EndLogger();
        s.Logger = nvxlogger::NvxLogger::NewLogger(caseLogDir, "appcomp-test", opt);
        ASSERT_TRUE(s.Logger);
        // A new module with a reset target for each case, so nothing stored by an earlier case
        // carries over.
        module = std::make_unique<windowsModule>(&s, connector);
        target = {};
        module->Scores = &target;
        types::AppCompCfgData data;
        module->GetAppCompCfgs(c.filter, c.directory, false, data);
        s.Logger->EndLogger();
        EXPECT_EQ(Score(), c.score);
        EXPECT_EQ(data.TextConfigFiles.size(), c.files);
        std::vector<std::string> got;
        std::istringstream in(testsupport::ReadFile(caseLogDir + "\\appcomp-test.log"));
        for (std::string line; std::getline(in, line);) {
            // Only lines naming appcomp_cfgs.cpp are kept; for a line shaped "[ERROR] ...
            // appcomp_cfgs.cpp:N: text", the message begins after the ": " that follows the file
            // name, and the level is the text between the leading [ and the first ], giving "ERROR
            // text".
            const size_t file = line.find(" appcomp_cfgs.cpp:");
            if (file == std::string::npos) continue;
            const size_t message = line.find(": ", file + 1);
            ASSERT_NE(message, std::string::npos) << line;
            got.push_back(line.substr(1, line.find(']') - 1) + " " + line.substr(message + 2));
        }
        EXPECT_EQ(got, c.lines);
    }
}

}  // namespace
}  // namespace quillet::windows
