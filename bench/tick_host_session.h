#pragma once
// What the benchmarks against the tick host share: reaching the host, its main thread and that thread's CPU time,
// and the message loop that delivers the callbacks while they wait.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "OpcEngineDa.h"
#include "bench/opc_tick_host_ids.h"
#include "platform/win/com_ptr.h"
#include "tests/support/opc_client.h"

namespace benchsupport {

// Registers the host and creates a server object of it; false, with the reason printed, when either fails.
inline bool OpenTickHost(platform::TComPtr<IOPCServer>& server) {
    if (opcclient::RunProgram(opcclient::SiblingPath(OPC_TICK_HOST_EXE), L"/RegServer") != 0) {
        std::fprintf(stderr, "cannot register the tick host\n");
        return false;
    }
    if (FAILED(opcclient::CreateLocalServer(OPC_TICK_PROGID, server))) {
        std::fprintf(stderr, "cannot reach the tick host\n");
        return false;
    }
    return true;
}

// The host's main thread, which runs the engine: its id read as an item, through a group that goes again; 0 when
// it cannot be read.
inline DWORD HostMainThread(IOPCServer* server) {
    OPCHANDLE groupHandle = 0;
    DWORD revised = 0;
    platform::TComPtr<IOPCItemMgt> items;
    if (FAILED(server->AddGroup(L"main thread", FALSE, 1000, 0, nullptr, nullptr, 0x409, &groupHandle, &revised,
                                IID_IOPCItemMgt, reinterpret_cast<IUnknown**>(items.Out()))))
        return 0;
    DWORD thread = 0;
    std::wstring id = OPC_TICK_MAIN_THREAD;
    OPCITEMDEF def = {};
    def.szItemID = &id[0];
    OPCITEMRESULT* results = nullptr;
    HRESULT* errors = nullptr;
    platform::TComPtr<IOPCSyncIO> io;
    if (items->AddItems(1, &def, &results, &errors) == S_OK && SUCCEEDED(items.As(io))) {
        OPCHANDLE item = results[0].hServer;
        OPCITEMSTATE* states = nullptr;
        HRESULT* readErrors = nullptr;
        if (io->Read(OPC_DS_DEVICE, 1, &item, &states, &readErrors) == S_OK && V_VT(&states[0].vDataValue) == VT_I4)
            thread = static_cast<DWORD>(V_I4(&states[0].vDataValue));
        if (states) VariantClear(&states[0].vDataValue);
        CoTaskMemFree(states);
        CoTaskMemFree(readErrors);
    }
    CoTaskMemFree(results);
    CoTaskMemFree(errors);
    io.Reset();
    items.Reset();
    server->RemoveGroup(groupHandle, FALSE);
    return thread;
}

// Kernel and user time of the thread so far, in seconds; -1 when it cannot be read.
inline double ThreadCpuSeconds(HANDLE thread) {
    FILETIME created, ended, kernel, user;
    if (!GetThreadTimes(thread, &created, &ended, &kernel, &user)) return -1;
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

constexpr int kPumpTimedOut = -1;
constexpr int kPumpDone = -2;

// Delivers the thread's messages, the callbacks among them, until one of the handles is set (its index comes
// back), done() holds (kPumpDone) or the time is over (kPumpTimedOut).
template <class Done>
int PumpUntil(const std::vector<HANDLE>& handles, Done done, DWORD timeoutMs) {
    ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        if (done()) return kPumpDone;
        ULONGLONG now = GetTickCount64();
        if (now >= end) return kPumpTimedOut;
        DWORD wait = MsgWaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                                               static_cast<DWORD>(end - now), QS_ALLINPUT);
        if (wait - WAIT_OBJECT_0 < handles.size()) return static_cast<int>(wait - WAIT_OBJECT_0);
    }
}

// Delivers the thread's messages for the time.
inline void PumpFor(DWORD ms) {
    PumpUntil(
        {}, [] { return false; }, ms);
}

}  // namespace benchsupport
