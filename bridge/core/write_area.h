#pragma once
// Where the value bytes of a write stand in the data of a write request.
#include <array>
#include <cstdint>

#include "bridge/core/value_format.h"

namespace bridge {

constexpr size_t kWriteAreaSize = 128;
using TWriteArea = std::array<uint8_t, kWriteAreaSize>;

// All 00 but the value: for commands 7 and 17 the value bytes from the first byte; for commands 9 and 19 one
// item, its type byte (00 "STEP", 01 "REAL", 02 "TIME") first and the value after one (9) or two (19) bytes.
// bytes must be Encoded.
TWriteArea BuildWriteArea(const TWriteBytes& bytes, int32_t deviceType, int32_t command);

}  // namespace bridge
