// The soak: client processes, each with its groups of the tick host's soak items at one update rate, every item
// changing once per period, for a number of minutes. Prints each minute the host's memory (private bytes, working
// set) and its main thread's CPU; at the end, per client, the changes delivered against those made, the lost ones, the
// change-to-callback time (median, 99th percentile, longest) and the changes that came later than twice the update
// rate; then the drift of the host's private bytes after the settling minutes, PASS or FAIL against 5 %.
//   opc_soak_bench [--minutes M] [--clients C] [--groups G] [--items I] [--rate MS] [--period MS]
//   defaults: 30 minutes, 8 clients, 20 groups of 1000 items, 1000 ms, 4000 ms; the clients share the items.
// Needs opcproxy.dll registered; registers the tick host itself. Exit code 0 when every goal held, 3 when one failed.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "OpcEngineDa.h"
#include "bench/process_memory.h"
#include "bench/soak_settings.h"
#include "bench/tick_host_session.h"
#include "platform/win/com_init.h"
#include "platform/win/com_ptr.h"
#include "platform/win/handle.h"

namespace {

using benchsupport::TSoakResult;
using benchsupport::TSoakSettings;

constexpr double kMemoryGoal = 0.05;

struct TOptions {
    unsigned Minutes = 30;
    unsigned Clients = 8;
    TSoakSettings Soak;
};

bool ParseOptions(int argc, wchar_t** argv, TOptions& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        std::wstring name = argv[i];
        unsigned value = static_cast<unsigned>(_wtoi(argv[i + 1]));
        if (name == L"--minutes")
            o.Minutes = value;
        else if (name == L"--clients")
            o.Clients = value;
        else if (name == L"--groups")
            o.Soak.Groups = value;
        else if (name == L"--items")
            o.Soak.Items = value;
        else if (name == L"--rate")
            o.Soak.RateMs = value;
        else if (name == L"--period")
            o.Soak.PeriodMs = value;
        else
            return false;
    }
    const TSoakSettings& s = o.Soak;
    return argc % 2 == 1 && o.Minutes >= 1 && o.Clients >= 1 && o.Clients <= 32 && s.Groups >= 1 && s.Items >= 1 &&
           static_cast<unsigned long long>(s.Groups) * s.Items <= kSoakMaxItems && s.RateMs >= 20 &&
           s.PeriodMs >= 2 * s.RateMs && s.PeriodMs <= kSoakMaxPeriodMs;
}

// The index of a client that has ended, or -1.
int EndedClient(const std::vector<platform::THandle>& clients) {
    for (size_t i = 0; i < clients.size(); ++i)
        if (WaitForSingleObject(clients[i].get(), 0) == WAIT_OBJECT_0) return static_cast<int>(i);
    return -1;
}

// The drift of the samples from the settling minute on: largest distance from that minute's level and the change
// the least-squares line makes over the span, both as shares of that level.
struct TDrift {
    double Level = 0;
    double Largest = 0;
    double SlopeMbPerMinute = 0;
    double OverSpan = 0;
};

TDrift Drift(const std::vector<double>& samples, size_t from) {
    TDrift d;
    d.Level = samples[from];
    double n = static_cast<double>(samples.size() - from);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t m = from; m < samples.size(); ++m) {
        double x = static_cast<double>(m), y = samples[m];
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        d.Largest = std::max(d.Largest, std::fabs(y - d.Level) / d.Level);
    }
    d.SlopeMbPerMinute = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    d.OverSpan = d.SlopeMbPerMinute * (n - 1) / d.Level;
    return d;
}

