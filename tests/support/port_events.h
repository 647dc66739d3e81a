#pragma once
// Counts a port's open and close events, which the main thread's message loop delivers.
#include "platform/ports/port.h"

namespace testsupport {

struct TPortEvents {
    explicit TPortEvents(platform::TPort& port) {
        port.OnOpen = [this] { ++opened; };
        port.OnClose = [this] { ++closed; };
    }
    int opened = 0, closed = 0;
};

}  // namespace testsupport
