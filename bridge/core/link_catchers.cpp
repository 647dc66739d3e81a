#include "bridge/core/link_catchers.h"

namespace bridge::core {

platform::core::TCatcherSettings ResponseCatcherSettings() {
    platform::core::TCatcherSettings s;
    s.StartString = {0x10, 0x02, 0x10, 0x10};
    s.EndString = {0x10, 0x03, platform::core::kAnyByte};
    s.IncludeStrings = true;
    s.AutoEnable = true;
    s.TimeoutTicks = 200;
    // the longest acceptable answer is far shorter; a peer sending endless bytes must not grow it without end
    s.MaxPacket = 1024;
    return s;
}

platform::core::TCatcherSettings AckCatcherSettings() {
    platform::core::TCatcherSettings s;
    s.StartAnyData = true;
    s.EndString = {0x10, 0x06, 0x0D, 0x0A};
    s.PacketSize = 4;
    s.IncludeStrings = false;
    s.AutoEnable = false;
    s.TimeoutTicks = 50;
    return s;
}

}  // namespace bridge::core
