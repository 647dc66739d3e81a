#pragma once
// What the value bytes of an answer mean, and the value bytes a write sends, by a variable's types.
#include <cstdint>
#include <string>
#include <variant>

#include "bridge/core/civil_date.h"
#include "bridge/core/prevody.h"

namespace bridge {

// The fields of a variable that choose its wire format.
struct TValueKind {
    int32_t DeviceType = 0;
    int32_t OpcType = 0;
    int32_t Size = 0;
    int32_t Command = 0;
};

// monostate: the variable keeps its value (a type without a conversion).
using TDecodedValue = std::variant<std::monostate, bool, int32_t, double, TCivilDate>;

TDecodedValue DecodeValueBytes(const TFourBytes& bytes, const TValueKind& kind);

enum class TWriteStatus {
    Encoded,     // Bytes[0 .. Count-1] are the value bytes
    NoEncoding,  // the device type has no value encoding
    Unwritable,  // the wire form cannot hold the value: nothing may be sent
};

struct TWriteBytes {
    TWriteStatus Status = TWriteStatus::NoEncoding;
    TFourBytes Bytes{};
    int32_t Count = 0;
};

// "STEP": the low 16 bits of n, one byte for Size 1, else high byte and low byte.
TWriteBytes EncodeStep(int32_t n, int32_t size);
// "REAL": the device float, or the IEEE single for the "Dacto" commands.
TWriteBytes EncodeReal(double x, int32_t command);
// "TIME": the number HHMM as minutes, high byte first; a negative value has no wire form.
TWriteBytes EncodeTime(int32_t hhmm);

// Main-log line of a write refused because the wire form cannot hold the value.
std::string UnwritableValueLine(const std::string& name);

}  // namespace bridge
