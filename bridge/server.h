#pragma once
// The device list, the device and its published variables, as loaded from "dactoserver.ini" and the device files.
#include <windows.h>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/critical_section.h"
#include "platform/win/handle.h"
#include "platform/win/variant.h"

namespace platform {
class TSerialPort;
class TTcpPort;
class TPort;
class TPacketCatcher;
}  // namespace platform

namespace bridge {

class TLogger;
class TReadThread;

struct TVariable {
    std::string Name;        // item id: ServerName + "." + Nazev#j
    uint16_t Address = 0;
    int32_t DeviceType = 0;  // device type code (Konst#)
    int32_t OpcType = 0;     // OPC type code (OLEKonst#)
    int32_t Command = 0;     // 7, 9, 17 or 19
    int32_t Size = 0;        // value bytes on the wire: 0, 1, 2 or 4
    int32_t Access = 0;      // 1 "r", 2 "r/w", 3 anything else
    platform::TVariant Value;
    platform::TVariant LastGood;
    int32_t Priority = 0;
    std::string LowLimit;
    std::string HiLimit;
    bool Valid = false;
};

class TDacto {
public:
    TDacto(const std::string& path, TLogger& log);
    ~TDacto();
    TDacto(const TDacto&) = delete;
    TDacto& operator=(const TDacto&) = delete;

    void LoadIni();
    void ClearArrays();
    void OpenPort();        // opens the active port unless connected
    void StopReader();      // stops, waits for and frees the reader thread, if any
    void WaitForWriters();  // until RunningWriters is 0, delivering the port events meanwhile

    std::unique_ptr<platform::TSerialPort> SerialPort;
    bool Connected = false;
    std::unique_ptr<platform::TTcpPort> SocketPort;
    platform::TPort* ActivePort = nullptr;
    std::unique_ptr<platform::TPacketCatcher> ResponsePacket;
    std::unique_ptr<platform::TPacketCatcher> AckPacket;
    std::unique_ptr<TReadThread> Reader;
    std::string IniPath;
    // port settings from the device file, for the port components
    uint16_t ComNumber = 1;     // low 16 bits of COMPort
    int32_t Baudrate = 2400;
    int32_t PortKind = 0;       // COMPortTyp: 0 serial, 1 TCP client, anything else no port
    std::string TcpAddress;     // COMPortIP
    std::string TcpPort;        // COMPortSocket, as text
    int32_t ProtocolVersion = 1;
    uint8_t Station = 0;
    int32_t TypeCount = 0;
    int32_t VariableCount = 0;
    std::vector<int32_t> TypeCodes;
    std::vector<int32_t> OpcTypeCodes;
    std::vector<std::string> TypeNames;
    int32_t Sequence = 177;
    uint8_t Response[13] = {};
    uint8_t ValueBytes[4] = {};
    int32_t Timeout = 1000;
    std::atomic<bool> Received{false};
    std::atomic<bool> Acked{false};
    platform::THandle Lock;  // unnamed mutex, held for a whole transaction
    std::string ServerName;
    std::vector<TVariable> Variables;
    platform::TCriticalSection ValueGuard;  // around Value, LastGood and Valid only
    std::atomic<int32_t> RunningWriters{0};

    TLogger& Log;
};

class TServer {
public:
    explicit TServer(TLogger& log);  // runs LoadDevices on "dactoserver.ini" in the program's folder
    TServer(TLogger& log, std::string listPath);  // the same on another device list
    ~TServer();                      // StopAll, then frees the devices in index order
    TServer(const TServer&) = delete;
    TServer& operator=(const TServer&) = delete;

    void LoadDevices();
    void OpenAll();
    void StopAll();

    std::vector<std::unique_ptr<TDacto>> Devices;

private:
    TLogger& log_;
    std::string listPath_;
};

}  // namespace bridge
