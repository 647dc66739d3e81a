#pragma once
// The device list, the device and its published variables, as loaded from "dactoserver.ini" and the device files.
#include <windows.h>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/core/variable_name.h"
#include "platform/win/critical_section.h"
#include "platform/win/handle.h"
#include "platform/win/mutex_lock.h"
#include "platform/win/variant.h"

#include "bridge/write_thread.h"

namespace platform {
class TSerialPort;
class TTcpPort;
class TPort;
class TPacketCatcher;
class TProfileRelease;
}  // namespace platform

namespace bridge {

class TLogger;
class TReadThread;

using TLock = platform::TMutexLock;

// Name, LowLimit and HiLimit view the VariableTexts of the device.
struct TVariable {
    TVariableName Name;  // item id: ServerName + "." + Nazev#j
    uint16_t Address = 0;
    int32_t DeviceType = 0;  // device type code (Konst#)
    int32_t OpcType = 0;     // OPC type code (OLEKonst#)
    int32_t Command = 0;     // 7, 9, 17 or 19
    int32_t Size = 0;        // value bytes on the wire: 0, 1, 2 or 4
    int32_t Access = 0;      // 1 "r", 2 "r/w", 3 anything else
    platform::TVariant Value;
    platform::TVariant LastGood;
    int32_t Priority = 0;
    std::string_view LowLimit;
    std::string_view HiLimit;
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
    void OpenPort();    // opens the active port unless connected
    void StopReader();  // stops, waits for and frees the reader thread, if any
    // Until RunningWriters is 0, delivering the port events meanwhile. A write that the controller does not take
    // during the wait ends the writes queued behind it, each with its failure line.
    void WaitForWriters();
    // One read or write transaction; the caller holds Lock. False after a packet-log line; a write whose value
    // has no wire form sends nothing and is false. Throw platform::EPortError when the port is not open.
    // A read hands its value back (none for a type that keeps its value) instead of storing it, so that the reader
    // can publish it together with its validity once the limits have been checked.
    bool ReadVariable(const TVariable& variable, std::optional<platform::TVariant>& value);
    bool WriteVariable(TVariable& variable);
    // Value and Valid of one variable, copied under ValueGuard as the OPC side reads them; false for no such index.
    bool CopyValue(int32_t index, platform::TVariant& value, bool& valid);

    std::unique_ptr<platform::TSerialPort> SerialPort;
    bool Connected = false;
    std::unique_ptr<platform::TTcpPort> SocketPort;
    platform::TPort* ActivePort = nullptr;
    std::unique_ptr<platform::TPacketCatcher> ResponsePacket;
    std::unique_ptr<platform::TPacketCatcher> AckPacket;
    std::unique_ptr<TReadThread> Reader;
    std::string IniPath;
    // port settings from the device file, for the port components
    uint16_t ComNumber = 1;  // low 16 bits of COMPort
    int32_t Baudrate = 2400;
    int32_t PortKind = 0;    // COMPortTyp: 0 serial, 1 TCP client, anything else no port
    std::string TcpAddress;  // COMPortIP
    std::string TcpPort;     // COMPortSocket, as text
    int32_t ProtocolVersion = 1;
    uint8_t Station = 0;
    int32_t TypeCount = 0;
    int32_t VariableCount = 0;
    std::vector<int32_t> TypeCodes;
    std::vector<int32_t> OpcTypeCodes;
    std::vector<std::string> TypeNames;
    std::atomic<int32_t> Sequence{177};  // stepped under Lock, read by ResponseReceived on the main thread
    uint8_t Response[13] = {};
    size_t ResponseLength = 0;  // the bytes of Response that the last accepted answer filled
    uint8_t ValueBytes[4] = {};
    int32_t Timeout = 1000;
    std::atomic<bool> Received{false};
    std::atomic<bool> Acked{false};
    // The exchange lock, held for a whole transaction and left at the guard's closing brace, even on throw.
    // A wait limit other than INFINITE is for a look that must not block: see Owned().
    TLock Lock(DWORD waitMs = INFINITE) { return TLock(lock_.get(), waitMs); }
    std::string ServerName;
    std::vector<TVariable> Variables;
    std::vector<char> VariableTexts;         // the names and limit texts of Variables, end to end
    platform::TCriticalSection ValueGuard;   // around Value, LastGood and Valid only
    std::atomic<int32_t> RunningWriters{0};  // writer threads started and not yet ended: one, at times two
    TWriteQueue WriteQueue;                  // the writes not yet done, in the order the clients made them

    TLogger& Log;

    // The controller link. The requests, SendFrame, SendAck and ValidateResponse run on the device thread that
    // holds Lock and throw platform::EPortError when there is no open port; the handlers run on the main thread.
    void SendFrame(const uint8_t* payload, size_t count);
    void RequestReadKL1(uint16_t address, uint16_t size);
    void RequestReadKL2(uint16_t address, uint16_t size);
    void RequestReadPA1(uint16_t address, uint8_t count);
    void RequestReadPA2(uint16_t address, uint8_t count);
    // data holds dataSize bytes: the value bytes (commands 7 and 17) or count items (commands 9 and 19)
    void RequestWriteKL1(uint16_t address, uint16_t size, const uint8_t* data, size_t dataSize);
    void RequestWriteKL2(uint16_t address, uint16_t size, const uint8_t* data, size_t dataSize);
    void RequestWritePA1(uint16_t address, uint8_t count, const uint8_t* data, size_t dataSize);
    void RequestWritePA2(uint16_t address, uint8_t count, const uint8_t* data, size_t dataSize);
    void SendAck();
    void ResponseReceived(platform::TPacketCatcher& catcher, const std::vector<uint8_t>& packet);
    void AckReceived(platform::TPacketCatcher& catcher, const std::vector<uint8_t>& packet);
    bool ValidateResponse(const TVariable& variable);
    // False, with a main-log line, for a variable whose type has no value encoding: its write must send nothing.
    bool WriteHasValueBytes(const TVariable& variable);

    // The open and close events of both ports.
    void PortOpened();
    void PortClosed();

private:
    void CreatePorts();  // creation: ports and catchers, before the file is read
    void SetUpPorts();   // creation: settings from the file, the active port, the catchers listening on it
    void ClosePorts();   // destruction: the active port closed, the catchers disarmed
    uint8_t StepSequence();

    platform::THandle lock_;                                 // unnamed mutex
    std::unique_ptr<platform::TProfileRelease> iniRelease_;  // the last read of the device file, still going
};

class TServer {
public:
    explicit TServer(TLogger& log);               // runs LoadDevices on "dactoserver.ini" in the program's folder
    TServer(TLogger& log, std::string listPath);  // the same on another device list
    ~TServer();                                   // StopAll, then frees the devices in index order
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
