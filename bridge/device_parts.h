#pragma once
// The complete types of what a device owns, which its creation and destruction need.
#include "platform/ports/packet_catcher.h"
#include "platform/ports/serial_port.h"
#include "platform/ports/tcp_port.h"

#include "bridge/read_thread.h"
