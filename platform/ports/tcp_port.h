#pragma once
// A TCP client connection to a controller; address and port are text, as in the device file.
#include <atomic>
#include <cstdint>
#include <cstddef>
#include <string>
#include <thread>

#include "platform/ports/port.h"
#include "platform/win/socket.h"

namespace platform {

class TTcpPort : public TPort {
public:
    TTcpPort();
    ~TTcpPort() override;

    void SetAddress(const std::string& address) { address_ = address; }
    const std::string& Address() const { return address_; }
    void SetPort(const std::string& port) { port_ = port; }
    const std::string& Port() const { return port_; }

    // Starts connecting; OnOpen runs once connected. A refused connection leaves the port closed, silently.
    void Open() override;
    void Close() override;
    bool IsOpen() const override { return connected_; }
    bool Connecting() const { return running_ && !connected_; }
    // A send that cannot finish within kSendBoundMs (a peer that stopped reading) throws EPortError; from then on
    // every write fails at once and the port closes on the main thread, with its close event.
    void Write(const uint8_t* data, size_t count) override;

    static constexpr unsigned kSendBoundMs = 3000;

private:
    void HandleEvent(TEvent event, uint32_t session) override;
    // the connection thread works on the socket it was started with: socket_ may be closed under it
    void Run(uint32_t session, uintptr_t socket);
    bool Connect(uintptr_t socket);  // false when refused, stopped or the socket cannot be set up
    bool TryConnect(uintptr_t socket);

    std::string address_;
    std::string port_;
    TWinsock winsock_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> broken_{false};  // a send failed: the connection is given up
    TCriticalSection socketLock_;      // guards socket_ against Close; one frame per write
    TSocket socket_;
    std::atomic<uint32_t> session_{0};  // changed on the main thread, read by a failing write
};

}  // namespace platform
