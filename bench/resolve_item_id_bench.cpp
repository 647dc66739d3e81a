// ResolveItemId per id, over a device list of 2 and of 200,000 variables: the time must not grow with the list.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bridge/core/logger.h"
#include "bridge/server.h"
#include "opcserver/opc.h"

namespace {

// Times ResolveItemId on generated device lists of two sizes so that the two costs per id can be
// compared. For each size, Measure writes a device file and a list file naming it to the temp
// folder, builds a bridge::TServer from them, times handing that to the item server, then times
// the lookups. One item server serves both runs, so each run detaches its devices before they go
// out of scope.
class TQuietLogger : public bridge::TLogger {
public:
    void loguj_main(const std::string&) override {}
    void loguj_paket(const std::string&) override {}
};

std::string VariableName(int j) {
    // The number at the end keeps every name unique: j = 200000 gives Part3.Block2000.Var_200000.
    return "Part" + std::to_string(j % 7) + ".Block" + std::to_string(j / 100) + ".Var_" + std::to_string(j);
}

std::string DeviceFile(int variables) {
    std::string s =
        "[Main]\r\nCOMPort=5\r\nCOMPortTyp=0\r\nServerName=Plant\r\nPocetPromenych=" + std::to_string(variables) +
        "\r\nPocetTypu=1\r\nVerze=2\r\n[Typy]\r\n";
    s += "Nazev#1=REAL\r\nKonst#1=1\r\nOLEKonst#1=1\r\n[Promene]\r\n";
    for (int j = 1; j <= variables; ++j) {
        std::string n = std::to_string(j);
        s += "Nazev#" + n + "=" + VariableName(j) + "\r\nDatovyTyp#" + n + "=REAL\r\nAdresovani#" + n + "=KLValue\r\n";
    }
    return s;
}

void Write(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, before the caller goes on to
    // have the file read.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

double Now() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(f.QuadPart);
}

void Measure(opcserver::TVirlo80& itemServer, const std::string& folder, int variables) {
    const std::string tag = folder + "resolve_" + std::to_string(variables);
    Write(tag + ".ini", DeviceFile(variables));
    Write(tag + "_list.ini", "[MAIN]\r\nPocetDacto=1\r\nININame#0=" + tag + ".ini\r\n");
    TQuietLogger log;
    bridge::TServer devices(log, tag + "_list.ini");
    double t0 = Now();
    itemServer.SetDevices(&devices);
    const double indexTime = Now() - t0;

    // ids spread over the whole list, the last variable among them, each looked up many times
    std::vector<std::string> ids;
    // With 200000 variables, k = 999 gives 1 + 199999, the last one; with 2, only k = 999 reaches
    // the second. The prefix is the ServerName that DeviceFile writes.
    for (int k = 0; k < 1000; ++k)
        ids.push_back("Plant." + VariableName(1 + int((long long)k * (variables - 1) / 999)));
    const int rounds = 200;
    std::string extra;
    opcserver::TAccessRights rights = 3;
    DWORD sum = 0;
    t0 = Now();
    for (int r = 0; r < rounds; ++r)
        for (const std::string& id : ids) sum += itemServer.ResolveItemId(id, extra, rights);
    const double perId = (Now() - t0) / double(rounds * ids.size());
    itemServer.SetDevices(nullptr);
    // Printing the sum keeps the lookup results in use, so the timed calls cannot be optimised
    // away.
    std::printf("%7d variables: index built in %8.3f ms, ResolveItemId %7.1f ns per id (checksum %lu)\n", variables,
                indexTime * 1e3, perId * 1e9, static_cast<unsigned long>(sum));
    DeleteFileA((tag + ".ini").c_str());
    DeleteFileA((tag + "_list.ini").c_str());
}

}  // namespace

int main() {
    char temp[MAX_PATH + 1];
    if (!GetTempPathA(sizeof temp, temp)) return 1;
    auto itemServer = opcserver::TOpcItemServer::Create<opcserver::TVirlo80>();
    Measure(*itemServer, temp, 2);
    Measure(*itemServer, temp, 200000);
    return 0;
}
