// Finding a controller's address: numeric addresses at once, names through a resolver the caller can leave.
#include "platform/ports/host_lookup.h"

#include <gtest/gtest.h>
#include <ws2tcpip.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/win/handle.h"

namespace {

class HostLookup : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data_), 0); }
    void TearDown() override { WSACleanup(); }

    std::atomic<bool> stop_{false};
    sockaddr_in target_ = {};

private:
    WSADATA data_;
};

TEST_F(HostLookup, NumericAddressNeedsNoResolver) {
    bool asked = false;
    EXPECT_TRUE(
        platform::LookUpHost("127.0.0.1", "502", stop_, target_,
                             [&](const std::string&, const std::string&, sockaddr_in&) { return asked = true; }));
    EXPECT_FALSE(asked);
    EXPECT_EQ(target_.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(target_.sin_port, htons(502));
}

TEST_F(HostLookup, NameGoesToTheResolver) {
    EXPECT_TRUE(platform::LookUpHost("localhost", "502", stop_, target_));
    EXPECT_EQ(target_.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(target_.sin_port, htons(502));
}

// A resolver that does not answer (no name server reachable) is left behind when the port closes.
TEST_F(HostLookup, StopDoesNotWaitForTheResolver) {
    platform::THandle answer(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    platform::THandle ended(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    HANDLE a = answer.get(), e = ended.get();
    std::atomic<bool> started{false};
    bool found = true;
    std::thread caller([&] {
        found = platform::LookUpHost("controller.plant", "502", stop_, target_,
                                     [a, e, &started](const std::string&, const std::string&, sockaddr_in&) {
                                         started = true;
                                         WaitForSingleObject(a, INFINITE);
                                         SetEvent(e);
                                         return true;
                                     });
    });
    while (!started) Sleep(1);
    stop_ = true;
    caller.join();  // while the resolver still has no answer
    EXPECT_FALSE(found);
    EXPECT_EQ(WaitForSingleObject(e, 0), DWORD(WAIT_TIMEOUT));
    SetEvent(a);
    EXPECT_EQ(WaitForSingleObject(e, 10000), DWORD(WAIT_OBJECT_0));  // the resolver's thread ends by itself
}

}  // namespace
