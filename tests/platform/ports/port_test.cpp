// The ports' own refusals, with no peer: a connection refused, writes to closed ports, serial ports that do not
// exist.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <string>

#include "platform/ports/port_error.h"
#include "platform/ports/serial_port.h"
#include "platform/ports/tcp_port.h"
#include "tests/support/port_events.h"
#include "tests/support/pump_until.h"

using platform::EPortError;
using testsupport::PumpUntil;
using testsupport::TPortEvents;

namespace {

TEST(TcpPort, RefusedConnectionLeavesThePortClosedWithoutEvents) {
    // a port nobody listens on: bound, then given up
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    closesocket(s);

    platform::TTcpPort port;
    TPortEvents events(port);
    port.SetAddress("127.0.0.1");
    port.SetPort(std::to_string(ntohs(a.sin_port)));
    port.Open();
    EXPECT_TRUE(PumpUntil([&] { return !port.Connecting(); }, 5000));
    PumpUntil([] { return false; }, 200);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(events.opened, 0);
    EXPECT_EQ(events.closed, 0);
    const uint8_t b = 0x10;
    EXPECT_THROW(port.Write(&b, 1), EPortError);
    WSACleanup();
}

TEST(Ports, WritesToClosedPortsFailAndSendNothing) {
    const uint8_t b[2] = {0x10, 0x06};
    platform::TSerialPort serial;
    EXPECT_THROW(serial.Write(b, 2), EPortError);
    platform::TTcpPort tcp;
    EXPECT_THROW(tcp.Write(b, 2), EPortError);
    EXPECT_THROW(tcp.Open(), EPortError);  // no address
}

TEST(Ports, SerialPortNumberZeroOrMissingFailsToOpen) {
    platform::TSerialPort serial;
    TPortEvents events(serial);
    serial.SetComNumber(0);
    EXPECT_THROW(serial.Open(), EPortError);
    serial.SetComNumber(254);
    EXPECT_THROW(serial.Open(), EPortError);
    EXPECT_FALSE(serial.IsOpen());
    EXPECT_EQ(events.opened + events.closed, 0);
}

}  // namespace
