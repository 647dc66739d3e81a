// The device's reaction to its port opening and closing: for now only the connection state and its log lines.
#include "bridge/core/logger.h"
#include "bridge/server.h"

namespace bridge {

void TDacto::PortOpened() {
    try {
        Log.loguj_main("Port otevren");
        Connected = true;
    } catch (...) {
    }
}

void TDacto::PortClosed() {
    try {
        Log.loguj_main("Port uzavren");
        Connected = false;
    } catch (...) {
    }
}

}  // namespace bridge
