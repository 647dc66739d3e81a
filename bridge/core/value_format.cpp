/*
 * Converts between a variable's value and its bytes on the wire, as its types, size and command
 * choose. Decoding gives monostate when the device type has no conversion or the size does not fit
 * it. The encoders report through Status instead.
 */
#include "bridge/core/value_format.h"

#include "bridge/core/type_codes.h"

namespace bridge {
namespace {

uint32_t Word16(const TFourBytes& b) { return uint32_t(b[0]) << 8 | b[1]; }

TWriteBytes Encoded(std::initializer_list<uint8_t> bytes) {
    TWriteBytes w;
    w.Status = TWriteStatus::Encoded;
    for (uint8_t b : bytes) w.Bytes[size_t(w.Count++)] = b;
    return w;
}

TWriteBytes Unwritable() {
    TWriteBytes w;
    w.Status = TWriteStatus::Unwritable;
    return w;
}

}  // namespace

TDecodedValue DecodeValueBytes(const TFourBytes& b, const TValueKind& kind) {
    switch (kind.DeviceType) {
    case DeviceTypeCode::Step: {
        if (kind.Size != 1 && kind.Size != 2) return {};
        const uint32_t n = kind.Size == 1 ? b[0] : Word16(b);
        if (kind.OpcType == OpcTypeCode::Binary) return n != 0;
        return int32_t(n);
    }
    case DeviceTypeCode::Real:
        if (kind.Size != 4) return {};
        return IsDactoCommand(kind.Command) ? SingleBEToDouble(b) : DeviceFloatToDouble(b);
    case DeviceTypeCode::Time: {
        if (kind.Size != 2) return {};
        const uint32_t minutes = Word16(b);
        // 125 minutes become 125 / 60 * 100 + 125 % 60 = 205, that is 2:05.
        return int32_t(minutes / 60 * 100 + minutes % 60);
    }
    case DeviceTypeCode::Date:
        if (kind.Size != 2) return {};
        return DateFromDeviceDays(Word16(b));
    default: return {};
    }
}

TWriteBytes EncodeStep(int32_t n, int32_t size) {
    // The cast wraps modulo 2^32, so negative numbers keep their low bits: -1 goes out as FF or FF
    // FF.
    const uint32_t w = uint32_t(n);
    if (size == 1) return Encoded({uint8_t(w)});
    return Encoded({uint8_t(w >> 8), uint8_t(w)});
}

TWriteBytes EncodeReal(double x, int32_t command) {
    const auto bytes = IsDactoCommand(command) ? DoubleToSingleBE(x) : DoubleToDeviceFloat(x);
    // A value the format cannot hold is refused rather than replaced by a near one.
    if (!bytes) return Unwritable();
    const TFourBytes& b = *bytes;
    return Encoded({b[0], b[1], b[2], b[3]});
}

// Reverses the Time case of the decoder: 205 gives 2 * 60 + 5 = 125 minutes, sent as 00 7D.
TWriteBytes EncodeTime(int32_t hhmm) {
    if (hhmm < 0) return Unwritable();
    // minutes beyond 59 are taken as they stand; the controller gets the low 16 bits of the total
    const uint32_t minutes = uint32_t(hhmm / 100) * 60 + uint32_t(hhmm % 100);
    return Encoded({uint8_t(minutes >> 8), uint8_t(minutes)});
}

std::string UnwritableValueLine(const std::string& name) {
    return "Zapis hodnoty: Hodnotu nelze zapsat u promene : " + name;
}

}  // namespace bridge
