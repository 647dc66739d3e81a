#include "bridge/write_thread.h"

#include <exception>
#include <string>
#include <utility>

#include "bridge/core/convert_error.h"
#include "bridge/core/logger.h"
#include "bridge/core/value_format.h"
#include "bridge/server.h"
#include "bridge/value_codec.h"
#include "bridge/variable_checks.h"
#include "platform/ports/port_error.h"
#include "platform/win/thread.h"

namespace bridge {
namespace {

// False, with its main-log line, when the value cannot go on the wire: nothing may be sent then.
bool HasWireForm(TDacto& d, const TVariable& v) {
    if (!d.WriteHasValueBytes(v)) return false;
    try {
        if (WriteValueBytes(v).Status == TWriteStatus::Encoded) return true;
    } catch (const EConvertError&) {
        // a value that does not convert to the variable's number is as unwritable as one out of its range
    }
    d.Log.loguj_main(UnwritableValueLine(v.Name));
    return false;
}

std::string VariableName(const TDacto& d, int32_t index) {
    if (index < 0 || size_t(index) >= d.Variables.size()) return d.ServerName + ".#" + std::to_string(index);
    return d.Variables[size_t(index)].Name;
}

// One write under the device's Lock: limits, the exchange, the echo as the new value, LastGood. False when the
// controller did not take it (no answer, a wrong one, no open port).
bool PerformWrite(TDacto& d, const TQueuedWrite& write) {
    if (write.VariableIndex < 0 || size_t(write.VariableIndex) >= d.Variables.size()) return true;
    TVariable& v = d.Variables[size_t(write.VariableIndex)];
    TLock lock = d.Lock();  // the writer and the reader take turns in no defined order
    try {
        {
            platform::TCsGuard guard(d.ValueGuard);
            v.Value = write.NewValue;
        }
        if (!LimitsHold(d, v)) {
            d.Log.loguj_main("Zapis hodnoty: Prekroceni mezi u promene : " + v.Name);
            RestoreLastGood(d, v);
            return true;
        }
        if (!HasWireForm(d, v)) {
            RestoreLastGood(d, v);
            return true;
        }
        bool written = false;
        try {
            written = d.WriteVariable(v);
        } catch (const platform::EPortError&) {
            // a device that is not connected: the write fails like one that got no answer
        }
        if (!written) {
            d.Log.loguj_main("Chyba pri zapisu promene do Dacto : " + v.Name);
            return false;
        }
        if (!LimitsHold(d, v)) {
            d.Log.loguj_main("Zapis do Dacto: Prekroceni mezi u promene : " + v.Name);
            return true;
        }
        platform::TCsGuard guard(d.ValueGuard);
        v.LastGood = v.Value;
    } catch (...) {
        // the write ends; Value keeps what it holds now
    }
    return true;
}

// The writer thread's body: the queued writes one at a time, front first, until none is left.
void WriteQueued(TDacto& d) {
    TWriteQueue& q = d.WriteQueue;
    for (;;) {
        TQueuedWrite write;
        {
            platform::TCsGuard guard(q.Guard);
            if (q.Writes.empty()) {
                q.Writing = false;  // the next StartWrite starts a writer again
                return;
            }
            write = std::move(q.Writes.front());  // stays counted until it is done
        }
        bool taken = true;
        try {
            taken = PerformWrite(d, write);
        } catch (...) {
        }
        std::deque<TQueuedWrite> dropped;
        {
            platform::TCsGuard guard(q.Guard);
            q.Writes.pop_front();
            // the device is going and its controller does not answer: the rest would cost Timeout each
            if (!taken && q.GivingUp) dropped.swap(q.Writes);
        }
        try {
            for (const TQueuedWrite& gone : dropped)
                d.Log.loguj_main("Chyba pri zapisu promene do Dacto : " + VariableName(d, gone.VariableIndex));
        } catch (...) {
        }
    }
}

}  // namespace

size_t TWriteQueue::Count() {
    platform::TCsGuard guard(Guard);
    return Writes.size();
}

bool StartWrite(TDacto& device, int32_t variableIndex, const VARIANT& value) {
    TWriteQueue& q = device.WriteQueue;
    bool full = false;
    try {
        TQueuedWrite write{variableIndex, platform::TVariant(value)};
        platform::TCsGuard guard(q.Guard);
        full = q.Writes.size() >= kMaxQueuedWrites;
        if (!full) {
            q.Writes.push_back(std::move(write));
            if (q.Writing) return true;
            device.RunningWriters.fetch_add(1);
            try {
                // it waits for Guard until we leave it, so it finds Writing set
                platform::StartThread([&device] {
                    WriteQueued(device);
                    device.RunningWriters.fetch_sub(1);  // the device may be freed from here on
                });
            } catch (...) {
                device.RunningWriters.fetch_sub(1);
                q.Writes.pop_back();  // without a writer the queue held nothing before this write
                throw;
            }
            q.Writing = true;
            return true;
        }
    } catch (const std::exception&) {
        // no thread (or no memory for the value): the write is refused like one beyond the bound
    }
    if (full) {
        device.Log.loguj_main("Zapis odmitnut, prilis mnoho cekajicich zapisu : " +
                              VariableName(device, variableIndex));
    } else {
        device.Log.loguj_main("Zapis odmitnut, nelze spustit vlakno zapisu : " + VariableName(device, variableIndex));
    }
    return false;
}

}  // namespace bridge
