#pragma once
// The writes that clients make to one device, queued in the order they were made and sent by one writer thread,
// which takes the device's Lock for each whole write and ends by itself when the queue is empty.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/win/critical_section.h"
#include "platform/win/variant.h"

namespace bridge {

class TDacto;

// A device that never answers holds its Lock for Timeout per write, so its queue grows as fast as a client writes.
// Past this many writes not yet done the next is refused, so that such a device cannot take memory without end;
// a recipe written in one call stays far below it.
constexpr size_t kMaxQueuedWrites = 4096;

struct TQueuedWrite {
    int32_t VariableIndex = 0;
    platform::TVariant NewValue;  // a copy of its own
};

// The device's writer bookkeeping. Guard is held only to look at or change the fields, never while writing,
// waiting or logging, and nothing else is taken while it is held.
struct TWriteQueue {
    platform::TCriticalSection Guard;
    std::deque<TQueuedWrite> Writes;  // in the clients' order; the front is the one being written
    bool Writing = false;             // a writer thread runs and takes every write queued: else Writes is empty
    bool GivingUp = false;            // while the device waits for its writers (WaitForWriters)

    size_t Count();  // writes not yet done: the one being written and those waiting
};

// Main thread: queues the write and starts the device's writer unless one runs; returns true at once. A writer
// started is counted in RunningWriters before it runs and counts itself out as its very last act. False, with a
// main-log line, queueing and starting nothing, when the device already has kMaxQueuedWrites writes not done or
// no thread can be made: the write is refused.
[[nodiscard]] bool StartWrite(TDacto& device, int32_t variableIndex, const VARIANT& value);

}  // namespace bridge
