#include "pkg/platform/program_search.h"

#include <gtest/gtest.h>

namespace quillet::platform {
namespace {

TEST(ProgramSearch, PathEntriesAsCmdReadsThem) {
    EXPECT_EQ(SearchPathDirectories(
                  "C:\\Windows\\system32;;\"C:\\Program Files\\a;b\";C:\\x\"y z\"\\bin;\"\";"),
              (std::vector<std::string>{"C:\\Windows\\system32", "C:\\Program Files\\a;b",
                                        "C:\\xy z\\bin"}));
    EXPECT_EQ(SearchExtensions(".COM;.EXE;;.BAT;.CMD;.VBS"),
              (std::vector<std::string>{".COM", ".EXE", ".BAT", ".CMD", ".VBS"}));
    EXPECT_EQ(SearchExtensions(""), (std::vector<std::string>{".COM", ".EXE", ".BAT", ".CMD"}));
    EXPECT_EQ(SearchExtensions(";"), (std::vector<std::string>{".COM", ".EXE", ".BAT", ".CMD"}));
}

TEST(ProgramSearch, Candidates) {
    struct Case {
        const char* name;
        const char* path;
        const char* pathext;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        // Every extension in each directory before the next directory.
        {"srvctl",
         "C:\\app\\grid\\bin;D:\\oracle\\bin\\",
         ".COM;.EXE;.BAT;.CMD",
         {"C:\\app\\grid\\bin\\srvctl.COM", "C:\\app\\grid\\bin\\srvctl.EXE",
          "C:\\app\\grid\\bin\\srvctl.BAT", "C:\\app\\grid\\bin\\srvctl.CMD",
          "D:\\oracle\\bin\\srvctl.COM", "D:\\oracle\\bin\\srvctl.EXE",
          "D:\\oracle\\bin\\srvctl.BAT", "D:\\oracle\\bin\\srvctl.CMD"}},
        // The system's own order, not a fixed one.
        {"tool", "C:/tools", ".BAT;.EXE", {"C:/tools\\tool.BAT", "C:/tools\\tool.EXE"}},
        // No PATHEXT: cmd's default list.
        {"tool",
         "C:\\tools",
         "",
         {"C:\\tools\\tool.COM", "C:\\tools\\tool.EXE", "C:\\tools\\tool.BAT",
          "C:\\tools\\tool.CMD"}},
        // Relative, root-relative and drive-relative entries are skipped; UNC
        // and quoted ones are searched.
        {"tool",
         "bin;.\\x;\\tools;C:tools;C:;\\\\fs01\\share\\bin;\"C:\\Program Files\\T\"",
         ".EXE",
         {"\\\\fs01\\share\\bin\\tool.EXE", "C:\\Program Files\\T\\tool.EXE"}},
        // A name with one of the extensions is also tried as it is, first.
        {"setup.cmd",
         "C:\\t",
         ".EXE;.CMD",
         {"C:\\t\\setup.cmd", "C:\\t\\setup.cmd.EXE", "C:\\t\\setup.cmd.CMD"}},
        {"a.b", "C:\\t", ".EXE", {"C:\\t\\a.b.EXE"}},
        {"tool", "", ".EXE", {}},
        {"", "C:\\t", ".EXE", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgramSearchCandidates(c.name, c.path, c.pathext), c.want)
            << c.name << " in " << c.path;
}

}  // namespace
}  // namespace quillet::platform
