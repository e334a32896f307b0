// The module's own program check, as it is when no test replaces it: the
// access-list check of the program's file and every folder above it, here
// over owners and access lists that the test gives (Wine keeps none).
#include <windows.h>

#include <gtest/gtest.h>
#include <sddl.h>

#include <map>
#include <string>
#include <vector>

#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/platform/program_trust.h"
#include "pkg/platform/program_trust_win.h"
#include "pkg/platform/utf16.h"

namespace quillet::windows {
namespace {

TEST(DefaultProgramTrust, DecidesFromTheChainOfDescriptors) {
    auto dir = platform::MakePrivateDirectory("quillet-test");
    ASSERT_TRUE(dir.ok()) << "set-up: " << dir.error().Text();
    const std::string tool = dir.value() + "\\httpd.exe";
    ASSERT_FALSE(platform::WriteNewFile(tool, "MZ")) << "set-up: the program file";
    // An installed product: administrators and SYSTEM own and write, users
    // read and run; the drive root lets users add sub-folders only.
    const std::wstring installed = L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";
    const std::wstring root = L"O:SYD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;CI;0x4;;;AU)";
    struct Case {
        const char* name;
        std::wstring folder;  // the program's folder; "" cannot be read
        std::string want;
    };
    const Case cases[] = {
        {"installed as products are", installed, "trusted"},
        {"users may add files beside the program", L"O:BAD:P(A;;FA;;;BA)(A;;0x2;;;BU)",
         "untrusted"},
        {"the folder cannot be read", L"", "unreadable"},
    };
    settings::Settings settings;
    windowsModule module(&settings, nullptr);
    ASSERT_TRUE(module.ProgramTrust) << "set-up: the module's default check";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> asked;
        result::Result<bool> trusted = false;
        {
            platform::DescriptorSourceReplaced replaced(
                [&](const std::wstring& wide) -> result::Result<platform::UniqueLocalMemory> {
                    const std::string path = platform::Narrow(wide);
                    asked.push_back(path);
                    const std::wstring sddl = path == dir.value()                  ? c.folder
                                              : path.size() == 3 && path[1] == ':' ? root
                                                                                   : installed;
                    if (sddl.empty()) return result::Error("unreadable");
                    PSECURITY_DESCRIPTOR sd = nullptr;
                    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
                            sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
                        return result::Error("set-up failed: the descriptor of " + path);
                    return platform::UniqueLocalMemory(sd);
                });
            trusted = module.ProgramTrust(tool);
        }
        const std::string got = !trusted.ok()     ? trusted.error().Text()
                                : trusted.value() ? "trusted"
                                                  : "untrusted";
        EXPECT_EQ(got, c.want);
        // Judged from the program up; a trusted one up to the drive root.
        ASSERT_GE(asked.size(), 2u);
        EXPECT_EQ(asked[0], tool);
        EXPECT_EQ(asked[1], dir.value());
        if (c.want == "trusted") {
            EXPECT_EQ(asked.back().size(), 3u) << asked.back();
        }
    }
    EXPECT_FALSE(platform::RemovePrivateDirectory(dir.value()));
}

}  // namespace
}  // namespace quillet::windows
