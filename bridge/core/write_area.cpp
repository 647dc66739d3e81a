#include "bridge/core/write_area.h"

#include <stdexcept>

namespace bridge {

TWriteArea BuildWriteArea(const TWriteBytes& bytes, int32_t deviceType, int32_t command) {
    if (bytes.Status != TWriteStatus::Encoded || bytes.Count < 0 || bytes.Count > int32_t(bytes.Bytes.size()))
        throw std::invalid_argument("no value bytes to place");
    TWriteArea area{};
    size_t at = 0;
    if (command == 9 || command == 19) {
        area[0] = uint8_t(deviceType);  // the item's type: the device type code of "STEP", "REAL" or "TIME"
        at = command == 9 ? 1 : 2;
    }
    for (int32_t i = 0; i < bytes.Count; ++i) area[at + size_t(i)] = bytes.Bytes[size_t(i)];
    return area;
}

}  // namespace bridge
