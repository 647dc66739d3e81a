#include "platform/ports/tcp_port.h"

#include <winsock2.h>

#include <utility>

#include "platform/ports/host_lookup.h"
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
    broken_ = false;
    running_ = true;
    const uint32_t session = ++session_;
    const uintptr_t handle = socket_.get();
    thread_ = std::thread([this, session, handle] { Run(session, handle); });
}

bool TTcpPort::Connect(uintptr_t socket) {
    try {
        return TryConnect(socket);
    } catch (const EWinError&) {
        return false;  // a socket that cannot be set up is a connection that failed
    }
}

bool TTcpPort::TryConnect(uintptr_t socket) {
    const SOCKET s = static_cast<SOCKET>(socket);
    sockaddr_in target = {};
    if (!LookUpHost(address_, port_, stop_, target)) return false;

    u_long nonBlocking = 1;
    CheckSocketCall(ioctlsocket(s, FIONBIO, &nonBlocking), "ioctlsocket FIONBIO");
    if (connect(s, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0 && WSAGetLastError() != WSAEWOULDBLOCK)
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
    CheckSocketCall(getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len), "getsockopt SO_ERROR");
    if (error != 0) return false;
    u_long blocking = 0;
    CheckSocketCall(ioctlsocket(s, FIONBIO, &blocking), "ioctlsocket FIONBIO");  // writes go out whole
    // a peer that accepts and stops reading would otherwise hold a write, and the device's lock, for ever
    DWORD sendBound = kSendBoundMs;
    CheckSocketCall(setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendBound), sizeof sendBound),
                    "setsockopt SO_SNDTIMEO");
    BOOL noDelay = TRUE;
    CheckSocketCall(setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay),
                    "setsockopt TCP_NODELAY");
    return true;
}

void TTcpPort::Run(uint32_t session, uintptr_t socket) {
    if (!Connect(socket)) {
        running_ = false;
        if (!stop_) Post(TEvent::ConnectFailed, session);
        return;
    }
    const SOCKET s = static_cast<SOCKET>(socket);
    connected_ = true;
    Post(TEvent::Connected, session);
    char buf[4096];
    // a blocking receive costs nothing while the line is quiet; Close wakes it by closing the socket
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
    case TEvent::Lost: Close(); break;
    }
}

void TTcpPort::Close() {
    if (!thread_.joinable() && !socket_) return;
    stop_ = true;
    // not under socketLock_: a write blocked in send holds it, and the shutdown may end that send sooner.
    // socket_ changes only on this thread, so reading it here is safe.
    if (socket_) shutdown(static_cast<SOCKET>(socket_.get()), SD_BOTH);
    {
        // after a timed-out send Wine's shutdown no longer wakes the receive, but closing the socket does. Sockets
        // are made only on this thread, so its handle cannot be reused before the join below.
        TCsGuard g(socketLock_);  // a send in progress ends within its bound
        socket_.reset();
    }
    if (thread_.joinable()) thread_.join();
    const bool wasOpen = connected_.exchange(false);
    running_ = false;
    ++session_;
    DropReceived();
    if (wasOpen) FireClose();
}

void TTcpPort::Write(const uint8_t* data, size_t count) {
    TCsGuard g(socketLock_);
    if (!connected_ || !socket_) throw EPortError("TCP port not connected");
    if (broken_) throw EPortError("TCP connection given up after a failed write");
    size_t done = 0;
    while (done < count) {
        const int n = send(static_cast<SOCKET>(socket_.get()), reinterpret_cast<const char*>(data + done),
                           static_cast<int>(count - done), 0);
        if (n == SOCKET_ERROR) {
            const int error = WSAGetLastError();
            // after a timed-out send the stream is in an unknown state: the connection goes, as if lost
            broken_ = true;
            Post(TEvent::Lost, session_);
            throw EPortError("TCP write failed", static_cast<uint32_t>(error));
        }
        done += static_cast<size_t>(n);
    }
}

}  // namespace platform
