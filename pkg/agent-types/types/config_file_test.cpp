/*
 * Checks addConfigFile through BaseData and two application record types. It covers growing
 * duplicate suffixes, blank and missing files, the size limit with its halving and its cap, and
 * ClearConfigs emptying both maps.
 */
#include <gtest/gtest.h>

#include "pkg/agent-types/types/apps.h"

namespace quillet::types {
namespace {

TEST(AddConfigFile, DuplicateNamesGrowTheirSuffix) {
    GenericApplicationData app;
    for (const char* content : {"one", "two", "three"}) {
        // Limit 0 stores every content whole, so each call reports OK; only the keys differ.
        EXPECT_EQ(app.addConfigFile("hosts", content, 0, app.TextConfigFiles), DiscoveryScoreOK);
    }
    ConfigFileMap want = {
        {"hosts", "one"},
        {"hosts (2) - NORVANE DUPLICATE", "two"},
        {"hosts (2) - NORVANE DUPLICATE (3) - NORVANE DUPLICATE", "three"},
    };
    EXPECT_EQ(app.TextConfigFiles, want);
    EXPECT_TRUE(app.XMLConfigFiles.empty());
}

TEST(AddConfigFile, EmptyAndMissingFilesArePartial) {
    BaseData b;
    // Spaces, tabs, carriage returns and line feeds all count as empty content.
    EXPECT_EQ(b.addConfigFile("a", " \r\n\t\n ", 0, b.TextConfigFiles), DiscoveryScorePartial);
    EXPECT_EQ(b.TextConfigFiles["a"], "*** NORVANE - config file is empty - NORVANE ***");
    // An empty file gets the marker before its limit of 10 is looked at.
    EXPECT_EQ(b.addConfigFile("b", "", 10, b.XMLConfigFiles), DiscoveryScorePartial);
    EXPECT_EQ(b.XMLConfigFiles["b"], "*** NORVANE - config file is empty - NORVANE ***");

    const std::string missing = "The system cannot find the path specified.\r\n";
    // The limit of 5 is below the content size, but the missing-file check comes first.
    EXPECT_EQ(b.addConfigFile("c", missing, 5, b.TextConfigFiles), DiscoveryScorePartial);
    EXPECT_EQ(b.TextConfigFiles["c"], missing);  // stored whole, the limit not applied
}

TEST(AddConfigFile, SizeLimit) {
    BaseData b;
    const std::string content(150, 'x');
    EXPECT_EQ(b.addConfigFile("big", content, 100, b.TextConfigFiles), DiscoveryScoreOK);
    EXPECT_EQ(b.TextConfigFiles["big"],
              "*** NORVANE - config file exceeds limit 100 actual 150 - NORVANE ***\r\n"
              "*** NORVANE - first 50 bytes shown - NORVANE ***\r\n" +
                  std::string(50, 'x') + "\r\n...");

    // Limits 0, 150 and -1 each keep the 150 bytes whole: no limit, an exact fit and a negative
    // limit.
    EXPECT_EQ(b.addConfigFile("whole", content, 0, b.TextConfigFiles), DiscoveryScoreOK);
    EXPECT_EQ(b.TextConfigFiles["whole"], content);
    EXPECT_EQ(b.addConfigFile("exact", content, 150, b.TextConfigFiles), DiscoveryScoreOK);
    EXPECT_EQ(b.TextConfigFiles["exact"], content);
    EXPECT_EQ(b.addConfigFile("negative", content, -1, b.TextConfigFiles), DiscoveryScoreOK);
    EXPECT_EQ(b.TextConfigFiles["negative"], content);

    const std::string odd(10, 'y');
    b.addConfigFile("odd", odd, 3, b.TextConfigFiles);  // half of 3 is 1
    EXPECT_EQ(b.TextConfigFiles["odd"],
              "*** NORVANE - config file exceeds limit 3 actual 10 - NORVANE ***\r\n"
              "*** NORVANE - first 1 bytes shown - NORVANE ***\r\ny\r\n...");
}

// A limit of 3,000,000 halves to 1,500,000, which is above the cap, so 1,000,000 bytes are kept.
TEST(AddConfigFile, ShownBytesAreCapped) {
    BaseData b;
    const std::string content(4000000, 'z');
    b.addConfigFile("huge", content, 3000000, b.TextConfigFiles);
    const std::string& stored = b.TextConfigFiles["huge"];
    const std::string head =
        "*** NORVANE - config file exceeds limit 3000000 actual 4000000 - NORVANE ***\r\n"
        "*** NORVANE - first 1000000 bytes shown - NORVANE ***\r\n";
    // The two banner lines, the kept bytes, and a five-byte tail of CR, LF and three dots.
    ASSERT_EQ(stored.size(), head.size() + 1000000 + 5);
    EXPECT_EQ(stored.compare(0, head.size(), head), 0);
    EXPECT_EQ(stored.substr(stored.size() - 6), "z\r\n...");
}

// Both maps are filled first so that the clearing of each one can be seen.
TEST(ClearConfigs, EmptiesBothMaps) {
    WebVirtualData v;
    v.addConfigFile("web.config", "<x/>", 0, v.XMLConfigFiles);
    v.addConfigFile("notes", "n", 0, v.TextConfigFiles);
    v.ClearConfigs();
    EXPECT_TRUE(v.XMLConfigFiles.empty());
    EXPECT_TRUE(v.TextConfigFiles.empty());
}

}  // namespace
}  // namespace quillet::types
