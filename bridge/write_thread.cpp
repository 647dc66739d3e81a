#include "bridge/write_thread.h"

#include <exception>
#include <memory>
#include <string>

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

}  // namespace

TWriteThread::TWriteThread(TDacto& device, int32_t variableIndex, platform::TVariant newValue)
    : VariableIndex(variableIndex), Device(device), NewValue(std::move(newValue)) {}

void TWriteThread::PerformWrite() {
    TDacto& d = Device;
    if (VariableIndex < 0 || size_t(VariableIndex) >= d.Variables.size()) return;
    TVariable& v = d.Variables[size_t(VariableIndex)];
    TLock lock = d.Lock();  // writers and the reader take turns in no defined order
    try {
        {
            platform::TCsGuard guard(d.ValueGuard);
            v.Value = NewValue;
        }
        if (!LimitsHold(d, v)) {
            d.Log.loguj_main("Zapis hodnoty: Prekroceni mezi u promene : " + v.Name);
            RestoreLastGood(d, v);
            return;
        }
        if (!HasWireForm(d, v)) {
            RestoreLastGood(d, v);
            return;
        }
        bool written = false;
        try {
            written = d.WriteVariable(v);
        } catch (const platform::EPortError&) {
            // a device that is not connected: the write fails like one that got no answer
        }
        if (!written) {
            d.Log.loguj_main("Chyba pri zapisu promene do Dacto : " + v.Name);
            return;
        }
        if (!LimitsHold(d, v)) {
            d.Log.loguj_main("Zapis do Dacto: Prekroceni mezi u promene : " + v.Name);
            return;
        }
        platform::TCsGuard guard(d.ValueGuard);
        v.LastGood = v.Value;
    } catch (...) {
        // the write ends; Value keeps what it holds now
    }
}

bool StartWrite(TDacto& device, int32_t variableIndex, const VARIANT& value) {
    if (device.RunningWriters.load() >= kMaxRunningWriters) {
        device.Log.loguj_main("Zapis odmitnut, prilis mnoho cekajicich zapisu : " +
                              VariableName(device, variableIndex));
        return false;
    }
    try {
        auto writer = std::make_unique<TWriteThread>(device, variableIndex, platform::TVariant(value));
        device.RunningWriters.fetch_add(1);
        try {
            TWriteThread* w = writer.get();
            platform::StartThread([w] {
                TDacto& d = w->Device;
                try {
                    w->PerformWrite();
                } catch (...) {
                }
                delete w;
                d.RunningWriters.fetch_sub(1);  // the device may be freed from here on
            });
            writer.release();
            return true;
        } catch (...) {
            device.RunningWriters.fetch_sub(1);
            throw;
        }
    } catch (const std::exception&) {
        // no thread (or no memory for its value): the write is refused like one beyond the bound
    }
    device.Log.loguj_main("Zapis odmitnut, nelze spustit vlakno zapisu : " + VariableName(device, variableIndex));
    return false;
}

}  // namespace bridge