const char* Verdict(bool good) { return good ? "PASS" : "FAIL"; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    TOptions o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: opc_soak_bench [--minutes M] [--clients C] [--groups G] [--items I] [--rate MS] "
                     "[--period MS]\n  groups x items at most %u, period at least twice the rate\n",
                     kSoakMaxItems);
        return 2;
    }
    const TSoakSettings& s = o.Soak;
    platform::TComInit com(COINIT_APARTMENTTHREADED);
    // Holding a server object of our own keeps the host running from the first client to the last.
    platform::TComPtr<IOPCServer> server;
    if (!benchsupport::OpenTickHost(server)) return 1;
    platform::THandle host(
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, opcclient::ProcessIdOf(OPC_TICK_HOST_EXE)));
    platform::THandle hostThread(
        OpenThread(THREAD_QUERY_INFORMATION, FALSE, benchsupport::HostMainThread(server.get())));
    benchsupport::TProcessMemory hostMemory(host.get(), opcclient::SiblingPath(OPC_TICK_HOST_EXE));
    benchsupport::TMemory memory;
    if (!host || !hostThread || !hostMemory.Sample(memory)) {
        std::fprintf(stderr, "cannot read the tick host's memory or its main thread's times\n");
        return 1;
    }

    DWORD self = GetCurrentProcessId();
    platform::THandle ready(
        CreateSemaphoreW(nullptr, 0, LONG(o.Clients), benchsupport::SoakObjectName(self, L"ready").c_str()));
    platform::THandle go(CreateEventW(nullptr, TRUE, FALSE, benchsupport::SoakObjectName(self, L"go").c_str()));
    platform::THandle stop(CreateEventW(nullptr, TRUE, FALSE, benchsupport::SoakObjectName(self, L"stop").c_str()));
    wchar_t temp[MAX_PATH];
    if (!ready || !go || !stop || !GetTempPathW(MAX_PATH, temp)) {
        std::fprintf(stderr, "cannot create the clients' events\n");
        return 1;
    }
    std::printf(
        "soak: %u clients x %u groups x %u items at %u ms, every item changing every %u ms, %u minutes; host memory "
        "from %s\n",
        o.Clients, s.Groups, s.Items, s.RateMs, s.PeriodMs, o.Minutes, hostMemory.Source());
    std::fflush(stdout);

    std::vector<platform::THandle> clients;
    std::vector<std::wstring> resultFiles;
    double setupFrom = PerformanceMicroseconds();
    for (unsigned c = 0; c < o.Clients; ++c) {
        resultFiles.push_back(std::wstring(temp) + L"opc_soak_" + std::to_wstring(self) + L"_" + std::to_wstring(c) +
                              L".txt");
        DeleteFileW(resultFiles.back().c_str());
        std::wstring command = L"\"" + opcclient::SiblingPath(OPC_SOAK_CLIENT_EXE) + L"\" " + std::to_wstring(c) +
                               L" " + std::to_wstring(s.Groups) + L" " + std::to_wstring(s.Items) + L" " +
                               std::to_wstring(s.RateMs) + L" " + std::to_wstring(s.PeriodMs) + L" " +
                               std::to_wstring(self) + L" \"" + resultFiles.back() + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info = {};
        if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
            std::fprintf(stderr, "cannot start client %u\n", c);
            SetEvent(stop.get());
            return 1;
        }
        CloseHandle(info.hThread);
        clients.emplace_back(info.hProcess);
    }
    for (unsigned readyCount = 0; readyCount < o.Clients;) {
        if (benchsupport::PumpUntil(
                {ready.get()}, [] { return false; }, 1000) == 0) {
            ++readyCount;
            continue;
        }
        int ended = EndedClient(clients);
        if (ended >= 0 || PerformanceMicroseconds() - setupFrom > 600e6) {
            std::fprintf(stderr, ended >= 0 ? "client %d ended during its setup\n" : "the setup took over 10 minutes\n",
                         ended);
            SetEvent(stop.get());
            return 1;
        }
    }
    hostMemory.Sample(memory);
    std::printf("setup: %.1f s; host private bytes %.1f MB, working set %.1f MB\n",
                (PerformanceMicroseconds() - setupFrom) / 1e6, memory.PrivateMb, memory.WorkingSetMb);
    std::fflush(stdout);

    std::vector<double> privateMb{memory.PrivateMb}, workingMb{memory.WorkingSetMb};
    double cpuFrom = benchsupport::ThreadCpuSeconds(hostThread.get()), cpuLast = cpuFrom;
    ULONGLONG from = GetTickCount64();
    SetEvent(go.get());
    int ended = -1;
    for (unsigned m = 1; m <= o.Minutes && ended < 0; ++m) {
        for (ULONGLONG now = GetTickCount64(); now < from + m * 60000ULL && (ended = EndedClient(clients)) < 0;
             now = GetTickCount64())
            benchsupport::PumpFor(static_cast<DWORD>(std::min<ULONGLONG>(1000, from + m * 60000ULL - now)));
        if (ended >= 0) break;
        hostMemory.Sample(memory);
        double cpu = benchsupport::ThreadCpuSeconds(hostThread.get());
        privateMb.push_back(memory.PrivateMb);
        workingMb.push_back(memory.WorkingSetMb);
        std::printf(
            "minute %2u: host private bytes %.1f MB, working set %.1f MB, main thread CPU %.1f %% of one core\n", m,
            memory.PrivateMb, memory.WorkingSetMb, 100.0 * (cpu - cpuLast) / 60.0);
        std::fflush(stdout);
        cpuLast = cpu;
    }
    SetEvent(stop.get());
    double windowSeconds = static_cast<double>(GetTickCount64() - from) / 1000.0;
    if (ended >= 0) {
        std::printf("client %d ended before the end of the soak\n", ended);
        return 1;
    }
    std::printf("host main thread CPU over the soak: %.1f %% of one core\n",
                100.0 * (cpuLast - cpuFrom) / windowSeconds);

    bool changesGood = true, onTime = true;
    benchsupport::TSoakFigures total;
    for (unsigned c = 0; c < o.Clients; ++c) {
        TSoakResult r;
        DWORD exitCode = 1;
        if (WaitForSingleObject(clients[c].get(), 120000) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(clients[c].get(), &exitCode) || exitCode != 0 || !ReadSoakResult(resultFiles[c], r)) {
            std::printf("client %u: no result (exit code %lu)\n", c, static_cast<unsigned long>(exitCode));
            changesGood = onTime = false;
            continue;
        }
        DeleteFileW(resultFiles[c].c_str());
        const benchsupport::TSoakFigures& f = r.Figures;
        unsigned long long lost = f.Expected > f.Delivered ? f.Expected - f.Delivered : 0;
        std::printf(
            "client %u: %llu of %llu changes delivered, %llu lost, %llu repeated, %llu out of order, %llu bad; "
            "%llu callbacks; change to callback median %.0f ms, 99th percentile %.0f ms, longest %.0f ms; %llu later "
            "than %u ms\n",
            c, f.Delivered, f.Expected, lost, f.Repeated, f.Backwards, f.Bad, f.Callbacks, r.MedianUs / 1000,
            r.P99Us / 1000, r.MaxUs / 1000, f.Late, 2 * s.RateMs);
        changesGood =
            changesGood && lost == 0 && f.Delivered == f.Expected && f.Repeated == 0 && f.Backwards == 0 && f.Bad == 0;
        onTime = onTime && f.Late == 0;
        total.Expected += f.Expected;
        total.Delivered += f.Delivered;
        total.Late += f.Late;
        total.Callbacks += f.Callbacks;
    }
    // One callback per group and tick is due while every tick finds changes; fewer means ticks that never came.
    std::printf("callbacks: %.1f per second of %.1f due\n", static_cast<double>(total.Callbacks) / windowSeconds,
                o.Clients * s.Groups * 1000.0 / s.RateMs);
    std::printf("changes: %llu of %llu delivered: %s (no change lost)\n", total.Delivered, total.Expected,
                Verdict(changesGood));
    std::printf("on time: %llu changes later than %u ms: %s\n", total.Late, 2 * s.RateMs, Verdict(onTime));

    // Short soaks settle for half their minutes; there are always at least two samples from there on.
    size_t settle = o.Minutes >= 6 ? 3 : o.Minutes / 2;
    TDrift p = Drift(privateMb, settle), w = Drift(workingMb, settle);
    bool memoryGood = p.Largest <= kMemoryGoal && std::fabs(p.OverSpan) <= kMemoryGoal;
    std::printf(
        "memory after minute %zu: private bytes %.1f MB, at most %.1f %% away, slope %+.3f MB/min (%+.1f %% over %zu "
        "minutes); working set %.1f MB, at most %.1f %% away, slope %+.3f MB/min: %s (flat within 5 %%)\n",
        settle, p.Level, 100 * p.Largest, p.SlopeMbPerMinute, 100 * p.OverSpan, privateMb.size() - 1 - settle, w.Level,
        100 * w.Largest, w.SlopeMbPerMinute, Verdict(memoryGood));
    return changesGood && onTime && memoryGood ? 0 : 3;
}
