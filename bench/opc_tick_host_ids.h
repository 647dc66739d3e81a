#pragma once
#include <windows.h>

#include <cmath>

// The tick host of the data-change benchmarks: the engine with an item server whose "Tick.<n>" items read as the
// moment of the read (VT_R8, microseconds of the performance counter, the same clock in every process), so every
// poll is a change; "Host.MainThread" reads as the id of the host's main thread. Its "Soak.<period_ms>.<n>" items
// change once every period, each at its own phase so that the changes spread evenly over the period, and read as
// the moment of their last change (VT_R8, the same clock): a client can tell from a value which change it is and
// how long it took to arrive.
// {3E7A1C94-6B2D-4F58-A1C3-7D9E0B4F2A66}
static const CLSID CLSID_TTickItems = {0x3E7A1C94, 0x6B2D, 0x4F58, {0xA1, 0xC3, 0x7D, 0x9E, 0x0B, 0x4F, 0x2A, 0x66}};
#define OPC_TICK_HOST_EXE L"opc_tick_host.exe"
#define OPC_TICK_PROGID L"opc_tick_host.TTickItems.1"
#define OPC_TICK_PREFIX "Tick."
#define OPC_TICK_MAIN_THREAD L"Host.MainThread"
#define OPC_SOAK_PREFIX "Soak."

inline double PerformanceMicroseconds() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

// The change schedule of the soak items: change k of item n happens at k x period - phase(n).
constexpr unsigned kSoakMaxPeriodMs = 0xFFFF;
constexpr unsigned kSoakMaxItems = 0x8000;

inline double SoakPhase(unsigned periodMs, unsigned n) {
    return periodMs * 1000.0 * static_cast<double>((n * 7919u) % 1000u) / 1000.0;
}
// The number of the last change of item n at the moment (microseconds).
inline long long SoakStep(unsigned periodMs, unsigned n, double moment) {
    return static_cast<long long>(std::floor((moment + SoakPhase(periodMs, n)) / (periodMs * 1000.0)));
}
inline double SoakChangeMoment(unsigned periodMs, unsigned n, long long step) {
    return static_cast<double>(step) * periodMs * 1000.0 - SoakPhase(periodMs, n);
}
// The change whose moment the item read as.
inline long long SoakStepOfValue(unsigned periodMs, unsigned n, double value) {
    return std::llround((value + SoakPhase(periodMs, n)) / (periodMs * 1000.0));
}
