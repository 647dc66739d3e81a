// Good reads per second of one TCP device against the simulator, against the bound of the reader's own waits:
// one 50 ms look for the answer and the 100 ms pause after it, so one good read per 150 ms at best.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/device_rig.h"
#include "tests/support/message_pump.h"

namespace {

long Reads(testsupport::TSimProcess& sim) {
    const std::string stats = sim.Control("stats");
    const size_t at = stats.find("reads=");
    return at == std::string::npos ? -1 : std::atol(stats.c_str() + at + 6);
}

double Seconds() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(f.QuadPart);
}

// CPU time of one wait on a kernel object, the cheapest call that every exchange makes several of: it sets the
// floor under the CPU figure of the polling devices.
double WaitCpuMicroseconds() {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    FILETIME c, x, k0, u0, k1, u1;
    GetThreadTimes(GetCurrentThread(), &c, &x, &k0, &u0);
    constexpr int kCalls = 5000;
    for (int i = 0; i < kCalls; ++i) WaitForSingleObject(event, 0);
    GetThreadTimes(GetCurrentThread(), &c, &x, &k1, &u1);
    CloseHandle(event);
    auto ticks = [](const FILETIME& f) { return double(uint64_t(f.dwHighDateTime) << 32 | f.dwLowDateTime); };
    return (ticks(k1) - ticks(k0) + ticks(u1) - ticks(u0)) / 10.0 / kCalls;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20;
    bridge::TDeviceSetup setup;
    setup.Vars = {{"a", 1, 1}};
    bridge::TDeviceRig rig(setup, "--var 1=1234");
    if (!rig.Ready() || !testsupport::PumpMessagesUntil([&] { return rig.Valid(0); }, 20000)) {
        std::printf("read rate: the device did not connect\n");
        return 1;
    }
    const long r0 = Reads(rig.Sim());
    const double t0 = Seconds();
    testsupport::PumpMessagesUntil([&] { return Seconds() - t0 >= seconds; }, DWORD(seconds * 1000 + 5000));
    const long r1 = Reads(rig.Sim());
    const double t1 = Seconds();
    const double rate = double(r1 - r0) / (t1 - t0);
    const double bound = 1000.0 / 150.0;
    size_t failed = 0;
    for (const std::string& line : rig.Log().Main()) failed += line.rfind("Nepodarilo", 0) == 0 ? 1 : 0;
    std::printf(
        "read rate: %ld good reads in %.1f s = %.2f/s; bound %.2f/s; ratio %.3f (goal >= 0.95); "
        "failed reads %zu\n",
        r1 - r0, t1 - t0, rate, bound, rate / bound, failed);
    std::printf("one wait on a kernel object: %.1f us of CPU in the calling thread\n", WaitCpuMicroseconds());
    return 0;
}
