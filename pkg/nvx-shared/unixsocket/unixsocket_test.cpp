/*
 * Points the socket root at a scratch directory, then checks both known kinds, that the kq
 * directory gets created, and that other kinds, even in another case, give an empty path.
 */
#include "pkg/nvx-shared/unixsocket/unixsocket.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test/support/testsupport.h"

namespace quillet::unixsocket {
namespace {

TEST(SocketName, KindsAndPaths) {
    std::string root = testsupport::ScratchDir("sockets");
    SetSocketRootForTests(root);
    EXPECT_EQ(SocketName("kq", "zwp.sock"), root + "/opt/kq/socks/zwp.sock");
    EXPECT_TRUE(std::filesystem::is_directory(root + "/opt/kq/socks"));
    EXPECT_EQ(SocketName("shell", "a"), root + "/opt/shell/socks/a");
    EXPECT_EQ(SocketName("KQ", "zwp.sock"), "");
    EXPECT_EQ(SocketName("", "x"), "");
    // Clears the root so later tests get the plain paths.
    SetSocketRootForTests("");
}

}  // namespace
}  // namespace quillet::unixsocket
