#pragma once
// The complete types of what a device owns, which its creation and destruction need.
#include "platform/ports/packet_catcher.h"
#include "platform/ports/serial_port.h"
#include "platform/ports/tcp_port.h"

// Until the device threads exist, the reader is a stand-in.
namespace bridge {
class TReadThread {};
}  // namespace bridge
