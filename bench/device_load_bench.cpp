// Load time of the device list and its device files, as the server does it at start, against the platform's own
// section reads of the same files (the floor of a load): their ratio, and how the time grows with the variables.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/plant_device_file.h"
#include "bridge/core/logger.h"
#include "bridge/server.h"

namespace {

// Drops every line, so that writing a log adds nothing to the measured load time.
class TQuietLogger : public bridge::TLogger {
public:
    void loguj_main(const std::string&) override {}
    void loguj_paket(const std::string&) override {}
};

std::string DeviceFile(int variables) {
    return benchsupport::PlantDeviceFile(
        "COMPort=5\r\nBaudrate=9600\r\nCOMPortTyp=0\r\nServerName=Plant\r\nCisloStanice=1\r\n", variables);
}

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(to.QuadPart - from.QuadPart) / double(f.QuadPart);
}

// Each run loads files it has not read before, so the platform's profile cache does not help. The platform parses
// a file again on every call while it is younger than about two seconds; the server reads files written long
// before its start, so the files age first unless fresh is asked for. Aged files are also read by the platform
// alone, the three section reads per file and nothing else, each run right after its load on files of its own
// (so that both see the machine alike): the floor of a load. The platform's copy of those is let go of afterwards,
// outside the time, so that runs of large files do not pile up copies of them.
struct TResult {
    double first;
    double median;
    double floor;  // 0 for fresh files
    // Variables found over all devices, taken from the last run; it shows that the load really
    // read the entries.
    size_t variables;
};

double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

TResult Measure(const std::string& folder, const char* tag, int devices, int variables, int runs, bool fresh) {
    std::string content = DeviceFile(variables);
    std::vector<std::string> lists;
    std::vector<std::vector<std::string>> floorPaths(runs);
    std::vector<std::string> written;
    for (int run = 0; run < runs; ++run) {
        std::string list = "[MAIN]\r\nPocetDacto=" + std::to_string(devices) + "\r\n";
        for (int d = 0; d < devices; ++d) {
            std::string path = folder + tag + "_" + std::to_string(run) + "_" + std::to_string(d) + ".ini";
            benchsupport::WriteFileBytes(path, content);
            written.push_back(path);
            list += "ININame#" + std::to_string(d) + "=" + path + "\r\n";
            if (!fresh) {
                floorPaths[run].push_back(folder + tag + "_floor_" + std::to_string(run) + "_" + std::to_string(d) +
                                          ".ini");
                benchsupport::WriteFileBytes(floorPaths[run].back(), content);
                written.push_back(floorPaths[run].back());
            }
        }
        lists.push_back(folder + tag + "_" + std::to_string(run) + "_list.ini");
        benchsupport::WriteFileBytes(lists.back(), list);
        written.push_back(lists.back());
    }
    if (!fresh) Sleep(2500);

    TResult r{0, 0, 0, 0};
    std::vector<double> times, floors;
    std::vector<char> buffer(content.size() + 64, 1);
    for (int run = 0; run < runs; ++run) {
        TQuietLogger log;
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        size_t loaded = 0;
        {
            bridge::TServer server(log, lists[run]);
            QueryPerformanceCounter(&t1);
            for (auto& device : server.Devices) loaded += device->Variables.size();
        }
        double s = Seconds(t0, t1);
        if (run == 0) r.first = s;
        times.push_back(s);
        r.variables = loaded;
        if (fresh) continue;
        QueryPerformanceCounter(&t0);
        for (const std::string& path : floorPaths[run]) {
            for (const char* section : {"MAIN", "Typy", "Promene"}) {
                GetPrivateProfileSectionA(section, buffer.data(), static_cast<DWORD>(buffer.size()), path.c_str());
            }
        }
        QueryPerformanceCounter(&t1);
        floors.push_back(Seconds(t0, t1));
        for (const std::string& path : floorPaths[run])
            WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());
    }
    r.median = Median(times);
    if (!fresh) r.floor = Median(floors);
    for (const std::string& path : written) DeleteFileA(path.c_str());
    return r;
}

}  // namespace

