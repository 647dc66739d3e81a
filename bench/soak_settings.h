#pragma once
// What the soak launcher hands each of its clients on the command line, and the figures a client hands back in its
// result file: the one place where both ends of those texts are written.
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/soak_tally.h"

namespace benchsupport {

#define OPC_SOAK_CLIENT_EXE L"opc_soak_client.exe"

struct TSoakSettings {
    unsigned Groups = 20;
    unsigned Items = 1000;  // per group
    unsigned RateMs = 1000;
    unsigned PeriodMs = 4000;
};

// The launcher's named objects, told apart by its process id: clients count the ready semaphore up once all their
// items have a value, then wait for the go event, measure until the stop event.
inline std::wstring SoakObjectName(DWORD launcher, const wchar_t* what) {
    return L"opc_soak_" + std::to_wstring(launcher) + L"_" + what;
}

struct TSoakResult {
    TSoakFigures Figures;
    double MedianUs = 0;
    double P99Us = 0;
    double MaxUs = 0;
};

inline bool WriteSoakResult(const std::wstring& path, const TSoakResult& r) {
    FILE* file = _wfopen(path.c_str(), L"w");
    if (!file) return false;
    const TSoakFigures& f = r.Figures;
    int written = std::fprintf(file, "%llu %llu %llu %llu %llu %llu %llu %.1f %.1f %.1f\n", f.Expected, f.Delivered,
                               f.Repeated, f.Backwards, f.Bad, f.Late, f.Callbacks, r.MedianUs, r.P99Us, r.MaxUs);
    return std::fclose(file) == 0 && written > 0;
}

inline bool ReadSoakResult(const std::wstring& path, TSoakResult& r) {
    FILE* file = _wfopen(path.c_str(), L"r");
    if (!file) return false;
    TSoakFigures& f = r.Figures;
    unsigned long long v[7] = {};
    int read = std::fscanf(file, "%llu %llu %llu %llu %llu %llu %llu %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4],
                           &v[5], &v[6], &r.MedianUs, &r.P99Us, &r.MaxUs);
    std::fclose(file);
    f.Expected = v[0];
    f.Delivered = v[1];
    f.Repeated = v[2];
    f.Backwards = v[3];
    f.Bad = v[4];
    f.Late = v[5];
    f.Callbacks = v[6];
    return read == 10;
}

}  // namespace benchsupport
