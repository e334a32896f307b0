/*
 * The tests build a scratch tree and check it with the file queries. They check kinds before and
 * after creation, and canonical paths through ".", "..". They also check removal, splitting a path
 * into elements, and the names OldExecutablePath gives on each platform.
 */
#include "pkg/platform/file_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/platform/private_dir.h"
#include "pkg/platform/self_replace.h"
#include "pkg/platform/stdio_file.h"
#include "test/support/testsupport.h"

namespace quillet::platform {
namespace {

TEST(FileInfo, KindsCanonicalPathsAndRemoval) {
    const std::string dir = testsupport::ScratchDir("file_info");
    const std::string file = dir + "/sub/f.txt";
    EXPECT_EQ(KindOf(dir + "/sub"), FileKind::Missing);
    // A file below a missing folder counts as Missing, not Unknown, on both platforms.
    EXPECT_EQ(KindOf(file), FileKind::Missing);  // below a missing folder too
    ASSERT_FALSE(CreatePrivateDirectory(dir + "/sub"));
    ASSERT_TRUE(StdioWriteAndClose(OpenStdio(file, "wb"), "data"));
    EXPECT_EQ(KindOf(dir + "/sub"), FileKind::Directory);
    EXPECT_EQ(KindOf(file), FileKind::Regular);
    EXPECT_EQ(EntryKindOf(file), FileKind::Regular);
    EXPECT_EQ(EntryKindOf(dir + "/sub"), FileKind::Directory);

    auto direct = CanonicalPath(file);
    // The indirect path must resolve to the same canonical text as the direct one.
    auto roundabout = CanonicalPath(dir + "/sub/./../sub/f.txt");
    ASSERT_TRUE(direct.ok()) << direct.error().Text();
    ASSERT_TRUE(roundabout.ok()) << roundabout.error().Text();
    EXPECT_EQ(direct.value(), roundabout.value());
    auto folder = CanonicalPath(dir + "/sub");
    ASSERT_TRUE(folder.ok());
    std::vector<std::string> inFolder = PathElements(folder.value());
    inFolder.push_back("f.txt");
    // The canonical file path splits into the canonical folder's elements plus "f.txt", so both
    // resolve through the same folder.
    EXPECT_EQ(PathElements(direct.value()), inFolder);
    EXPECT_FALSE(CanonicalPath(dir + "/sub/missing").ok());

    EXPECT_TRUE(SetOwnerWritableWorldReadable(file));
    EXPECT_TRUE(RemoveFile(file));
    // A second removal of the same file reports failure.
    EXPECT_FALSE(RemoveFile(file));
    EXPECT_EQ(KindOf(file), FileKind::Missing);
}

TEST(FileInfo, PathElementsAndTheRollBackName) {
    EXPECT_EQ(PathElements("/a//b/c/"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(OldExecutablePath("agent"), ".agent.old");
#ifdef _WIN32
    EXPECT_EQ(PathElements("C:\\a/b"), (std::vector<std::string>{"C:", "a", "b"}));
    struct {
        const char* exe;
        const char* old;
    } cases[] = {
        {"C:\\x\\agent.exe", "C:\\x\\.agent.exe.old"},
        {"C:/x/agent.exe", "C:/x\\.agent.exe.old"},
        {"C:\\agent.exe", "C:\\.agent.exe.old"},
    };
    for (const auto& c : cases) EXPECT_EQ(OldExecutablePath(c.exe), c.old) << c.exe;
#else
    // Natively a backslash is an ordinary character, so it stays inside the element.
    EXPECT_EQ(PathElements("a\\b"), (std::vector<std::string>{"a\\b"}));
    EXPECT_EQ(OldExecutablePath("/opt/q/agent"), "/opt/q/.agent.old");
    EXPECT_EQ(OldExecutablePath("/agent"), "/.agent.old");
#endif
}

}  // namespace
}  // namespace quillet::platform
