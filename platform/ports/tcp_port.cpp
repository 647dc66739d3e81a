#include "platform/ports/tcp_port.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <utility>

#include "platform/ports/port_error.h"

namespace platform {
namespace {

constexpr long kPollMs = 100;  // how often the connection thread looks for a stop request

bool WaitSocket(SOCKET s, bool forWrite, long ms, bool& failed) {
    fd_set set, errors;
    FD_ZERO(&set);
    FD_ZERO(&errors);
    FD_SET(s, &set);
    FD_SET(s, &errors);
    timeval tv = {ms / 1000, (ms % 1000) * 1000};
    const int n = select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, &errors, &tv);
    failed = n == SOCKET_ERROR || FD_ISSET(s, &errors);
    return n > 0 && FD_ISSET(s, &set);
}

}  // namespace

TTcpPort::TTcpPort() = default;

TTcpPort::~TTcpPort() {
    OnOpen = nullptr;
    OnClose = nullptr;
    Close();
}

void TTcpPort::Open() {
    if (running_ || connected_) return;
    if (!winsock_.Started()) throw EPortError("no Winsock");
    if (address_.empty()) throw EPortError("no TCP address");
    if (thread_.joinable()) thread_.join();  // a connection thread that has ended by itself
    TSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!s) throw EPortError("cannot create a socket", WSAGetLastError());
    {
        TCsGuard g(socketLock_);
        socket_ = std::move(s);
    }
    stop_ = false;
    running_ = true;
    const uint32_t session = ++session_;
    thread_ = std::thread([this, session] { Run(session); });
}

bool TTcpPort::Connect() {
    try {
        return TryConnect();
    } catch (const EWinError&) {
        return false;  // a socket that cannot be set up is a connection that failed
    }
}

bool TTcpPort::TryConnect() {
    const SOCKET s = static_cast<SOCKET>(socket_.get());
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (getaddrinfo(address_.c_str(), port_.c_str(), &hints, &found) != 0 || !found) return false;
    sockaddr_in target = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
    freeaddrinfo(found);

    u_long nonBlocking = 1;
    CheckSocketCall(ioctlsocket(s, FIONBIO, &nonBlocking), "ioctlsocket FIONBIO");
    if (connect(s, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0 &&
        WSAGetLastError() != WSAEWOULDBLOCK)
        return false;
    bool failed = false;
    while (!stop_) {
        if (WaitSocket(s, true, kPollMs, failed)) break;
        if (failed) return false;
    }
    if (stop_) return false;
    int error = 0;
    int len = sizeof error;
    // a failed look at the result must not read as a connection
    CheckSocketCall(getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len),
                    "getsockopt SO_ERROR");
    if (error != 0) return false;
    u_long blocking = 0;
    CheckSocketCall(ioctlsocket(s, FIONBIO, &blocking), "ioctlsocket FIONBIO");  // writes go out whole
    BOOL noDelay = TRUE;
    CheckSocketCall(setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay),
                    "setsockopt TCP_NODELAY");
    return true;
}

void TTcpPort::Run(uint32_t session) {
    if (!Connect()) {
        running_ = false;
        if (!stop_) Post(TEvent::ConnectFailed, session);
        return;
    }
    const SOCKET s = static_cast<SOCKET>(socket_.get());
    connected_ = true;
    Post(TEvent::Connected, session);
    char buf[4096];
    // a blocking receive costs nothing while the line is quiet; Close wakes it by shutting the socket down
    while (!stop_) {
        const int n = recv(s, buf, sizeof buf, 0);
        if (n <= 0) break;
        Received(reinterpret_cast<const uint8_t*>(buf), static_cast<size_t>(n));
    }
    running_ = false;
    if (!stop_) Post(TEvent::Lost, session);
}

void TTcpPort::HandleEvent(TEvent event, uint32_t session) {
    if (session != session_) return;  // of a connection closed since
    switch (event) {
        case TEvent::Connected:
            if (connected_) FireOpen();
            break;
        case TEvent::ConnectFailed:
            Close();  // no event: the port was never open
            break;
        case TEvent::Lost:
            Close();
            break;
    }
}

void TTcpPort::Close() {
    if (!thread_.joinable() && !socket_) return;
    stop_ = true;
    {
        TCsGuard g(socketLock_);
        if (socket_) shutdown(static_cast<SOCKET>(socket_.get()), SD_BOTH);
    }
    if (thread_.joinable()) thread_.join();
    const bool wasOpen = connected_.exchange(false);
    {
        TCsGuard g(socketLock_);
        if (socket_) {
            shutdown(static_cast<SOCKET>(socket_.get()), SD_BOTH);
            socket_.reset();
        }
    }
    running_ = false;
    ++session_;
    DropReceived();
    if (wasOpen) FireClose();
}

void TTcpPort::Write(const uint8_t* data, size_t count) {
    TCsGuard g(socketLock_);
    if (!connected_ || !socket_) throw EPortError("TCP port not connected");
    size_t done = 0;
    while (done < count) {
        const int n = send(static_cast<SOCKET>(socket_.get()), reinterpret_cast<const char*>(data + done),
                           static_cast<int>(count - done), 0);
        if (n == SOCKET_ERROR) throw EPortError("TCP write failed", WSAGetLastError());
        done += static_cast<size_t>(n);
    }
}

}  // namespace platform
