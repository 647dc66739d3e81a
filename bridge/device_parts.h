#pragma once
// The complete types of what a device owns, which its creation and destruction need.
// Until the port layer and the device threads exist, a device has none of them and these stand in.

namespace platform {
class TSerialPort {};
class TTcpPort {};
class TPacketCatcher {};
}  // namespace platform

namespace bridge {
class TReadThread {};
}  // namespace bridge
