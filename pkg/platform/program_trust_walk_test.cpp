/*
 * Tests TrustedUpToRoot with a fake judgement that records every path asked about, with its folder
 * flag, and answers from a per-case map. Each case therefore checks both the verdict and exactly
 * where the walk stopped, including separators of either kind and a start at a folder or at the
 * root itself.
 */
#include "pkg/platform/program_trust_walk.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quillet::platform {
namespace {

// The walk over a chain of objects whose verdicts the test gives: each object
// not named is trusted, "no" is one that others may change, "unreadable" one
// whose access list cannot be read. The objects are listed as the walk asked
// for them, each folder marked "[dir]".
TEST(TrustedUpToRoot, EveryObjectOfTheChainDecides) {
    // verdicts maps a path to "no" or "unreadable"; asked is the exact sequence the walk must
    // request, in order.
    struct Case {
        const char* name;
        std::string path;
        bool folder;
        std::map<std::string, std::string> verdicts;
        std::string want;  // "trusted", "untrusted" or the error text
        std::vector<std::string> asked;
    };
    // The requests expected for the tool.exe path. A case that stops early expects a prefix: a
    // failure at the Vendor folder expects the first three.
    const std::vector<std::string> chain = {
        "C:\\Program Files\\Vendor\\bin\\tool.exe", "C:\\Program Files\\Vendor\\bin [dir]",
        "C:\\Program Files\\Vendor [dir]", "C:\\Program Files [dir]", "C:\\ [dir]"};
    // An untrusted drive root still expects the whole chain, because the root is judged last.
    const Case cases[] = {
        {"the file and all its folders trusted",
         "C:\\Program Files\\Vendor\\bin\\tool.exe",
         false,
         {},
         "trusted",
         chain},
        {"users may add files to one folder",
         "C:\\Program Files\\Vendor\\bin\\tool.exe",
         false,
         {{"C:\\Program Files\\Vendor", "no"}},
         "untrusted",
         {chain.begin(), chain.begin() + 3}},
        {"the drive root open to users",
         "C:\\Program Files\\Vendor\\bin\\tool.exe",
         false,
         {{"C:\\", "no"}},
         "untrusted",
         chain},
        {"the file itself open to users",
         "C:\\Program Files\\Vendor\\bin\\tool.exe",
         false,
         {{"C:\\Program Files\\Vendor\\bin\\tool.exe", "no"}},
         "untrusted",
         {chain.begin(), chain.begin() + 1}},
        {"a folder's access list unreadable",
         "C:\\Program Files\\Vendor\\bin\\tool.exe",
         false,
         {{"C:\\Program Files", "unreadable"}},
         "access list of C:\\Program Files: denied",
         {chain.begin(), chain.begin() + 4}},
        {"a folder checked as a folder",
         "D:\\tools",
         true,
         {},
         "trusted",
         {"D:\\tools [dir]", "D:\\ [dir]"}},
        {"the root alone", "C:\\", true, {}, "trusted", {"C:\\ [dir]"}},
        {"forward slashes",
         "C:/Vendor/tool.exe",
         false,
         {{"C:/Vendor", "no"}},
         "untrusted",
         {"C:/Vendor/tool.exe", "C:/Vendor [dir]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> asked;
        auto trusted = TrustedUpToRoot(
            c.path, c.folder, [&](const std::string& path, bool folder) -> result::Result<bool> {
                // Recording the folder flag also checks that only the first object may be judged
                // as a file.
                asked.push_back(path + (folder ? " [dir]" : ""));
                auto it = c.verdicts.find(path);
                // Paths absent from the map count as trusted, so an empty map lets the walk reach
                // the root.
                if (it == c.verdicts.end()) return true;
                if (it->second == "unreadable")
                    return result::Error("access list of " + path + ": denied");
                return false;
            });
        // Folding error, true and false into one string lets one comparison cover all three
        // outcomes.
        const std::string got = !trusted.ok()     ? trusted.error().Text()
                                : trusted.value() ? "trusted"
                                                  : "untrusted";
        EXPECT_EQ(got, c.want);
        // This is checked separately from the verdict: a failure must also end the walk at that
        // object, with nothing above it asked.
        EXPECT_EQ(asked, c.asked);
    }
}

}  // namespace
}  // namespace quillet::platform
