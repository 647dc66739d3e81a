#pragma once
#include <windows.h>

// The tick host of the data-change benchmark: the engine with an item server whose "Tick.<n>" items read as the
// moment of the read (VT_R8, microseconds of the performance counter, the same clock in every process), so every
// poll is a change; "Host.MainThread" reads as the id of the host's main thread.
// {3E7A1C94-6B2D-4F58-A1C3-7D9E0B4F2A66}
static const CLSID CLSID_TTickItems = {0x3E7A1C94, 0x6B2D, 0x4F58, {0xA1, 0xC3, 0x7D, 0x9E, 0x0B, 0x4F, 0x2A, 0x66}};
#define OPC_TICK_HOST_EXE L"opc_tick_host.exe"
#define OPC_TICK_PROGID L"opc_tick_host.TTickItems.1"
#define OPC_TICK_PREFIX "Tick."
#define OPC_TICK_MAIN_THREAD L"Host.MainThread"

inline double PerformanceMicroseconds() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}
