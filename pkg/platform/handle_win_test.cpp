#include "pkg/platform/handle_win.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet::platform {
namespace {

// A read still pending when its owner goes is cancelled, and the owner
// returns only once the system is done with the OVERLAPPED and the buffer.
TEST(PendingRead, ClosingCancelsTheReadAndWaitsForIt) {
    const std::wstring name =
        L"\\\\.\\pipe\\quillet-pending-read-" + std::to_wstring(GetCurrentProcessId());
    UniqueHandle server(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 64, 64, 0, nullptr));
    ASSERT_TRUE(server) << "set-up: pipe, error " << GetLastError();
    UniqueHandle client(
        CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(client) << "set-up: client, error " << GetLastError();
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event) << "set-up: event";
    OVERLAPPED ov{};
    ov.hEvent = event.Get();
    char buf[16];
    ASSERT_FALSE(ReadFile(server.Get(), buf, sizeof buf, nullptr, &ov));
    ASSERT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING)) << "set-up: a read that waits";
    {
        UniquePendingRead pending({server.Get(), &ov});
        EXPECT_TRUE(pending);
    }
    // Done, and cancelled rather than completed.
    EXPECT_NE(ov.Internal, STATUS_PENDING);
    DWORD bytes = 0;
    EXPECT_FALSE(GetOverlappedResult(server.Get(), &ov, &bytes, FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_OPERATION_ABORTED));
    // A read that completed is given up without a cancel.
    UniquePendingRead none;
    EXPECT_FALSE(none);
}

}  // namespace
}  // namespace quillet::platform
