#pragma once
// What the cross-process benchmarks against the items host of tests/opcserver share: the clock, and a server object
// with one group beside the host's bare object that does nothing but move the same arrays.
#include <windows.h>

#include <cstdio>
#include <string>

#include "OpcEngineDa.h"
#include "platform/win/com_ptr.h"
#include "tests/support/opc_client.h"
#include "tests/support/opcitems_host_ids.h"

namespace benchsupport {

inline double Now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Registers the host, creates its server object and the bare object of bareProgId, and adds an active group at the
// rate; false, with the reason printed, when any of it fails.
template <class Bare>
bool OpenItemsHost(const wchar_t* bareProgId, DWORD rate, platform::TComPtr<IOPCServer>& server,
                   platform::TComPtr<Bare>& bare, platform::TComPtr<IOPCItemMgt>& group) {
    std::wstring host = opcclient::SiblingPath(L"..\\tests\\opcserver\\" OPC_ITEMS_HOST_EXE);
    if (opcclient::RunProgram(host, L"/RegServer") != 0) {
        std::printf("cannot register %ls\n", host.c_str());
        return false;
    }
    HRESULT hr = opcclient::CreateLocalServer(OPC_ITEMS_PROGID, server);
    if (SUCCEEDED(hr)) hr = opcclient::CreateLocalServer(bareProgId, bare);
    if (FAILED(hr)) {
        std::printf("cannot create the items host's objects: 0x%08lX\n", static_cast<unsigned long>(hr));
        return false;
    }
    OPCHANDLE groupHandle = 0;
    DWORD revisedRate = 0;
    hr = server->AddGroup(L"Bench", TRUE, rate, 1, nullptr, nullptr, 0, &groupHandle, &revisedRate, IID_IOPCItemMgt,
                          reinterpret_cast<IUnknown**>(group.Out()));
    if (FAILED(hr)) {
        std::printf("AddGroup failed: 0x%08lX\n", static_cast<unsigned long>(hr));
        return false;
    }
    return true;
}

}  // namespace benchsupport
