/*
 * Carries received bytes from a port's own thread to the catchers on the main thread. Received
 * queues them and posts a message through TPortWindow; Deliver takes the whole batch and feeds the
 * hub, which calls back with a packet and the state that caught it. incomingLock_ guards the
 * queue, hubLock_ the feeding, ticking and attaching.
 */
#include "platform/ports/port.h"

#include <algorithm>

#include "platform/ports/packet_catcher.h"
#include "platform/ports/port_window.h"

namespace platform {

TPort::TPort() { TPortWindow::Acquire(*this, id_); }

TPort::~TPort() {
    // A catcher may outlive its port; with port_ left set, its destructor would call Detach on a
    // dead object.
    for (TPacketCatcher* c : catchers_) c->port_ = nullptr;
    TPortWindow::Release(id_);
}

void TPort::Received(const uint8_t* data, size_t count) {
    bool first = false;
    {
        std::lock_guard<std::mutex> g(incomingLock_);
        // Chunks of 10 and 20 bytes that arrive before Deliver runs give one message and one batch
        // of 30.
        first = incoming_.empty();
        incoming_.insert(incoming_.end(), data, data + count);
    }
    // one message for a batch: the main thread takes everything queued when it gets to it
    if (first) TPortWindow::PostData(id_);
}

void TPort::Post(TEvent event, uint32_t session) { TPortWindow::PostEvent(id_, static_cast<int>(event), session); }

void TPort::DropReceived() {
    std::lock_guard<std::mutex> g(incomingLock_);
    // A data message already posted then finds the queue empty, and Deliver returns.
    incoming_.clear();
}

void TPort::FireOpen() {
    try {
        if (OnOpen) OnOpen();
    } catch (...) {
    }
}

void TPort::FireClose() {
    try {
        if (OnClose) OnClose();
    } catch (...) {
    }
}

void TPort::Deliver() {
    std::vector<uint8_t> bytes;
    {
        std::lock_guard<std::mutex> g(incomingLock_);
        // The swap empties the queue, so the next Received posts again, and handlers run without
        // holding up the receiving thread.
        bytes.swap(incoming_);
    }
    if (bytes.empty()) return;
    TCsGuard g(hubLock_);
    hub_.Feed(bytes.data(), bytes.size(), [this](core::TCatcherState& state, const core::TPacket& packet) {
        // The hub deals in states, so the catcher that owns one is found by comparing addresses.
        auto it = std::find_if(catchers_.begin(), catchers_.end(),
                               [&](const TPacketCatcher* c) { return &c->state_ == &state; });
        if (it == catchers_.end() || !(*it)->OnStringPacket) return;
        try {
            (*it)->OnStringPacket(**it, packet);
        } catch (...) {
            // a handler's error must not reach the port
        }
    });
}

void TPort::Tick() {
    TCsGuard g(hubLock_);
    hub_.Tick();
}

void TPort::Attach(TPacketCatcher& catcher) {
    TCsGuard g(hubLock_);
    hub_.Attach(catcher.state_);
    if (std::find(catchers_.begin(), catchers_.end(), &catcher) == catchers_.end()) catchers_.push_back(&catcher);
}

void TPort::Detach(TPacketCatcher& catcher) {
    TCsGuard g(hubLock_);
    hub_.Detach(catcher.state_);
    catchers_.erase(std::remove(catchers_.begin(), catchers_.end(), &catcher), catchers_.end());
}

}  // namespace platform
