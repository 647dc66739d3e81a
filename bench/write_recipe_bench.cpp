// A recipe of N items written at once to one TCP device against the simulator: the time from the first write
// handed over to the last one answered by the controller, against N reads of the same variables on the same
// device, as a ratio. Both run with the device's reader stopped, so that only the exchanges share the link.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "bridge/server.h"
#include "bridge/write_thread.h"
#include "platform/win/thread.h"
#include "tests/support/device_rig.h"
#include "tests/support/message_pump.h"

namespace {

double Seconds() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(f.QuadPart);
}

uint16_t StepValue(int i) { return uint16_t(3 * i + 1); }

}  // namespace

int main(int argc, char** argv) {
    const int items = argc > 1 ? std::atoi(argv[1]) : 1000;
    bridge::TDeviceSetup setup;
    std::string preset;
    for (int i = 0; i < items; ++i) {
        setup.Vars.push_back({"v" + std::to_string(i), uint16_t(1 + i), 3});
        preset += " --var " + std::to_string(1 + i) + "=0000";
    }
    bridge::TDeviceRig rig(setup, preset);
    if (!rig.Ready()) {
        std::printf("write recipe: the device did not connect\n");
        return 1;
    }
    bridge::TDacto& d = rig.Device();
    d.StopReader();

    // the reads: each one transaction under the device's Lock, as the reader makes them, from a thread of their
    // own while this one delivers the port events
    std::atomic<bool> readsDone{false};
    std::atomic<int> goodReads{0};
    const double r0 = Seconds();
    platform::THandle reader = platform::StartThread([&] {
        try {
            for (bridge::TVariable& v : d.Variables) {
                std::optional<platform::TVariant> value;
                bridge::TLock lock = d.Lock();
                if (d.ReadVariable(v, value)) ++goodReads;
            }
        } catch (...) {
            // the link went: the figures show it as reads that were not good
        }
        readsDone = true;
    });
    testsupport::PumpMessagesUntil([&] { return readsDone.load(); }, 600000);
    const double readSeconds = Seconds() - r0;
    WaitForSingleObject(reader.get(), INFINITE);

    int refused = 0;
    const double w0 = Seconds();
    for (int i = 0; i < items; ++i)
        if (!bridge::StartWrite(d, i, platform::TVariant::I4(StepValue(i)).get())) ++refused;
    const double handedOver = Seconds() - w0;
    testsupport::PumpMessagesUntil([&] { return rig.WritersDone(); }, 600000);
    const double writeSeconds = Seconds() - w0;

    int stored = 0;
    for (int i = 0; i < items; ++i) {
        char want[16];
        std::snprintf(want, sizeof want, "ok %02X %02X", StepValue(i) >> 8, StepValue(i) & 0xFF);
        if (rig.Sim().Control("get " + std::to_string(1 + i)) == want) ++stored;
    }
    std::printf(
        "write recipe: %d items; %d reads in %.2f s (%d good); %d writes handed over in %.1f ms (%d refused), "
        "the last answered after %.2f s; %d of %d values in the controller; ratio writes/reads %.3f\n",
        items, items, readSeconds, goodReads.load(), items, handedOver * 1000, refused, writeSeconds, stored, items,
        writeSeconds / readSeconds);
    return 0;
}
