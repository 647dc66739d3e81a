#pragma once
// How a device's two packet catchers are set up: one for answer frames, one for the controller's acknowledgement.
#include "platform/ports/core/packet_catcher_core.h"

namespace bridge::core {

// Frames from 10 02 10 10 to the first 10 03 and the byte after it; armed again after every frame.
platform::core::TCatcherSettings ResponseCatcherSettings();

// The first four bytes after arming, whatever they are.
platform::core::TCatcherSettings AckCatcherSettings();

}  // namespace bridge::core
