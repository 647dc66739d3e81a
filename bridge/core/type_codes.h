#pragma once
#include <cstdint>

namespace bridge {

// Device type codes (device file key "Konst#").
namespace DeviceTypeCode {
constexpr int32_t Step = 0;
constexpr int32_t Real = 1;
constexpr int32_t Time = 2;
constexpr int32_t DeltaTime = 3;
constexpr int32_t DeltaTimeLong = 4;
constexpr int32_t Date = 5;
}  // namespace DeviceTypeCode

// OPC type codes (device file key "OLEKonst#").
namespace OpcTypeCode {
constexpr int32_t Word = 0;
constexpr int32_t Float = 1;
constexpr int32_t Binary = 2;
constexpr int32_t String = 3;
constexpr int32_t LongWord = 4;
}  // namespace OpcTypeCode

// The names of the codes, in code order: a name's index is its code.
constexpr const char* kDeviceTypeNames[] = {"STEP", "REAL", "TIME", "DELTATIME", "DELTATIMELONG", "DATE"};
constexpr const char* kOpcTypeNames[] = {"WORD", "FLOAT", "Binary", "String", "LONGWORD"};
constexpr int32_t kDeviceTypeCount = 6;
constexpr int32_t kOpcTypeCount = 5;

// Request commands: 7 and 9 for the "Virlo80" family, 17 and 19 for "Dacto".
inline bool IsDactoCommand(int32_t command) { return command == 17 || command == 19; }

}  // namespace bridge
