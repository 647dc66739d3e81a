// Load time of the device list and its device files, as the server does it at start.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bridge/core/logger.h"
#include "bridge/server.h"

namespace {

// Drops every line, so that writing a log adds nothing to the measured load time.
class TQuietLogger : public bridge::TLogger {
public:
    void loguj_main(const std::string&) override {}
    void loguj_paket(const std::string&) override {}
};

// Text of one device file with its three sections. Types and variables are numbered from 1, and
// the number after # ties the keys of one entry together.
std::string DeviceFile(int variables) {
    std::string s = "[Main]\r\nCOMPort=5\r\nBaudrate=9600\r\nCOMPortTyp=0\r\nServerName=Plant\r\nCisloStanice=1\r\n";
    s += "PocetPromenych=" + std::to_string(variables) + "\r\nPocetTypu=6\r\nVerze=2\r\nTimeout=1000\r\n[Typy]\r\n";
    const char* names[] = {"STEP", "REAL", "TIME", "DELTATIME", "DELTATIMELONG", "DATE"};
    for (int k = 1; k <= 6; ++k) {
        std::string n = std::to_string(k);
        // Konst# runs from 0 to 5, while OLEKonst# wraps at 5 and gives 1, 2, 3, 4, 0, 1.
        s += "Nazev#" + n + "=" + names[k - 1] + "\r\nKonst#" + n + "=" + std::to_string(k - 1) + "\r\nOLEKonst#" + n +
             "=" + std::to_string(k % 5) + "\r\n";
    }
    s += "[Promene]\r\n";
    for (int j = 1; j <= variables; ++j) {
        // For j = 205 the entry is Part2.Block2.Var_205 at address 615, a REAL with KLValue,
        // priority 2 and r/w access.
        std::string n = std::to_string(j);
        s += "Nazev#" + n + "=Part" + std::to_string(j % 7) + ".Block" + std::to_string(j / 100) + ".Var_" + n + "\r\n";
        // The remainder keeps the address within 16 bits: j = 21845 gives 65535 and j = 21846
        // starts over at 2. As 3 and 65536 have no common factor, no address repeats within the
        // 40000 variables used here.
        s += "Adresa#" + n + "=" + std::to_string(j * 3 % 65536) + "\r\n";
        s += "Minimum#" + n + "=0\r\nMaximum#" + n + "=1000\r\n";
        s += "DatovyTyp#" + n + "=" + names[j % 6] + "\r\n";
        s += "Adresovani#" + n + "=" + (j % 2 ? "KLValue" : "PAValue") + "\r\n";
        s += "Priorita#" + n + "=" + std::to_string(j % 3 + 1) + "\r\n";
        s += "Pristup#" + n + "=" + (j % 4 ? "r/w" : "r") + "\r\n";
        s += "DactoNazev#" + n + "=P" + std::to_string(j % 7) + ".B:" + n + "\r\n";
    }
    return s;
}

// Binary mode keeps each \r\n as it is; text mode would write an extra \r. The stream is a
// temporary, so the file is closed when the statement ends.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(to.QuadPart - from.QuadPart) / double(f.QuadPart);
}

// Each run loads files it has not read before, so the platform's profile cache does not help. The platform parses
// a file again on every call while it is younger than about two seconds; the server reads files written long
// before its start, so the files age first unless fresh is asked for.
struct TResult {
    double first;
    double median;
    // Variables found over all devices, taken from the last run; it shows that the load really
    // read the entries.
    size_t variables;
};

// Writes the files of all runs first, waits once, then times one server construction per run. The
// tag goes into every file name and keeps the cases apart.
TResult Measure(const std::string& folder, const char* tag, int devices, int variables, int runs, bool fresh) {
    std::string content = DeviceFile(variables);
    std::vector<std::string> lists;
    std::vector<std::string> written;
    for (int run = 0; run < runs; ++run) {
        std::string list = "[MAIN]\r\nPocetDacto=" + std::to_string(devices) + "\r\n";
        for (int d = 0; d < devices; ++d) {
            std::string path = folder + tag + "_" + std::to_string(run) + "_" + std::to_string(d) + ".ini";
            Write(path, content);
            written.push_back(path);
            // Devices are numbered from 0 in the list, unlike the entries within a device file,
            // which start at 1.
            list += "ININame#" + std::to_string(d) + "=" + path + "\r\n";
        }
        lists.push_back(folder + tag + "_" + std::to_string(run) + "_list.ini");
        Write(lists.back(), list);
        written.push_back(lists.back());
    }
    // One wait serves all runs: even the file written last is then older than the two seconds.
    if (!fresh) Sleep(2500);

    TResult r{0, 0, 0};
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        TQuietLogger log;
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        size_t loaded = 0;
        {
            // Only the constructor is timed. The clock is read as soon as it returns, so neither
            // the counting nor the destructor at the end of this block is included.
            bridge::TServer server(log, lists[run]);
            QueryPerformanceCounter(&t1);
            for (auto& device : server.Devices) loaded += device->Variables.size();
        }
        double s = Seconds(t0, t1);
        // Kept before the sort below, which loses the order of the runs.
        if (run == 0) r.first = s;
        times.push_back(s);
        r.variables = loaded;
    }
    std::sort(times.begin(), times.end());
    // With 7 runs this is the fourth shortest; for an even number it would be the upper of the two
    // middle times.
    r.median = times[times.size() / 2];
    for (const std::string& path : written) DeleteFileA(path.c_str());
    return r;
}

