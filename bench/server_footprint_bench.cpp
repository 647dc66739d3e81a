// dactoserver at plant scale: the real program started with generated device files (10 of 20,000 variables by
// default, each device a TCP client of a listener here that takes its requests and never answers). Prints the time
// from the program's start to the first request of each device, the last one of them above all; the server's
// resident size against that of the same devices with one variable each, in bytes per variable; the same after a
// client's first browse call has built the browse tree and after a full browse of every id. Then, in this process,
// where the bytes go: the devices' records (their text block apart), the item server's index and the browse tree,
// each measured as the growth of this process's resident size.
//   server_footprint_bench [devices [variables]]
// Run under Wine with a display and the proxy/stub DLL registered; the program copy registers itself.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "OpcEngineDa.h"
#include "bench/plant_device_file.h"
#include "bench/process_memory.h"
#include "bridge/core/logger.h"
#include "bridge/server.h"
#include "opcserver/OpcEngineServer_Namespace.h"
#include "opcserver/opc.h"
#include "platform/win/com_init.h"
#include "platform/win/com_ptr.h"
#include "platform/win/handle.h"
#include "platform/win/program_path.h"
#include "platform/win/task_mem.h"
#include "platform/win/text.h"
#include "tests/support/child_process.h"
#include "tests/support/opc_client.h"

namespace {

class TQuietLogger : public bridge::TLogger {
public:
    void loguj_main(const std::string&) override {}
    void loguj_paket(const std::string&) override {}
};

double Now() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(f.QuadPart);
}

// The types of the device files the configurator writes, each variable of one in turn: a sixth of them strings.
std::string DeviceFile(int device, int variables, int port) {
    return benchsupport::PlantDeviceFile(
        "COMPortTyp=1\r\nCOMPortIP=127.0.0.1\r\nCOMPortSocket=" + std::to_string(port) + "\r\nServerName=Dev" +
            std::to_string(device) + "\r\nCisloStanice=1\r\n",
        variables);
}

// One listener per device on 127.0.0.1; the time of the first bytes that reach each.
class TListeners {
public:
    explicit TListeners(int count) {
        for (int i = 0; i < count; ++i) {
            SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            sockaddr_in a = {};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
            listen(s, 4);
            int size = sizeof a;
            getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
            listeners_.push_back(s);
            ports_.push_back(ntohs(a.sin_port));
        }
        Reset();
    }
    ~TListeners() {
        for (SOCKET s : listeners_) closesocket(s);
        Reset();
    }
    int Port(int i) const { return ports_[size_t(i)]; }
    void Reset() {
        for (SOCKET s : clients_)
            if (s != INVALID_SOCKET) closesocket(s);
        clients_.assign(listeners_.size(), INVALID_SOCKET);
        first_.assign(listeners_.size(), 0);
    }
    // Takes connections and bytes for up to timeout seconds, until every device has sent; false when one has not.
    bool WaitForAll(double timeout) {
        const double end = Now() + timeout;
        while (Now() < end) {
            if (std::count(first_.begin(), first_.end(), 0.0) == 0) return true;
            fd_set set;
            FD_ZERO(&set);
            for (size_t i = 0; i < listeners_.size(); ++i)
                FD_SET(clients_[i] == INVALID_SOCKET ? listeners_[i] : clients_[i], &set);
            timeval wait = {0, 100000};
            if (select(0, &set, nullptr, nullptr, &wait) <= 0) continue;
            for (size_t i = 0; i < listeners_.size(); ++i) {
                if (clients_[i] == INVALID_SOCKET) {
                    if (FD_ISSET(listeners_[i], &set)) clients_[i] = accept(listeners_[i], nullptr, nullptr);
                } else if (FD_ISSET(clients_[i], &set)) {
                    char bytes[4096];
                    if (recv(clients_[i], bytes, sizeof bytes, 0) > 0 && first_[i] == 0) first_[i] = Now();
                }
            }
        }
        return false;
    }
    double First(int i) const { return first_[size_t(i)]; }

private:
    std::vector<SOCKET> listeners_, clients_;
    std::vector<int> ports_;
    std::vector<double> first_;
};

struct TRun {
    double LastFirstPoll = 0;   // s from the start
    double FirstFirstPoll = 0;  // s from the start
    double LoadedMb = 0, TreeMb = 0, BrowsedMb = 0;
    size_t Browsed = 0;
};

