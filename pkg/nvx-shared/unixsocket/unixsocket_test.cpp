#include "pkg/nvx-shared/unixsocket/unixsocket.h"

#include <gtest/gtest.h>

namespace quillet::unixsocket {
namespace {

TEST(SocketName, KindsAndPaths) {
    EXPECT_EQ(SocketName("kq", "zwp.sock"), "/opt/kq/socks/zwp.sock");
    EXPECT_EQ(SocketName("shell", "a"), "/opt/shell/socks/a");
    EXPECT_EQ(SocketName("KQ", "zwp.sock"), "");
    EXPECT_EQ(SocketName("", "x"), "");
}

}  // namespace
}  // namespace quillet::unixsocket
