#pragma once
// Catches packets out of the bytes a port receives; see core::TCatcherSettings for how a packet is found.
#include <functional>
#include <vector>

#include "platform/ports/core/packet_catcher_core.h"

namespace platform {

class TPort;

class TPacketCatcher {
public:
    explicit TPacketCatcher(core::TCatcherSettings settings);
    ~TPacketCatcher();
    TPacketCatcher(const TPacketCatcher&) = delete;
    TPacketCatcher& operator=(const TPacketCatcher&) = delete;

    // Listens on port, or on nothing; main thread, before the catcher is armed.
    void SetPort(TPort* port);
    TPort* Port() const { return port_; }

    // Any thread. Arming an armed catcher changes nothing.
    void SetEnabled(bool enabled);
    bool Enabled() const;

    // Main thread, with the catcher already disarmed; errors escaping it are dropped.
    std::function<void(TPacketCatcher&, const std::vector<uint8_t>&)> OnStringPacket;

private:
    friend class TPort;
    core::TCatcherState state_;
    TPort* port_ = nullptr;
};

}  // namespace platform
