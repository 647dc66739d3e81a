// Creation, loading and destruction of a device.
#include <utility>

#include "bridge/core/device_config.h"
#include "bridge/core/logger.h"
#include "bridge/device_parts.h"
#include "platform/ini/profile_reader.h"
#include "bridge/server.h"
#include "platform/win/win_error.h"

namespace bridge {
namespace {

platform::TVariant InitialValue(TInitialValue kind) {
    switch (kind) {
    case TInitialValue::Int4: return platform::TVariant::I4(0);
    case TInitialValue::Real8: return platform::TVariant::R8(0.0);
    case TInitialValue::Bool: return platform::TVariant::Bool(false);
    case TInitialValue::String: return platform::TVariant::Bstr(L"");
    case TInitialValue::Empty: break;
    }
    return platform::TVariant();
}

}  // namespace

// The settings are loaded between creating the ports and setting them up. If a step throws, the
// destructor does not run; only the members already built are released.
TDacto::TDacto(const std::string& path, TLogger& log) : IniPath(path), Log(log) {
    CreatePorts();
    lock_.reset(platform::CheckNotNull(CreateMutexA(nullptr, FALSE, nullptr), "CreateMutex for a device"));
    LoadIni();
    SetUpPorts();
    // StepSequence steps the counter before each request, so this is the value before the first
    // step.
    Sequence = 177;
}

void TDacto::LoadIni() {
    std::vector<std::string> problems;
    const platform::TProfileReport report = [this](const std::string& line) { Log.loguj_main(line); };
    platform::TSectionBlock main = platform::ReadProfileBlock(IniPath, "MAIN", report);
    platform::TSectionBlock types = platform::ReadProfileBlock(IniPath, "Typy", report);
    platform::TSectionBlock promene = platform::ReadProfileBlock(IniPath, "Promene", report);
    const size_t sectionBytes = main.Size + types.Size + promene.Size;
    TDeviceConfig c = ParseDeviceConfig(IniPath, platform::TIniSection(std::move(main.Bytes), main.Size),
                                        platform::TIniSection(std::move(types.Bytes), types.Size),
                                        platform::TIniSection(std::move(promene.Bytes), promene.Size), problems);
    for (const std::string& problem : problems) Log.loguj_main(problem);

    ComNumber = c.ComNumber;
    Baudrate = c.Baudrate;
    PortKind = c.PortKind;
    TcpPort = std::move(c.TcpPort);
    TcpAddress = std::move(c.TcpAddress);
    ServerName = std::move(c.ServerName);
    Station = c.Station;
    ProtocolVersion = c.ProtocolVersion;
    Timeout = c.Timeout;
    TypeCount = static_cast<int32_t>(c.TypeNames.size());
    TypeCodes = std::move(c.TypeCodes);
    OpcTypeCodes = std::move(c.OpcTypeCodes);
    TypeNames = std::move(c.TypeNames);

    std::vector<TVariable> variables(c.Variables.size());
    for (size_t j = 0; j < variables.size(); ++j) {
        const TVariableConfig& from = c.Variables[j];
        TVariable& v = variables[j];
        v.Name = from.Name;
        v.Address = from.Address;
        v.DeviceType = from.DeviceType;
        v.OpcType = from.OpcType;
        v.Command = from.Command;
        v.Size = from.Size;
        v.Access = from.Access;
        v.Value = InitialValue(from.Initial);
        v.LastGood = InitialValue(from.Initial);
        v.Priority = from.Priority;
        v.LowLimit = from.LowLimit;
        v.HiLimit = from.HiLimit;
        v.Valid = false;
    }
    // the views of the texts go with their block, which keeps its place
    Variables = std::move(variables);
    VariableTexts = std::move(c.Texts);
    VariableCount = static_cast<int32_t>(Variables.size());
    // The platform's copy of the file goes last, and beside what follows: every block of the device is in place
    // by then, so that none of them lands among the memory it frees and keeps that from going back to the system.
    iniRelease_ = std::make_unique<platform::TProfileRelease>(IniPath, sectionBytes);
}

void TDacto::ClearArrays() {
    std::vector<int32_t>().swap(TypeCodes);
    std::vector<int32_t>().swap(OpcTypeCodes);
    std::vector<TVariable>().swap(Variables);
    std::vector<char>().swap(VariableTexts);
    // the counts follow their arrays, so nothing walks past an emptied list
    TypeCount = 0;
    VariableCount = 0;
}

// The order matters. The reader and the writers must have ended before the ports close and the
// arrays go, because a writer may still need a port event to finish. The lock is released only
// after that, and ActivePort is nulled before the port objects are destroyed, so it is not left
// pointing at a freed one.
TDacto::~TDacto() {
    StopReader();
    WaitForWriters();
    ClosePorts();
    ClearArrays();
    lock_.reset();
    std::vector<std::string>().swap(TypeNames);
    ActivePort = nullptr;
    AckPacket.reset();
    ResponsePacket.reset();
    SerialPort.reset();
    SocketPort.reset();
}

}  // namespace bridge
