// Opening a device's port, its reader, and waiting for its threads to end.
#include <windows.h>

#include "bridge/core/logger.h"
#include "bridge/device_parts.h"
#include "bridge/server.h"
#include "platform/ports/port_window.h"
#include "platform/win/message_wait.h"

namespace bridge {

void TDacto::OpenPort() {
    if (Connected) return;
    if (!ActivePort) {
        Log.loguj_main("Chyba pri otevirani portu");
        return;
    }
    try {
        ActivePort->Close();  // a connection still being tried starts afresh
        ActivePort->Open();   // a serial port runs PortOpened in here, a TCP port once connected
    } catch (...) {
        Log.loguj_main("Chyba pri otevirani portu");
    }
}

void TDacto::StopReader() {
    if (!Reader) return;
    // taken out first: a port event delivered while we wait finds no reader to stop
    std::unique_ptr<TReadThread> reader = std::move(Reader);
    Log.loguj_main("Ukoncuji server");
    reader->Terminate();
    // the exchange in progress ends sooner with its answer than with its time-out
    platform::WaitForHandle(reader->Handle(), platform::TPortWindow::Handle());
    reader.reset();
    Log.loguj_main("*** Normalni ukonceni programu ***");
}

void TDacto::WaitForWriters() {
    // a controller that does not answer would hold the wait for its Timeout per queued write
    {
        platform::TCsGuard guard(WriteQueue.Guard);
        WriteQueue.GivingUp = true;
    }
    // a writer may be waiting for an answer that only the port events on this thread can deliver
    platform::WaitUntil([this] { return RunningWriters.load() <= 0; }, platform::TPortWindow::Handle());
    platform::TCsGuard guard(WriteQueue.Guard);
    WriteQueue.GivingUp = false;
}

bool TDacto::CopyValue(int32_t index, platform::TVariant& value, bool& valid) {
    if (index < 0 || size_t(index) >= Variables.size()) return false;
    const TVariable& v = Variables[size_t(index)];
    platform::TVariant copy;
    {
        platform::TCsGuard guard(ValueGuard);
        copy = v.Value;
        valid = v.Valid;
    }
    value.swap(copy);  // the old value is freed outside the guard
    return true;
}

}  // namespace bridge
