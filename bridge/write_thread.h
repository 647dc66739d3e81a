#pragma once
// One thread for every value a client writes: it takes the device's Lock for the whole write and ends by itself.
#include <cstdint>

#include "platform/win/variant.h"

namespace bridge {

class TDacto;

class TWriteThread {
public:
    TWriteThread(TDacto& device, int32_t variableIndex, platform::TVariant newValue);

    int32_t VariableIndex;
    TDacto& Device;
    platform::TVariant NewValue;  // a copy of its own

    void PerformWrite();
};

// Main thread: counts the writer in RunningWriters and starts it; returns at once. The writer frees itself and
// counts itself out as its very last act. Throws, counting nothing, when no thread can be made.
void StartWrite(TDacto& device, int32_t variableIndex, const VARIANT& value);

}  // namespace bridge
