// The tick host of the data-change benchmark (see opc_tick_host_ids.h), as COM starts it.
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/opc_tick_host_ids.h"
#include "opcserver/OpcEngineServer_Register.h"
#include "opcserver/core/opc_error_codes.h"
#include "platform/comserver/com_server.h"
#include "platform/win/com_init.h"
#include "platform/win/text.h"
#include "tests/support/message_pump.h"

namespace {

using namespace opcserver;

// Tick numbers must stay below this value, so no "Tick.<n>" handle can equal it, and its top bit
// is clear, so it is not taken for a soak handle.
constexpr DWORD kMainThreadHandle = 0xFFFFFF;
// A soak item's handle carries its schedule: the flag, the period in milliseconds and the item's number.
constexpr DWORD kSoakFlag = 0x80000000;
// The number fills bits 0 to 14 (below 0x8000) and the period bits 15 to 30 (up to 0xFFFF), which
// leaves bit 31 to the flag. "Soak.1000.5" becomes 0x81F40005.
constexpr int kSoakPeriodShift = 15;

// "<period_ms>.<n>" of a soak item id; false unless both are plain numbers in range.
bool ParseSoakId(const char* text, unsigned& periodMs, unsigned& n) {
    char* end = nullptr;
    unsigned long period = std::strtoul(text, &end, 10);
    // A zero period would be a divisor of zero in SoakStep; one above the limit would spill into
    // the flag bit.
    if (end == text || *end != '.' || period == 0 || period > kSoakMaxPeriodMs) return false;
    const char* number = end + 1;
    unsigned long item = std::strtoul(number, &end, 10);
    if (end == number || *end != '\0' || item >= kSoakMaxItems) return false;
    periodMs = static_cast<unsigned>(period);
    n = static_cast<unsigned>(item);
    return true;
}

class TTickItems : public TOpcItemServer {
public:
    // Takes the id of the constructing thread, so the object has to be created on the main thread,
    // as WinMain does.
    TTickItems() : TOpcItemServer("TTickItems"), mainThread_(GetCurrentThreadId()) {}

    DWORD ResolveItemId(const std::string& itemId, std::string&, TAccessRights& rights) override {
        rights = kAccessReadable;
        if (itemId == platform::AnsiFromWide(OPC_TICK_MAIN_THREAD)) return kMainThreadHandle;
        const std::string prefix = OPC_TICK_PREFIX;
        // The size test refuses a bare "Tick.", which strtoul would otherwise turn into item 0.
        if (itemId.compare(0, prefix.size(), prefix) == 0 && itemId.size() > prefix.size()) {
            char* end = nullptr;
            unsigned long n = std::strtoul(itemId.c_str() + prefix.size(), &end, 10);
            if (*end == '\0' && n < kMainThreadHandle) return static_cast<DWORD>(n);
        }
        const std::string soak = OPC_SOAK_PREFIX;
        unsigned periodMs = 0, n = 0;
        if (itemId.compare(0, soak.size(), soak) == 0 && ParseSoakId(itemId.c_str() + soak.size(), periodMs, n))
            return kSoakFlag | (periodMs << kSoakPeriodShift) | n;
        throw EOpcError(kOPC_E_INVALIDITEMID);
    }
    void ReadItemValue(DWORD handle, WORD&, platform::TVariant& value) override {
        if (handle == kMainThreadHandle) {
            value = platform::TVariant::I4(static_cast<LONG>(mainThread_));
        } else if (handle & kSoakFlag) {
            // The flag must go before the shift, or it would add 0x10000 to the period.
            unsigned periodMs = (handle & ~kSoakFlag) >> kSoakPeriodShift;
            unsigned n = handle & (kSoakMaxItems - 1);
            // Nothing is stored between reads: the value follows from the clock and the handle, so
            // reads between two changes give the same number. With period 1000 and n 1 the phase
            // is 919000; at moment 5000000 the step is 5 and the value 4081000.
            long long step = SoakStep(periodMs, n, PerformanceMicroseconds());
            value = platform::TVariant::R8(SoakChangeMoment(periodMs, n, step));
        } else {
            value = platform::TVariant::R8(PerformanceMicroseconds());
        }
    }
    // Drops the value without an error; ResolveItemId grants read access alone.
    void WriteItemValue(DWORD, const VARIANT&) override {}

private:
    DWORD mainThread_;
};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    platform::TComInit com(COINIT_APARTMENTTHREADED);
    if (FAILED(com.Result())) return 1;
    // Declared outside the try block so that it lives through the message loop, and after com so
    // that it is destroyed first.
    std::unique_ptr<TTickItems> itemServer;
    try {
        itemServer = TOpcItemServer::Create<TTickItems>();
        RegisterOpcServer(CLSID_TTickItems, 1, "OPC tick benchmark host", "Test vendor", *itemServer);
        int exitCode = 0;
        // On false the process ends with the exit code Start set, without entering the message
        // loop.
        if (!platform::comserver::ComServer().Start(platform::comserver::ProgramArguments(), exitCode)) return exitCode;
    } catch (...) {
        return 1;
    }
    // Calls from other processes reach this single-threaded apartment as messages, so they are
    // served only while this loop runs.
    testsupport::RunMessageLoop();
    platform::comserver::ComServer().RevokeClassObjects();
    return 0;
}