// The resident size once it has stayed within 0.2 % for 2 s (at most 20 s).
double SettledMb(const benchsupport::TProcessMemory& memory) {
    double last = 0;
    int steady = 0;
    for (int i = 0; i < 80 && steady < 8; ++i) {
        Sleep(250);
        benchsupport::TMemory m;
        if (!memory.Sample(m)) continue;
        steady = last > 0 && std::abs(m.WorkingSetMb - last) < last * 0.002 ? steady + 1 : 0;
        last = m.WorkingSetMb;
    }
    return last;
}

BOOL CALLBACK CloseWindowOf(HWND window, LPARAM processId) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == static_cast<DWORD>(processId)) PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

bool RunServer(const std::wstring& program, TListeners& listeners, int devices, bool browse, TRun& run) {
    listeners.Reset();
    const double start = Now();
    testsupport::TChildProcess process = testsupport::TChildProcess::Start(L"\"" + program + L"\"");
    if (!process) {
        std::printf("cannot start %ls\n", program.c_str());
        return false;
    }
    bool ok = listeners.WaitForAll(300);
    if (!ok) std::printf("not every device sent a request within 300 s\n");
    run.FirstFirstPoll = 1e9;
    for (int i = 0; i < devices; ++i) {
        run.LastFirstPoll = std::max(run.LastFirstPoll, listeners.First(i) - start);
        run.FirstFirstPoll = std::min(run.FirstFirstPoll, listeners.First(i) - start);
    }
    // past the start line and the move to the tray
    while (Now() - start < 8) Sleep(100);
    const benchsupport::TProcessMemory memory(process.Handle(), program);
    run.LoadedMb = SettledMb(memory);
    if (ok && browse) {
        platform::TComPtr<IOPCServer> server;
        platform::TComPtr<IOPCBrowseServerAddressSpace> space;
        HRESULT hr = opcclient::CreateLocalServer(L"dactoserver.TVirlo80.1", server);
        if (SUCCEEDED(hr)) hr = server->QueryInterface(IID_IOPCBrowseServerAddressSpace, space.OutVoid());
        if (SUCCEEDED(hr)) hr = space->ChangeBrowsePosition(OPC_BROWSE_DOWN, L"Dev0");
        if (FAILED(hr)) {
            std::printf("browse failed: 0x%08lX\n", static_cast<unsigned long>(hr));
        } else {
            run.TreeMb = SettledMb(memory);
            space->ChangeBrowsePosition(OPC_BROWSE_TO, L"");
            platform::TComPtr<IEnumString> names;
            if (SUCCEEDED(space->BrowseOPCItemIDs(OPC_FLAT, L"", VT_EMPTY, 0, names.Out()))) {
                LPOLESTR got[1000];
                ULONG fetched = 0;
                while (names->Next(1000, got, &fetched), fetched > 0) {
                    for (ULONG i = 0; i < fetched; ++i) CoTaskMemFree(got[i]);
                    run.Browsed += fetched;
                }
            }
            names.Reset();
            run.BrowsedMb = SettledMb(memory);
        }
    }
    EnumWindows(CloseWindowOf, static_cast<LPARAM>(process.Id()));
    process.Wait(30000);
    return ok;
}

double OwnMb() {
    static const benchsupport::TProcessMemory memory(GetCurrentProcess(), platform::ProgramPath());
    Sleep(500);
    benchsupport::TMemory m;
    memory.Sample(m);
    return m.WorkingSetMb;
}

}  // namespace

