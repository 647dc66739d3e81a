// The device's reaction to its port opening and closing: the reader runs exactly while the port is open.
#include <exception>
#include <string>

#include "bridge/core/logger.h"
#include "bridge/device_parts.h"
#include "bridge/server.h"

namespace bridge {

void TDacto::PortOpened() {
    try {
        Log.loguj_main("Port otevren");
        Connected = true;
        StopReader();  // a reader left from before
        // the port may have closed again while the old reader was ending
        if (Connected && !Reader) Reader = StartReader(*this);
    } catch (const std::exception& e) {
        // the port stays open without a reader: its variables keep their last state until it opens again
        try {
            Log.loguj_main(std::string("Reader not started: ") + e.what());
        } catch (...) {
        }
    } catch (...) {
    }
}

void TDacto::PortClosed() {
    try {
        Log.loguj_main("Port uzavren");
        StopReader();
        for (TVariable& v : Variables) {
            platform::TCsGuard guard(ValueGuard);
            v.Valid = false;
        }
        Connected = false;
    } catch (...) {
    }
}

}  // namespace bridge
