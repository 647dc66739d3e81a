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

// Writers of one device at a time, the one writing and those waiting for its Lock. A device that never answers
// holds the lock for its Timeout per write, so a client writing faster would otherwise pile up threads until
// the process cannot make one.
constexpr int32_t kMaxRunningWriters = 32;

// Main thread: counts the writer in RunningWriters and starts it; returns true at once. The writer frees itself
// and counts itself out as its very last act. False, with a main-log line, counting and starting nothing, when
// the device already has kMaxRunningWriters writers or no thread can be made: the write is refused.
[[nodiscard]] bool StartWrite(TDacto& device, int32_t variableIndex, const VARIANT& value);

}  // namespace bridge
