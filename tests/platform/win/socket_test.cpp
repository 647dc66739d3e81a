// Winsock failures read Winsock's own code, and the socket owner closes what it holds.
#include <gtest/gtest.h>

#include <winsock2.h>

#include "platform/win/socket.h"
#include "tests/support/win_error_match.h"

using testsupport::FailsWith;

namespace platform {
namespace {

// Declares the Winsock owner before the socket, so that it is destroyed after it.
TEST(SocketTest, WinsockFailuresReadTheWinsockCodeAndAClosedSocketIsGone) {
    TWinsock winsock;
    ASSERT_TRUE(winsock.Started());
    TSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    ASSERT_TRUE(s);
    // A plain copy of the handle value, kept to try the socket again once its owner has let go.
    const SOCKET raw = static_cast<SOCKET>(s.get());
    // Starts at -1, so the 0 expected below must have come from getsockopt.
    int error = -1;
    int len = sizeof error;
    CheckSocketCall(getsockopt(raw, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len), "getsockopt");
    EXPECT_EQ(error, 0);
    s.reset();
    EXPECT_FALSE(s);
    EXPECT_TRUE(FailsWith(
        [&] {
            // The old value no longer names a socket.
            CheckSocketCall(getsockopt(raw, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len), "getsockopt");
        },
        "getsockopt", WSAENOTSOCK));
}

}  // namespace
}  // namespace platform
