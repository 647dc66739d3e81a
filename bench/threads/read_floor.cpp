// The floor under the server's CPU per read: per read only the system work that polling a device needs, with no
// device model, catchers or logging. One reader thread per device (below normal priority) takes the device's
// mutex, sends one read request, looks at the acknowledgement and answer flags every 50 ms, sends the
// acknowledgement, releases the mutex and pauses 100 ms; one receive thread per device hands what arrives to the
// main thread, which finds the acknowledgement and the answer in it and sets the flags. Runs until it is ended.
//
// read_floor.exe PORTFILE: one TCP port of a controller on 127.0.0.1 per line.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/core/link_frame.h"

namespace {

constexpr UINT kDataMessage = WM_APP + 1;

struct TDevice {
    SOCKET socket = INVALID_SOCKET;
    HANDLE mutex = nullptr;
    std::atomic<bool> acked{false}, received{false};
    std::mutex incomingLock;
    std::vector<uint8_t> incoming;  // from the receive thread to the main thread
    std::vector<uint8_t> seen;      // main thread: bytes of the exchange in progress
    int32_t sequence = bridge::core::kFirstSequence;
};

DWORD gMainThread = 0;

bool Connect(TDevice& d, int port) {
    d.socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (d.socket == INVALID_SOCKET) return false;
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(d.socket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    BOOL noDelay = TRUE;
    setsockopt(d.socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    return true;
}

void Receive(TDevice* d, size_t index) {
    char buf[4096];
    for (;;) {
        const int n = recv(d->socket, buf, sizeof buf, 0);
        if (n <= 0) return;
        bool first = false;
        {
            std::lock_guard<std::mutex> g(d->incomingLock);
            first = d->incoming.empty();
            d->incoming.insert(d->incoming.end(), buf, buf + n);
        }
        if (first) PostThreadMessageA(gMainThread, kDataMessage, index, 0);
    }
}

// Main thread: the acknowledgement is the first four bytes of an exchange, the answer ends with 10 03 and its check
// byte after them.
void Deliver(TDevice& d) {
    std::vector<uint8_t> bytes;
    {
        std::lock_guard<std::mutex> g(d.incomingLock);
        bytes.swap(d.incoming);
    }
    d.seen.insert(d.seen.end(), bytes.begin(), bytes.end());
    if (d.seen.size() >= 4) d.acked.store(true, std::memory_order_release);
    const size_t n = d.seen.size();
    if (n >= 7 && d.seen[n - 3] == 0x10 && d.seen[n - 2] == 0x03) {
        d.seen.clear();
        d.received.store(true, std::memory_order_release);
    }
}

void Poll(TDevice* d) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    const bridge::core::TBytes ack = bridge::core::AckBytes();
    for (;;) {
        WaitForSingleObject(d->mutex, INFINITE);
        d->acked = false;
        d->received = false;
        d->sequence = bridge::core::NextSequence(d->sequence);
        const bridge::core::TBytes payload = bridge::core::ReadKL1Payload(uint8_t(d->sequence), 1, 1, 2);
        const bridge::core::TBytes frame = bridge::core::BuildFrame(payload.data(), payload.size());
        send(d->socket, reinterpret_cast<const char*>(frame.data()), int(frame.size()), 0);
        int elapsed = 0;
        while (!d->acked.load(std::memory_order_acquire) && elapsed <= 1000) {
            Sleep(50);
            elapsed += 50;
        }
        while (!d->received.load(std::memory_order_acquire) && elapsed <= 1000) {
            Sleep(50);
            elapsed += 50;
        }
        send(d->socket, reinterpret_cast<const char*>(ack.data()), int(ack.size()), 0);
        ReleaseMutex(d->mutex);
        Sleep(100);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: read_floor PORTFILE\n");
        return 2;
    }
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
    gMainThread = GetCurrentThreadId();
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists before any thread posts to it

    std::vector<int> ports;
    std::ifstream in(argv[1]);
    for (int p; in >> p;) ports.push_back(p);
    std::vector<std::unique_ptr<TDevice>> devices;
    for (int port : ports) {
        auto d = std::make_unique<TDevice>();
        d->mutex = CreateMutexA(nullptr, FALSE, nullptr);
        if (!Connect(*d, port)) {
            std::printf("read floor: cannot connect to 127.0.0.1:%d\n", port);
            return 1;
        }
        devices.push_back(std::move(d));
    }
    for (size_t i = 0; i < devices.size(); ++i) {
        std::thread(Receive, devices[i].get(), i).detach();
        std::thread(Poll, devices[i].get()).detach();
    }
    std::printf("read floor: %zu devices polling\n", devices.size());
    std::fflush(stdout);
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == kDataMessage && msg.wParam < devices.size()) Deliver(*devices[msg.wParam]);
    }
    return 0;
}