int main() {
    char base[MAX_PATH + 1];
    GetTempPathA(sizeof base, base);
    std::string folder = std::string(base) + "device_load_bench_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);

    struct {
        const char* what;
        const char* tag;
        int devices;
        int variables;
        bool fresh;
        int runs;
    } cases[] = {
        {"1 device file, 20000 variables", "v20k", 1, 20000, false, 7},
        {"1 device file, 40000 variables", "v40k", 1, 40000, false, 7},
        {"1 device file, 200000 variables", "v200k", 1, 200000, false, 3},
        {"64 device files, 500 variables each", "d64", 64, 500, false, 7},
        {"  the same, files just written", "d64f", 64, 500, true, 7},
        {"  20000 variables, file just written", "v20kf", 1, 20000, true, 7},
    };
    // the platform's own reads of the same files, the floor of a load: the load's cost against them
    std::printf("%-40s %10s %10s %10s %10s %8s\n", "case", "variables", "first s", "median s", "reads s", "ratio");
    double t20 = 0, t40 = 0, t200 = 0;
    for (const auto& c : cases) {
        TResult r = Measure(folder, c.tag, c.devices, c.variables, c.runs, c.fresh);
        std::printf("%-40s %10u %10.3f %10.3f", c.what, static_cast<unsigned>(r.variables), r.first, r.median);
        if (!c.fresh) std::printf(" %10.3f %8.2f", r.floor, r.median / r.floor);
        std::printf("\n");
        if (c.devices == 1 && !c.fresh) {
            if (c.variables == 20000) t20 = r.median;
            if (c.variables == 40000) t40 = r.median;
            if (c.variables == 200000) t200 = r.median;
        }
    }
    if (t20 > 0) {
        std::printf("growth: 40000 / 20000 variables %.2f (linear: 2), 200000 / 20000 variables %.2f (linear: 10)\n",
                    t40 / t20, t200 / t20);
    }

    // the devices alone: 64 entries without a file, so only their creation counts
    {
        std::string list = folder + "empty_list.ini";
        benchsupport::WriteFileBytes(list, "[MAIN]\r\nPocetDacto=64\r\n");
        Sleep(2500);
        TQuietLogger log;
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        {
            bridge::TServer server(log, list);
            QueryPerformanceCounter(&t1);
        }
        std::printf("%-40s %10u %10.3f\n", "64 devices without files", 0u, Seconds(t0, t1));
        DeleteFileA(list.c_str());
    }

    // a count far above the lines present: cut down, and no gigabytes
    std::string huge = folder + "huge.ini";
    benchsupport::WriteFileBytes(
        huge, "[MAIN]\r\nPocetPromenych=2147483647\r\nPocetTypu=2147483647\r\n[Promene]\r\nNazev#1=a\r\n");
    std::string list = folder + "huge_list.ini";
    std::string listText = "[MAIN]\r\nPocetDacto=2147483647\r\n";
    for (int d = 0; d < 256; ++d) listText += "ININame#" + std::to_string(d) + "=" + huge + "\r\n";
    benchsupport::WriteFileBytes(list, listText);
    Sleep(2500);
    TQuietLogger log;
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    size_t loaded = 0;
    {
        bridge::TServer server(log, list);
        QueryPerformanceCounter(&t1);
        for (auto& device : server.Devices) loaded += device->Variables.size();
    }
    std::printf("%-40s %10u %10.3f\n", "256 devices, counts 2^31-1, 1 entry", static_cast<unsigned>(loaded),
                Seconds(t0, t1));
    DeleteFileA(huge.c_str());
    DeleteFileA(list.c_str());
    RemoveDirectoryA(folder.c_str());
    return 0;
}
