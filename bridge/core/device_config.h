#pragma once
// What the device list and a device file say, turned into the settings of the devices and their variables.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini/core/ini_section.h"

namespace bridge {

using platform::TIniSection;
using platform::TNumberedKey;

// Item handles carry the device index in their top 8 bits and the variable index in the low 24.
constexpr int32_t kMaxDevices = 256;
constexpr int32_t kMaxVariables = 1 << 24;
// Entries a count may ask for beyond the lines its section really has: room for a hand-edited count a little too
// high, while a count of millions in a short file (even listed for all 256 devices) does not allocate gigabytes.
constexpr int32_t kCountSlack = 1024;

uint32_t ItemHandle(int32_t deviceIndex, int32_t variableIndex);

int32_t VariableCommand(bool klValue, int32_t protocolVersion);  // 7 or 9 for "Virlo80", 17 or 19 otherwise
int32_t VariableSize(int32_t deviceType, bool sizeFlag);         // value bytes on the wire
int32_t VariableAccess(std::string_view access);                 // 1 "r", 2 "r/w", 3 anything else

enum class TInitialValue { Int4, Real8, Bool, String, Empty };
TInitialValue InitialValueKind(int32_t opcType);

// Name, LowLimit and HiLimit view the Texts of their TDeviceConfig.
struct TVariableConfig {
    std::string_view Name;
    uint16_t Address = 0;
    int32_t DeviceType = 0;
    int32_t OpcType = 0;
    int32_t Command = 0;
    int32_t Size = 0;
    int32_t Access = 0;
    int32_t Priority = 0;
    std::string_view LowLimit;
    std::string_view HiLimit;
    TInitialValue Initial = TInitialValue::Int4;
};

struct TDeviceConfig {
    uint16_t ComNumber = 1;
    int32_t Baudrate = 2400;
    int32_t PortKind = 0;  // COMPortTyp: 0 serial, 1 TCP client, anything else no port
    std::string TcpPort;
    std::string TcpAddress;
    std::string ServerName;
    uint8_t Station = 0;
    int32_t ProtocolVersion = 1;
    int32_t Timeout = 1000;
    std::vector<int32_t> TypeCodes;
    std::vector<int32_t> OpcTypeCodes;
    std::vector<std::string> TypeNames;
    std::vector<TVariableConfig> Variables;
    // Every variable's name and each different limit text once, end to end: one block for a device, not an
    // allocation per text. It keeps its place when the configuration moves, and so do the views of it.
    std::vector<char> Texts;
};

// A count from a file, made safe to size a list with: a negative one is 0; one beyond hardLimit or beyond what
// lines lines (plus kCountSlack) could describe is cut down. Each cut adds a line naming key and path to problems.
int32_t CountToLoad(int32_t count, int32_t hardLimit, size_t lines, const char* key, const std::string& path,
                    std::vector<std::string>& problems);

// The three sections of a device file ("MAIN", "Typy", "Promene"). Counts that cannot be honoured are cut down,
// and each cut adds one line to problems; so does each variable whose data type names no type of [Typy].
TDeviceConfig ParseDeviceConfig(const std::string& iniPath, const TIniSection& main, const TIniSection& types,
                                const TIniSection& variables, std::vector<std::string>& problems);

// The device file paths of the device list's section "MAIN", at most kMaxDevices.
std::vector<std::string> ParseDeviceList(const std::string& listPath, const TIniSection& main,
                                         std::vector<std::string>& problems);

}  // namespace bridge
