/*
 * Ties one catcher's state to a port's hub, or arms it alone while it has no port. With a port,
 * arming and asking take that port's hubLock_, because the port feeds the same state under it.
 */
#include "platform/ports/packet_catcher.h"

#include "platform/ports/port.h"

namespace platform {

TPacketCatcher::TPacketCatcher(core::TCatcherSettings settings) : state_(std::move(settings)) {}

TPacketCatcher::~TPacketCatcher() { SetPort(nullptr); }

void TPacketCatcher::SetPort(TPort* port) {
    if (port == port_) return;
    // The old port drops its pointer first; the destructor relies on this by setting a null port.
    if (port_) port_->Detach(*this);
    state_.DisarmAlone();
    port_ = port;
    if (port_) port_->Attach(*this);
}

void TPacketCatcher::SetEnabled(bool enabled) {
    if (!port_) {
        if (enabled)
            state_.ArmAlone();
        else
            state_.DisarmAlone();
        return;
    }
    TCsGuard g(port_->hubLock_);
    if (enabled)
        port_->hub_.Arm(state_);
    else
        port_->hub_.Disarm(state_);
}

bool TPacketCatcher::Enabled() const {
    if (!port_) return state_.Enabled();
    TCsGuard g(port_->hubLock_);
    return state_.Enabled();
}

}  // namespace platform
