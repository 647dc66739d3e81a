// One client of the soak (started by opc_soak_bench, which see): its own process and apartment, groups of soak items
// of the tick host, every value tallied as it arrives.
//   opc_soak_client index groups items rate_ms period_ms launcher_pid result_file
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "OpcEngineDa.h"
#include "bench/data_callback_group.h"
#include "bench/soak_settings.h"
#include "bench/tick_host_session.h"
#include "platform/win/com_init.h"
#include "platform/win/com_ptr.h"
#include "platform/win/handle.h"

namespace {

using benchsupport::TSoakSettings;

class TSoakSink : public benchsupport::TDataChangeSink {
public:
    TSoakSink(size_t items, unsigned periodMs, double lateUs)
        : Tally(
              items, [periodMs](size_t n, double moment) { return SoakStep(periodMs, unsigned(n), moment); },
              [periodMs](size_t n, int64_t step) { return SoakChangeMoment(periodMs, unsigned(n), step); }, lateUs),
          seen_(items) {}

    STDMETHODIMP OnDataChange(DWORD, OPCHANDLE, HRESULT, HRESULT, DWORD dwCount, OPCHANDLE* phClientItems,
                              VARIANT* pvValues, WORD* pwQualities, FILETIME*, HRESULT* pErrors) override {
        double now = PerformanceMicroseconds();
        uint64_t startReports = Tally.StartReports();
        Tally.Callback();
        for (DWORD i = 0; i < dwCount; ++i) {
            if (FAILED(pErrors[i]) || V_VT(&pvValues[i]) != VT_R8 || pwQualities[i] != 0xC0) {
                Tally.Bad();
                continue;
            }
            size_t item = phClientItems[i];
            Tally.Value(item, V_R8(&pvValues[i]), now);
            if (item < seen_.size() && !seen_[item]) {
                seen_[item] = true;
                ++SeenCount;
            }
        }
        if (Tally.StartReports() != startReports) LastStartReport = now;
        return S_OK;
    }

    benchsupport::TSoakTally Tally;
    size_t SeenCount = 0;
    double LastStartReport = 0;

private:
    std::vector<bool> seen_;
};

// Delivers the thread's messages, the callbacks among them, until the event is set, the condition holds or the
// time is over; false when the time ran out or the launcher has ended (then no event of it will come).
template <class Done>
bool PumpUntil(HANDLE event, HANDLE launcher, Done done, DWORD timeoutMs) {
    std::vector<HANDLE> handles{launcher};
    if (event) handles.push_back(event);
    int result = benchsupport::PumpUntil(handles, done, timeoutMs);
    return result == benchsupport::kPumpDone || result == 1;
}

int Fail(unsigned index, const char* what) {
    std::fprintf(stderr, "soak client %u: %s\n", index, what);
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: opc_soak_client index groups items rate_ms period_ms launcher_pid result_file\n");
        return 2;
    }
    unsigned index = static_cast<unsigned>(_wtoi(argv[1]));
    TSoakSettings settings;
    settings.Groups = static_cast<unsigned>(_wtoi(argv[2]));
    settings.Items = static_cast<unsigned>(_wtoi(argv[3]));
    settings.RateMs = static_cast<unsigned>(_wtoi(argv[4]));
    settings.PeriodMs = static_cast<unsigned>(_wtoi(argv[5]));
    DWORD launcher = static_cast<DWORD>(_wtoi(argv[6]));
    std::wstring resultFile = argv[7];

    platform::THandle ready(
        OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, benchsupport::SoakObjectName(launcher, L"ready").c_str()));
    platform::THandle go(OpenEventW(SYNCHRONIZE, FALSE, benchsupport::SoakObjectName(launcher, L"go").c_str()));
    platform::THandle stop(OpenEventW(SYNCHRONIZE, FALSE, benchsupport::SoakObjectName(launcher, L"stop").c_str()));
    platform::THandle launcherProcess(OpenProcess(SYNCHRONIZE, FALSE, launcher));
    if (!ready || !go || !stop || !launcherProcess) return Fail(index, "the launcher or its events are not there");
    HANDLE owner = launcherProcess.get();
    auto never = [] { return false; };

    platform::TComInit com(COINIT_APARTMENTTHREADED);
    platform::TComPtr<IOPCServer> server;
    if (FAILED(opcclient::CreateLocalServer(OPC_TICK_PROGID, server))) return Fail(index, "cannot reach the tick host");
    const size_t items = size_t(settings.Groups) * settings.Items;
    platform::TComPtr<TSoakSink> sink(new TSoakSink(items, settings.PeriodMs, 2000.0 * settings.RateMs));
    std::vector<benchsupport::TDataCallbackGroup> groups(settings.Groups);
    for (unsigned g = 0; g < settings.Groups; ++g) {
        std::vector<std::wstring> ids;
        std::vector<OPCHANDLE> clients;
        for (unsigned i = 0; i < settings.Items; ++i) {
            unsigned n = g * settings.Items + i;
            ids.push_back(L"" OPC_SOAK_PREFIX + std::to_wstring(settings.PeriodMs) + L"." + std::to_wstring(n));
            clients.push_back(n);
        }
        std::wstring name = L"c" + std::to_wstring(index) + L"g" + std::to_wstring(g);
        if (!benchsupport::AddDataCallbackGroup(server.get(), name, settings.RateMs, ids, clients, sink.get(),
                                                groups[g]))
            return Fail(index, "a group or its items could not be added");
    }
    // Every item reports when its sink is advised and again at its group's first tick; the window opens only when
    // each has a value to follow and those reports have passed.
    const double quietUs = 4000.0 * settings.RateMs + 1e6;
    auto settled = [&] {
        return sink->SeenCount == items && PerformanceMicroseconds() - sink->LastStartReport > quietUs;
    };
    if (!PumpUntil(nullptr, owner, settled, 300000)) return Fail(index, "the groups did not settle within 5 minutes");
    ReleaseSemaphore(ready.get(), 1, nullptr);
    // A launcher that gives up during the setup sets the stop event without the go event.
    auto stopped = [&] { return WaitForSingleObject(stop.get(), 0) == WAIT_OBJECT_0; };
    if (!PumpUntil(go.get(), owner, stopped, INFINITE) || stopped()) return Fail(index, "the launcher gave up");
    sink->Tally.Open(PerformanceMicroseconds());
    if (!PumpUntil(stop.get(), owner, never, INFINITE)) return Fail(index, "the launcher ended");
    sink->Tally.Close(PerformanceMicroseconds());
    // The changes just before the end still arrive, late or on time, a few ticks later at most.
    PumpUntil(nullptr, owner, never, 3 * settings.RateMs + 1000);
    for (benchsupport::TDataCallbackGroup& g : groups) g.Unadvise();
    groups.clear();
    server.Reset();

    benchsupport::TSoakResult result;
    result.Figures = sink->Tally.Figures();
    result.MedianUs = sink->Tally.Latencies().Percentile(0.5);
    result.P99Us = sink->Tally.Latencies().Percentile(0.99);
    result.MaxUs = sink->Tally.Latencies().MaxUs();
    if (!benchsupport::WriteSoakResult(resultFile, result)) return Fail(index, "cannot write the result file");
    return 0;
}
