// The cost of a cross-process GetStatus call against a bare cross-process call of the same shape (one out value,
// no work behind it: IOPCCommon::GetLocaleID on the same server object), measured in the same run.
//   opc_call_bench [ProgID [calls]]     default: the marshalling probe next to the tests, 2000 calls
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "OpcEngineComn.h"
#include "OpcEngineDa.h"
#include "platform/win/com_init.h"
#include "platform/win/com_ptr.h"
#include "platform/win/task_mem.h"
#include "tests/support/opc_client.h"

namespace {

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to, LARGE_INTEGER frequency) {
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

template <class Call>
double MicrosecondsPerCall(int calls, Call call) {
    LARGE_INTEGER frequency, from, to;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&from);
    for (int i = 0; i < calls; ++i) {
        if (FAILED(call())) return -1;
    }
    QueryPerformanceCounter(&to);
    return Seconds(from, to, frequency) * 1e6 / calls;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::wstring progId = L"opcprobe.TOpcProbe.1";
    if (argc > 1) progId = std::wstring(argv[1], argv[1] + std::strlen(argv[1]));
    int calls = argc > 2 ? std::atoi(argv[2]) : 2000;
    if (calls <= 0) calls = 2000;

    platform::TComInit com(COINIT_APARTMENTTHREADED);
    platform::TComPtr<IOPCServer> server;
    HRESULT hr = opcclient::CreateLocalServer(progId.c_str(), server);
    if (FAILED(hr)) {
        std::printf("cannot create %ls: 0x%08lX\n", progId.c_str(), static_cast<unsigned long>(hr));
        return 1;
    }
    platform::TComPtr<IOPCCommon> common;
    if (FAILED(server.As(common))) {
        std::printf("%ls has no IOPCCommon\n", progId.c_str());
        return 1;
    }

    auto getStatus = [&server] {
        platform::TTaskMem<OPCSERVERSTATUS> status;
        HRESULT result = server->GetStatus(status.Out());
        if (status) CoTaskMemFree(status->szVendorInfo);
        return result;
    };
    auto bareCall = [&common] {
        LCID lcid = 0;
        return common->GetLocaleID(&lcid);
    };
    // the first calls set up the channel and the proxies; they are not what a running client pays
    MicrosecondsPerCall(50, getStatus);
    MicrosecondsPerCall(50, bareCall);

    // interleaved rounds, so that a slow phase of the machine hits both alike
    double statusTotal = 0, bareTotal = 0;
    const int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        double status = MicrosecondsPerCall(calls / rounds, getStatus);
        double bare = MicrosecondsPerCall(calls / rounds, bareCall);
        if (status < 0 || bare < 0) {
            std::printf("a call failed\n");
            return 1;
        }
        statusTotal += status;
        bareTotal += bare;
    }
    const double status = statusTotal / rounds;
    const double bare = bareTotal / rounds;
    std::printf("server %ls, %d calls each\n", progId.c_str(), calls);
    std::printf("GetStatus cross-process:           %8.1f us per call\n", status);
    std::printf("GetLocaleID cross-process (bare):  %8.1f us per call\n", bare);
    std::printf("ratio GetStatus / bare call:       %8.2f\n", status / bare);
    return 0;
}
