// The ports and packet catchers of a device: made at its creation, set up from its file, closed at its end.
#include "bridge/core/link_catchers.h"
#include "bridge/device_parts.h"
#include "bridge/server.h"

namespace bridge {

void TDacto::CreatePorts() {
    SerialPort = std::make_unique<platform::TSerialPort>();
    SerialPort->SetBaud(2400);
    SerialPort->OnOpen = [this] { PortOpened(); };
    SerialPort->OnClose = [this] { PortClosed(); };
    Connected = false;
    SocketPort = std::make_unique<platform::TTcpPort>();
    SocketPort->OnOpen = [this] { PortOpened(); };
    SocketPort->OnClose = [this] { PortClosed(); };
    ResponsePacket = std::make_unique<platform::TPacketCatcher>(core::ResponseCatcherSettings());
    ResponsePacket->OnStringPacket = [this](platform::TPacketCatcher& c, const std::vector<uint8_t>& p) {
        ResponseReceived(c, p);
    };
    AckPacket = std::make_unique<platform::TPacketCatcher>(core::AckCatcherSettings());
    AckPacket->OnStringPacket = [this](platform::TPacketCatcher& c, const std::vector<uint8_t>& p) {
        AckReceived(c, p);
    };
}

void TDacto::SetUpPorts() {
    SerialPort->SetComNumber(ComNumber);
    SerialPort->SetBaud(static_cast<uint32_t>(Baudrate));
    SocketPort->SetAddress(TcpAddress);
    SocketPort->SetPort(TcpPort);
    ActivePort = PortKind == 0   ? static_cast<platform::TPort*>(SerialPort.get())
                 : PortKind == 1 ? static_cast<platform::TPort*>(SocketPort.get())
                                 : nullptr;
    // the acknowledgement catcher listens first: it must see the bytes before the answer catcher does
    AckPacket->SetPort(ActivePort);
    ResponsePacket->SetPort(ActivePort);
}

void TDacto::ClosePorts() {
    if (ActivePort) ActivePort->Close();  // runs PortClosed when it was open
    if (AckPacket) AckPacket->SetEnabled(false);
    if (ResponsePacket) ResponsePacket->SetEnabled(false);
}

}  // namespace bridge