// What the platform alone takes for the same files: the three section reads per file and nothing else.
double ProfileCallsOnly(const std::string& folder, int devices, int variables) {
    std::string content = DeviceFile(variables);
    std::vector<std::string> paths;
    for (int d = 0; d < devices; ++d) {
        paths.push_back(folder + "floor_" + std::to_string(d) + ".ini");
        Write(paths.back(), content);
    }
    Sleep(2500);
    // A section is never longer than the whole file, so this size lets each read return its
    // section uncut.
    std::vector<char> buffer(content.size() + 64);
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    for (const std::string& path : paths) {
        // The file spells the first section [Main]; the platform ignores case in section names.
        for (const char* section : {"MAIN", "Typy", "Promene"}) {
            GetPrivateProfileSectionA(section, buffer.data(), static_cast<DWORD>(buffer.size()), path.c_str());
        }
    }
    QueryPerformanceCounter(&t1);
    for (const std::string& path : paths) DeleteFileA(path.c_str());
    return Seconds(t0, t1);
}

}  // namespace

int main() {
    char base[MAX_PATH + 1];
    GetTempPathA(sizeof base, base);
    // The temp path already ends in a backslash. The process id keeps two benchmarks running at
    // once out of each other's files.
    std::string folder = std::string(base) + "device_load_bench_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);

    struct {
        const char* what;
        const char* tag;
        int devices;
        int variables;
        bool fresh;
    } cases[] = {
        {"1 device file, 20000 variables", "v20k", 1, 20000, false},
        {"1 device file, 40000 variables", "v40k", 1, 40000, false},
        {"64 device files, 500 variables each", "d64", 64, 500, false},
        {"  the same, files just written", "d64f", 64, 500, true},
        {"  20000 variables, file just written", "v20kf", 1, 20000, true},
    };
    std::printf("%-40s %10s %10s %10s\n", "case", "variables", "first s", "median s");
    double t20 = 0, t40 = 0;
    for (const auto& c : cases) {
        TResult r = Measure(folder, c.tag, c.devices, c.variables, 7, c.fresh);
        std::printf("%-40s %10u %10.3f %10.3f\n", c.what, static_cast<unsigned>(r.variables), r.first, r.median);
        // The fresh case also has 20000 variables and comes later in the table; without the second
        // condition it would replace the aged figure.
        if (c.variables == 20000 && !c.fresh) t20 = r.median;
        if (c.variables == 40000 && !c.fresh) t40 = r.median;
    }
    // Medians of 0.100 s and 0.210 s print 2.10. The check keeps a zero time from being the
    // divisor.
    if (t20 > 0) std::printf("40000 / 20000 variables: %.2f (linear: 2)\n", t40 / t20);

    std::printf("%-40s %10u %10.3f\n", "  its profile calls alone, 64 x 500", 32000u,
                ProfileCallsOnly(folder, 64, 500));
    std::printf("%-40s %10u %10.3f\n", "  its profile calls alone, 1 x 40000", 40000u,
                ProfileCallsOnly(folder, 1, 40000));

    // the devices alone: 64 entries without a file, so only their creation counts
    {
        std::string list = folder + "empty_list.ini";
        Write(list, "[MAIN]\r\nPocetDacto=64\r\n");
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
    // Both counts claim 2^31-1 entries, yet the file holds a single variable name and no type
    // section.
    Write(huge, "[MAIN]\r\nPocetPromenych=2147483647\r\nPocetTypu=2147483647\r\n[Promene]\r\nNazev#1=a\r\n");
    std::string list = folder + "huge_list.ini";
    std::string listText = "[MAIN]\r\nPocetDacto=2147483647\r\n";
    // All 256 entries name the same file, so one small file is enough, and the device count is as
    // far above the lines present as the counts inside it.
    for (int d = 0; d < 256; ++d) listText += "ININame#" + std::to_string(d) + "=" + huge + "\r\n";
    Write(list, listText);
    Sleep(2500);
    TQuietLogger log;
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    size_t loaded = 0;
    {
        bridge::TServer server(log, list);
        QueryPerformanceCounter(&t1);
        // Adds up what was really kept: one variable for each of 256 devices would give 256.
        for (auto& device : server.Devices) loaded += device->Variables.size();
    }
    std::printf("%-40s %10u %10.3f\n", "256 devices, counts 2^31-1, 1 entry", static_cast<unsigned>(loaded),
                Seconds(t0, t1));
    DeleteFileA(huge.c_str());
    DeleteFileA(list.c_str());
    // The platform removes only an empty folder, so this has to follow every DeleteFileA.
    RemoveDirectoryA(folder.c_str());
    return 0;
}
