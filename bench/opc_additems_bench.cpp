// AddItems of many new items across processes against a bare cross-process call that moves arrays of the same size
// (the items host's TBareItems: it allocates the results and does nothing else), measured in the same run; and
// RemoveItems and SetClientHandles (a handle look-up each) per handle for a small and a large call, which stay
// alike when the cost is linear in the call's own count.
//   opc_additems_bench [items [rounds]]     default: 10000 items, 5 rounds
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

// Item definitions of ids no group uses yet: every AddItems resolves and reads each one.
struct TDefs {
    explicit TDefs(size_t count, size_t first) : ids(count), defs(count) {
        for (size_t i = 0; i < count; ++i) {
            ids[i] = L"Bench." + std::to_wstring(first + i);
            defs[i].szItemID = &ids[i][0];
            defs[i].bActive = TRUE;
            defs[i].hClient = static_cast<OPCHANDLE>(i);
        }
    }
    std::vector<std::wstring> ids;
    std::vector<OPCITEMDEF> defs;
};

// Seconds for one AddItems; the server handles go to handles when asked for.
double AddItems(IOPCItemMgt* mgt, TDefs& defs, std::vector<OPCHANDLE>* handles) {
    OPCITEMRESULT* results = nullptr;
    HRESULT* errors = nullptr;
    double from = benchsupport::Now();
    HRESULT hr = mgt->AddItems(static_cast<DWORD>(defs.defs.size()), defs.defs.data(), &results, &errors);
    double took = benchsupport::Now() - from;
    platform::TTaskMem<OPCITEMRESULT> resultsOwner(results);
    platform::TTaskMem<HRESULT> errorsOwner(errors);
    if (hr != S_OK) return -1;
    if (handles) {
        handles->clear();
        for (size_t i = 0; i < defs.defs.size(); ++i) handles->push_back(results[i].hServer);
    }
    return took;
}

template <class Call>
double PerHandleMicroseconds(std::vector<OPCHANDLE>& handles, Call call) {
    HRESULT* errors = nullptr;
    double from = benchsupport::Now();
    HRESULT hr = call(static_cast<DWORD>(handles.size()), handles.data(), &errors);
    double took = benchsupport::Now() - from;
    CoTaskMemFree(errors);
    return hr == S_OK ? took * 1e6 / static_cast<double>(handles.size()) : -1;
}

}  // namespace

int main(int argc, char* argv[]) {
    size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (count == 0) count = 10000;
    if (rounds <= 0) rounds = 5;

    platform::TComInit com(COINIT_APARTMENTTHREADED);
    platform::TComPtr<IOPCServer> server;
    platform::TComPtr<IOPCItemMgt> bare;
    platform::TComPtr<IOPCItemMgt> group;
    if (!benchsupport::OpenItemsHost(OPC_BARE_ITEMS_PROGID, 1000, server, bare, group)) return 1;

    // the first calls set up the channel and the proxies
    TDefs warm(100, 0);
    std::vector<OPCHANDLE> handles;
    AddItems(bare.get(), warm, nullptr);
    AddItems(group.get(), warm, &handles);
    PerHandleMicroseconds(handles, [&](DWORD n, OPCHANDLE* h, HRESULT** e) { return group->RemoveItems(n, h, e); });

    // interleaved rounds, so that a slow phase of the machine hits both alike
    double engineTotal = 0, bareTotal = 0;
    double removeLarge = 0, clientLarge = 0, removeSmall = 0, clientSmall = 0;
    const size_t small = count / 10 ? count / 10 : 1;
    std::vector<OPCHANDLE> clients(count, 7);
    for (int round = 0; round < rounds; ++round) {
        TDefs defs(count, 1000 + static_cast<size_t>(round) * count);
        double engine = AddItems(group.get(), defs, &handles);
        double plain = AddItems(bare.get(), defs, nullptr);
        if (engine < 0 || plain < 0) {
            std::printf("AddItems failed\n");
            return 1;
        }
        engineTotal += engine;
        bareTotal += plain;
        clientLarge += PerHandleMicroseconds(handles, [&](DWORD n, OPCHANDLE* h, HRESULT** e) {
            return group->SetClientHandles(n, h, clients.data(), e);
        });
        std::vector<OPCHANDLE> few(handles.begin(), handles.begin() + static_cast<std::ptrdiff_t>(small));
        std::vector<OPCHANDLE> rest(handles.begin() + static_cast<std::ptrdiff_t>(small), handles.end());
        clientSmall += PerHandleMicroseconds(
            few, [&](DWORD n, OPCHANDLE* h, HRESULT** e) { return group->SetClientHandles(n, h, clients.data(), e); });
        // a small call into the full group, then the rest in one call
        removeSmall +=
            PerHandleMicroseconds(few, [&](DWORD n, OPCHANDLE* h, HRESULT** e) { return group->RemoveItems(n, h, e); });
        if (!rest.empty())
            removeLarge += PerHandleMicroseconds(
                rest, [&](DWORD n, OPCHANDLE* h, HRESULT** e) { return group->RemoveItems(n, h, e); });
    }
    const double engine = engineTotal / rounds * 1e3;
    const double plain = bareTotal / rounds * 1e3;
    std::printf("AddItems of %zu new items across processes, %d rounds\n", count, rounds);
    std::printf("engine AddItems:                     %9.1f ms per call\n", engine);
    std::printf("bare call moving the same arrays:    %9.1f ms per call\n", plain);
    std::printf("ratio engine / bare:                 %9.2f   (goal: at most 2)\n", engine / plain);
    std::printf("SetClientHandles, %6zu handles:     %9.3f us per handle\n", small, clientSmall / rounds);
    std::printf("SetClientHandles, %6zu handles:     %9.3f us per handle\n", count, clientLarge / rounds);
    std::printf("RemoveItems,      %6zu handles:     %9.3f us per handle\n", small, removeSmall / rounds);
    std::printf("RemoveItems,      %6zu handles:     %9.3f us per handle\n", count - small, removeLarge / rounds);
    return 0;
}