int main(int argc, char** argv) {
    const int devices = argc > 1 ? std::atoi(argv[1]) : 10;
    const int variables = argc > 2 ? std::atoi(argv[2]) : 20000;
    if (devices < 1 || devices > 256 || variables < 2) {
        std::printf("usage: server_footprint_bench [devices (1-256) [variables per device (2 or more)]]\n");
        return 2;
    }
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;
    platform::TComInit com(COINIT_APARTMENTTHREADED);

    char temp[MAX_PATH + 1];
    GetTempPathA(sizeof temp, temp);
    const std::string folder = std::string(temp) + "server_footprint_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::wstring program = platform::WideFromAnsi(folder + "dactoserver.exe");
    if (!CopyFileW(opcclient::SiblingPath(L"dactoserver.exe").c_str(), program.c_str(), FALSE)) {
        std::printf("no dactoserver.exe beside this program\n");
        return 1;
    }
    TListeners listeners(devices);
    auto writeFiles = [&](const char* tag, int count) {
        std::string list = "[MAIN]\r\nPocetDacto=" + std::to_string(devices) + "\r\n";
        for (int d = 0; d < devices; ++d) {
            const std::string path = folder + tag + std::to_string(d) + ".ini";
            benchsupport::WriteFileBytes(path, DeviceFile(d, count, listeners.Port(d)));
            list += "ININame#" + std::to_string(d) + "=" + path + "\r\n";
        }
        return list;
    };
    const std::string baseList = writeFiles("base", 1);
    const std::string fullList = writeFiles("dev", variables);
    Sleep(2500);  // files written long before the server starts, as in a plant

    const double total = double(devices) * (variables - 1);
    benchsupport::WriteFileBytes(folder + "dactoserver.ini", baseList);
    TRun base;
    RunServer(program, listeners, devices, false, base);
    benchsupport::WriteFileBytes(folder + "dactoserver.ini", fullList);
    TRun full;
    const bool ok = RunServer(program, listeners, devices, true, full);

    std::printf("dactoserver with %d devices of %d variables (%.0f in all), no controller answering\n", devices,
                variables, double(devices) * variables);
    std::printf("  start to the first request of the first device     %8.2f s\n", full.FirstFirstPoll);
    std::printf("  start to the first request of the last device      %8.2f s\n", full.LastFirstPoll);
    std::printf("  (with one variable per device                       %8.2f s)\n", base.LastFirstPoll);
    std::printf("resident size (VmRSS)                      MB    bytes per variable beyond the base\n");
    auto line = [&](const char* what, double mb) {
        std::printf("  %-38s %8.1f %10.0f\n", what, mb, (mb - base.LoadedMb) * 1048576.0 / total);
    };
    std::printf("  %-38s %8.1f\n", "base: one variable per device", base.LoadedMb);
    line("loaded and polling", full.LoadedMb);
    if (full.TreeMb > 0) line("after a first browse (the tree built)", full.TreeMb);
    if (full.BrowsedMb > 0) {
        std::printf("  %-38s %8.1f %10.0f   (%u ids listed)\n", "after a full browse of every id", full.BrowsedMb,
                    (full.BrowsedMb - base.LoadedMb) * 1048576.0 / total, static_cast<unsigned>(full.Browsed));
    }

    // The same files in this process, part by part.
    {
        TQuietLogger log;
        const std::string list = folder + "here.ini";
        benchsupport::WriteFileBytes(list, fullList);
        const double before = OwnMb();
        auto devicesHere = std::make_unique<bridge::TServer>(log, list);
        const double loaded = OwnMb();
        size_t texts = 0, records = 0;
        for (const auto& device : devicesHere->Devices) {
            texts += device->VariableTexts.size();
            records += device->Variables.size() * sizeof(bridge::TVariable);
        }
        auto itemServer = opcserver::TOpcItemServer::Create<opcserver::TVirlo80>();
        const double created = OwnMb();
        itemServer->SetDevices(devicesHere.get());
        const double indexed = OwnMb();
        opcserver::TItemIdList* position = nullptr;
        itemServer->EnsureNamespace(position);
        const double tree = OwnMb();
        const double count = double(devices) * variables;
        auto per = [count](double mb) { return mb * 1048576.0 / count; };
        std::printf("where the bytes go, measured in this process        bytes per variable\n");
        std::printf("  %-50s %8.0f\n", "devices loaded (records, texts, values, all else)", per(loaded - before));
        std::printf("    %-48s %8.0f\n", "of it the records (TVariable array)", records / count);
        std::printf("    %-48s %8.0f\n", "of it the names and limits (the text blocks)", texts / count);
        std::printf("  %-50s %8.0f\n", "the item server's index", per(indexed - created));
        std::printf("  %-50s %8.0f\n", "the browse tree", per(tree - indexed));
        itemServer->SetDevices(nullptr);
        DeleteFileA(list.c_str());
    }

    for (int d = 0; d < devices; ++d) {
        DeleteFileA((folder + "base" + std::to_string(d) + ".ini").c_str());
        DeleteFileA((folder + "dev" + std::to_string(d) + ".ini").c_str());
    }
    for (const char* name : {"dactoserver.ini", "dacto_log.txt", "paket_log.txt"}) DeleteFileA((folder + name).c_str());
    DeleteFileW(program.c_str());
    RemoveDirectoryA(folder.c_str());
    // the copy registered itself: COM is handed back the program beside this one
    opcclient::RunProgram(opcclient::SiblingPath(L"dactoserver.exe"), L"/RegServer");
    WSACleanup();
    return ok ? 0 : 3;
}
