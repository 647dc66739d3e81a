// IOPCSyncIO::Read of many items from the cache across processes against a bare cross-process call that hands
// back records of the same shape (the items host's TBareSyncIO: it fills them and does nothing else), measured in
// the same run, interleaved.
//   opc_syncread_bench [items [rounds]]     default: 10000 items, 20 rounds
// Needs opcproxy.dll registered; registers the items host of tests/opcserver itself.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "OpcEngineDa.h"
#include "bench/items_host_session.h"
#include "platform/win/com_init.h"
#include "platform/win/com_ptr.h"
#include "platform/win/task_mem.h"
#include "tests/support/opc_client.h"
#include "tests/support/opcitems_host_ids.h"

namespace {

// Seconds for one Read; the client frees what it got, as clients do, outside the measured time.
double Read(IOPCSyncIO* sync, std::vector<OPCHANDLE>& handles) {
    OPCITEMSTATE* states = nullptr;
    HRESULT* errors = nullptr;
    double from = benchsupport::Now();
    HRESULT hr = sync->Read(OPC_DS_CACHE, static_cast<DWORD>(handles.size()), handles.data(), &states, &errors);
    double took = benchsupport::Now() - from;
    for (size_t i = 0; states && i < handles.size(); ++i) VariantClear(&states[i].vDataValue);
    CoTaskMemFree(states);
    CoTaskMemFree(errors);
    return hr == S_OK ? took : -1;
}

}  // namespace

int main(int argc, char* argv[]) {
    size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    if (count == 0) count = 10000;
    if (rounds <= 0) rounds = 20;

    platform::TComInit com(COINIT_APARTMENTTHREADED);
    platform::TComPtr<IOPCServer> server;
    platform::TComPtr<IOPCSyncIO> bare;
    platform::TComPtr<IOPCItemMgt> group;
    // a slow group: the reads come from the cache that activation filled, and no tick runs between them
    if (!benchsupport::OpenItemsHost(OPC_BARE_SYNCIO_PROGID, 3600000, server, bare, group)) return 1;
    platform::TComPtr<IOPCSyncIO> sync;
    HRESULT hr = group.As(sync);
    if (FAILED(hr)) {
        std::printf("the group has no IOPCSyncIO: 0x%08lX\n", static_cast<unsigned long>(hr));
        return 1;
    }
    std::vector<std::wstring> ids(count);
    std::vector<OPCITEMDEF> defs(count);
    for (size_t i = 0; i < count; ++i) {
        ids[i] = L"Bench." + std::to_wstring(i);
        defs[i].szItemID = &ids[i][0];
        defs[i].bActive = TRUE;
        defs[i].hClient = static_cast<OPCHANDLE>(i);
    }
    OPCITEMRESULT* results = nullptr;
    HRESULT* errors = nullptr;
    hr = group->AddItems(static_cast<DWORD>(count), defs.data(), &results, &errors);
    std::vector<OPCHANDLE> handles;
    for (size_t i = 0; results && i < count; ++i) handles.push_back(results[i].hServer);
    CoTaskMemFree(results);
    CoTaskMemFree(errors);
    if (hr != S_OK) {
        std::printf("AddItems failed: 0x%08lX\n", static_cast<unsigned long>(hr));
        return 1;
    }

    // the first calls set up the channel and the proxies
    Read(bare.get(), handles);
    Read(sync.get(), handles);
    double engineTotal = 0, bareTotal = 0;
    for (int round = 0; round < rounds; ++round) {
        double engine = Read(sync.get(), handles);
        double plain = Read(bare.get(), handles);
        if (engine < 0 || plain < 0) {
            std::printf("Read failed\n");
            return 1;
        }
        engineTotal += engine;
        bareTotal += plain;
    }
    const double engine = engineTotal / rounds * 1e3;
    const double plain = bareTotal / rounds * 1e3;
    std::printf("IOPCSyncIO::Read of %zu items from the cache across processes, %d rounds\n", count, rounds);
    std::printf("engine Read:                         %9.1f ms per call\n", engine);
    std::printf("bare call moving the same arrays:    %9.1f ms per call\n", plain);
    std::printf("ratio engine / bare:                 %9.2f   (goal: at most 1.5)\n", engine / plain);
    return 0;
}
