// Data-change delivery across processes: one client, groups of items at one rate, every item changing at every
// poll (the tick host's items read as the time of the read). Prints the share of the expected changes that arrived
// (items x measured time / rate), the host's main-thread CPU as a share of one core, and the time from the poll that
// found a change to the client's callback (median, 99th percentile).
//   opc_datachange_bench [items [groups [rate_ms [seconds]]]]     default: 10000 items, 10 groups, 100 ms, 10 s
// Needs opcproxy.dll registered; registers the tick host itself.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "OpcEngineDa.h"
#include "bench/data_callback_group.h"
#include "bench/tick_host_session.h"
#include "platform/win/com_init.h"
#include "platform/win/com_ptr.h"
#include "platform/win/handle.h"

namespace {

// Counts what arrives; the latencies only while measuring.
class TCountingSink : public benchsupport::TDataChangeSink {
public:
    STDMETHODIMP OnDataChange(DWORD, OPCHANDLE, HRESULT, HRESULT, DWORD dwCount, OPCHANDLE* phClientItems,
                              VARIANT* pvValues, WORD*, FILETIME*, HRESULT* pErrors) override {
        double now = PerformanceMicroseconds();
        for (DWORD i = 0; i < dwCount; ++i) {
            if (FAILED(pErrors[i]) || V_VT(&pvValues[i]) != VT_R8) {
                ++Errors;
                continue;
            }
            if (!Measuring) continue;
            ++Changes;
            Latencies.push_back(static_cast<float>(now - V_R8(&pvValues[i])));
        }
        return S_OK;
    }

    bool Measuring = false;
    unsigned long long Changes = 0;
    unsigned long long Errors = 0;
    std::vector<float> Latencies;
};

float Percentile(std::vector<float>& values, double share) {
    if (values.empty()) return 0;
    size_t index = std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<long>(index), values.end());
    return values[index];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int items = argc > 1 ? _wtoi(argv[1]) : 10000;
    int groups = argc > 2 ? _wtoi(argv[2]) : 10;
    DWORD rate = argc > 3 ? static_cast<DWORD>(_wtoi(argv[3])) : 100;
    double seconds = argc > 4 ? _wtof(argv[4]) : 10;
    if (items < 1 || groups < 1 || groups > items || rate < 20 || seconds <= 0) {
        std::fprintf(stderr, "usage: opc_datachange_bench [items [groups [rate_ms [seconds]]]]\n");
        return 2;
    }
    platform::TComInit com(COINIT_APARTMENTTHREADED);
    platform::TComPtr<IOPCServer> server;
    if (!benchsupport::OpenTickHost(server)) return 1;
    DWORD mainThread = benchsupport::HostMainThread(server.get());
    if (!mainThread) {
        std::fprintf(stderr, "the host did not tell its main thread\n");
        return 1;
    }
    platform::TComPtr<TCountingSink> sink(new TCountingSink);
    std::vector<benchsupport::TDataCallbackGroup> all(static_cast<size_t>(groups));
    int next = 0;
    for (int g = 0; g < groups; ++g) {
        int count = items / groups + (g < items % groups ? 1 : 0);
        std::vector<std::wstring> ids;
        std::vector<OPCHANDLE> clients;
        for (int i = 0; i < count; ++i, ++next) {
            ids.push_back(L"Tick." + std::to_wstring(next));
            clients.push_back(static_cast<OPCHANDLE>(next));
        }
        if (!benchsupport::AddDataCallbackGroup(server.get(), L"g" + std::to_wstring(g), rate, ids, clients, sink.get(),
                                                all[g])) {
            std::fprintf(stderr, "group %d failed\n", g);
            return 1;
        }
    }
    benchsupport::PumpFor(2000);  // the refreshes of the new sinks and the first reports pass
    platform::THandle hostThread(OpenThread(THREAD_QUERY_INFORMATION, FALSE, mainThread));
    double cpuFrom = hostThread ? benchsupport::ThreadCpuSeconds(hostThread.get()) : -1;
    double from = PerformanceMicroseconds();
    sink->Measuring = true;
    benchsupport::PumpFor(static_cast<DWORD>(seconds * 1000));
    sink->Measuring = false;
    double elapsed = (PerformanceMicroseconds() - from) / 1e6;
    double cpuTo = hostThread ? benchsupport::ThreadCpuSeconds(hostThread.get()) : -1;

    double expected = static_cast<double>(items) * elapsed * 1000.0 / rate;
    std::printf("data change: %d items in %d groups at %lu ms, %.1f s measured\n", items, groups,
                static_cast<unsigned long>(rate), elapsed);
    std::printf("  changes delivered: %llu of %.0f expected (%.1f %%), %llu with errors\n", sink->Changes, expected,
                100.0 * static_cast<double>(sink->Changes) / expected, sink->Errors);
    if (cpuFrom >= 0 && cpuTo >= 0)
        std::printf("  server main thread CPU: %.1f %% of one core\n", 100.0 * (cpuTo - cpuFrom) / elapsed);
    else
        std::printf("  server main thread CPU: not readable here\n");
    float median = Percentile(sink->Latencies, 0.5);
    float p99 = Percentile(sink->Latencies, 0.99);
    std::printf("  change to callback: median %.2f ms, 99th percentile %.2f ms\n", median / 1000.0, p99 / 1000.0);
    for (benchsupport::TDataCallbackGroup& g : all) g.Unadvise();
    all.clear();
    return 0;
}
